"""A tiny gas derived by hand, for the tests of particles() and of the run
state: the C libraries' rand() of each generator written out, each
particle's six draws made its velocity and position, the collision pass
over every pair and the flight, in the order of operations that defines
a run. Python's floats are
the same doubles, each operation rounded once."""

import math

# The draws a particle takes, in order: velocity x, y, z, position x, y, z.
DRAWS = 6
OFFSETS = (1, 1, 2)
DT = 0.01


def glibc_rand(seed):
    """glibc's rand() after srand(seed): its additive generator of 34
    words, seeded by a Lehmer sequence, its first 344 outputs discarded."""
    def int32(value):
        return (value + 2 ** 31) % 2 ** 32 - 2 ** 31

    words = [int32(seed if seed != 0 else 1)]
    for _ in range(1, 31):
        word = words[-1]
        # C's division and remainder, rounding toward zero.
        hi = abs(word) // 127773 * (1 if word >= 0 else -1)
        lo = word - hi * 127773
        word = 16807 * lo - 2836 * hi
        words.append(word + 2147483647 if word < 0 else word)
    words += words[:3]
    words = [word % 2 ** 32 for word in words]
    for step in range(34, 2 ** 62):
        words.append((words[-31] + words[-3]) % 2 ** 32)
        del words[0]
        if step >= 344:
            yield words[-1] >> 1


def msvcrt_rand(seed):
    """The Windows C runtime's rand() after srand(seed)."""
    state = seed
    while True:
        state = (state * 214013 + 2531011) % 2 ** 32
        yield (state >> 16) & 0x7FFF


RANDS = {"linux": glibc_rand, "windows": msvcrt_rand}


def drawn(count, seed, generator):
    """Each particle's drawn velocity and position: (v1, r1) lists of
    triples of floats."""
    draws = RANDS[generator](seed)
    v1, r1 = [], []
    for _ in range(count):
        six = [next(draws) for _ in range(DRAWS)]
        v1.append(tuple(float(six[axis] % 10 + OFFSETS[axis]) for axis in range(3)))
        r1.append(tuple(float(six[3 + axis] % 5 + OFFSETS[axis]) for axis in range(3)))
    return v1, r1


def length(u):
    return math.sqrt((u[0] * u[0] + u[1] * u[1]) + u[2] * u[2])


def difference(to, start):
    return tuple(to[axis] - start[axis] for axis in range(3))


def exchanged(vi, vj, e):
    """What particle i keeps of vi after exchanging with j along e: its
    part across e plus j's part along e, component by component."""
    parts = []
    for axis in range(3):
        along_i = vi[axis] * e[axis]
        along_j = vj[axis] * e[axis]
        kept = vi[axis] - e[axis] * along_i
        parts.append(kept + e[axis] * along_j)
    return tuple(parts)


def times(additions):
    """The clock after each of `additions` steps of DT from 0, added one
    at a time."""
    time, all_times = 0.0, []
    for _ in range(additions):
        time = time + DT
        all_times.append(time)
    return all_times


class TinyGas:
    """The particles of a gas of `count` from srand(seed) and the run state
    they leave, by the collision pass over every pair (i, j), i < j, in
    order: each pair whose positions differ takes its direction e and
    distance dlr from r1[j] - r1[i], one whose positions coincide keeps
    those of the pair before; what is left of particle i is its exchange
    with the last particle along the e in force at the pair (i, last), and
    the last particle keeps its drawn velocity."""

    def __init__(self, count, seed, generator):
        self.v1, self.r1 = drawn(count, seed, generator)
        last = count - 1
        self.v2, self.r2 = [], []
        e, self.dlr = (0.0, 0.0, 0.0), 0.0
        for i in range(count):
            for j in range(i + 1, count):
                d = difference(self.r1[j], self.r1[i])
                if d != (0.0, 0.0, 0.0):
                    self.dlr = length(d)
                    e = tuple(x / self.dlr for x in d)
            self.v2.append(self.v1[i] if i == last else exchanged(self.v1[i], self.v1[last], e))
        clock = times(count)
        self.r2 = [tuple(x * clock[i] for x in self.v2[i]) for i in range(count)]
        # The rest of the run state that needs no vessel: the clock after
        # the flight's and the walls' steps, the last particle's length
        # after the flight and its speed.
        self.t = times(2 * count)[-1] if count else 0.0
        self.ri = length(self.r2[last]) if count else 0.0
        self.v = length(self.v1[last]) if count else 0.0

    def guard(self, a, b, c):
        """Whether the wall guard holds in the vessel a, b, c."""
        return a * 0.01 > self.ri and b * 0.01 > self.ri and c * 0.01 > self.ri
