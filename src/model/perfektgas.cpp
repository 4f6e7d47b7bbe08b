#include "model/perfektgas.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

#include "model/storage.h"
#include "rules/geometry.h"
#include "rules/power.h"
#include "rules/progress.h"
#include "rules/rules.h"

// Zero until the start-up below sets their start values.
std::int32_t buffer;
double t;
double dt;
double m;
double dlr;
double ri;
double a;
double b;
double c;
double v;
double P1;
double P2;
double P3;
double P;
double T;
std::int32_t nn;
int (*Draw)();

void ResetRunState() {
  buffer = 0;
  t = 0;
  dt = 0.01;  // s
  m = 1.0;
  dlr = 0;
  ri = 0;
  a = 0;
  b = 0;
  c = 0;
  v = 0;
  P1 = 0;
  P2 = 0;
  P3 = 0;
  P = 0;
  T = 0;
  nn = 0;
  Draw = std::rand;
  Progress = nullptr;
}

namespace {

// The start values, set before main runs and before anything reads them:
// nothing else done at start-up touches the run state.
const bool kStarted = (ResetRunState(), true);

}  // namespace

// Each constant is its mantissa times the power of ten rounded to the
// nearest double, the product rounded once more: the values every release
// has used. The powers are written as the literals 1e-23 and 1e23, which
// the compiler converts to the nearest double, rather than as
// std::pow(10, -23) and std::pow(10, 23), whose results depend on who
// computes them: a compiler that folds the call gives the nearest double,
// while the C library's pow at run time need not (10^23 lies exactly
// halfway between two doubles, and glibc returns the one above, the even
// one being below; the Windows program's pow(10, -23) is 17 ulps
// off). perfektgas_test checks each literal against the exact power.
const double k = 1.38 * 1e-23;
const double Na = 6.02 * 1e23;

namespace {

// Particles between two calls of Progress: a few milliseconds of work, so a
// display moves smoothly while the calls cost nothing measurable.
constexpr std::int32_t kParticlesPerProgress = std::int32_t{1} << 16;

// Runs body(i) for every i from 0 to count-1 in ascending order, reporting
// to Progress after every chunk.
template <class Body>
void ForEachParticle(const char *step, std::int32_t count, Body body) {
  for (std::int32_t start = 0; start < count;) {
    const std::int32_t stop =
        count - start > kParticlesPerProgress ? start + kParticlesPerProgress : count;
    for (std::int32_t i = start; i < stop; ++i) body(i);
    start = stop;
    if (Progress != nullptr) Progress(step, stop);
  }
}

std::size_t ArrayLength() { return static_cast<std::size_t>(buffer); }

}  // namespace

std::uint64_t MemoryNeeded(std::int32_t count) {
  return static_cast<std::uint64_t>(count < 0 ? 0 : count) * 4 * sizeof(Vektor);
}

void Perfektgas::Print() {
  // A negative count is the dialogue's to refuse; here it would wrap to an
  // impossible size, which ObtainArray refuses like any other.
  const std::size_t n = ArrayLength();
  try {
    v1 = ObtainArray(n);
    v2 = ObtainArray(n);
    r1 = ObtainArray(n);
    r2 = ObtainArray(n);
  } catch (const std::bad_alloc &) {
    DEL();
    throw;
  }
}

void Perfektgas::RVK() {
  // One statement per draw: the order of the six calls is what makes a run
  // repeatable, so no two of them may share an expression.
  ForEachParticle("Drawing", buffer, [this](std::int32_t i) {
    v1[i].x = DrawnSpeed(Draw(), 0);
    v1[i].y = DrawnSpeed(Draw(), 1);
    v1[i].z = DrawnSpeed(Draw(), 2);
    r1[i].x = DrawnPosition(Draw(), 0);
    r1[i].y = DrawnPosition(Draw(), 1);
    r1[i].z = DrawnPosition(Draw(), 2);
  });
}

// The collision pass goes over every pair (i, j), i < j, in ascending order:
// it first sets v2[i] to v1[i], then each pair takes e from its displacement
// (or, when the two positions coincide, keeps the e of the pair before) and
// overwrites v2[i] and v2[j] from v1 alone. Nothing accumulates and a later
// row resets v2[j], so what survives of row i is what its last pair
// (i, last) wrote, with the e in force at that pair; the last particle keeps
// v1. That e is:
//   - the direction of (i, last) when r1[i] and r1[last] differ;
//   - otherwise the direction of the last pair of row i with distinct
//     positions, (i, j) for the greatest j > i with r1[j] != r1[i];
//   - and if the row has none, the e that earlier rows left.
// When r1[i] equals r1[last], "r1[j] != r1[i]" is "r1[j] != r1[last]", so
// that greatest j is one index for all such rows: the last particle whose
// position differs from the last one's. Found once, it makes the pass
// linear. dlr and dr follow the same pairs as e, and v is the length of
// v1[last]. Every value is computed by the same expression, in the same
// order, as in the pass over all pairs, so the results agree to the bit.
void Perfektgas::VNK() {
  if (buffer == 0) return;
  const std::int32_t last = buffer - 1;

  // The last particle whose position differs from the last one's, or -1.
  // Coincidence is judged as the pass judges it, by a zero displacement.
  std::int32_t differs = last - 1;
  while (differs >= 0 && IsZero(Difference(r1[last], r1[differs]))) --differs;

  // Local copies: stores into v2 may alias the members and globals, which
  // the compiler would otherwise reload and store again on every row.
  Vektor displacement = dr;
  Vektor direction = e;
  double distance = dlr;
  const Vektor vj = v1[last];
  ForEachParticle("Colliding", last, [&](std::int32_t i) {
    displacement = Difference(r1[last], r1[i]);
    const bool distinct = !IsZero(displacement);
    if (distinct || differs > i) {
      const Vektor d = distinct ? displacement : Difference(r1[differs], r1[i]);
      distance = Length(d);
      direction = Direction(d, distance);
    }
    v2[i] = Exchanged(v1[i], vj, direction);
  });
  dr = displacement;
  e = direction;
  dlr = distance;
  v2[last] = v1[last];
  v = Length(v2[last]);
}

void Perfektgas::RNK() {
  // A local copy of t: stores into r2 may alias a global double, and the
  // compiler would otherwise write t back on every step.
  double time = t;
  ForEachParticle("Moving", buffer, [this, &time](std::int32_t i) {
    time = NextTime(time, dt);
    r2[i] = Flown(v2[i], time);
  });
  t = time;
  // Only the last particle's length survives the loop, so only it is taken.
  if (buffer > 0) ri = Length(r2[buffer - 1]);
}

void Perfektgas::Push() {
  const double weight = PressureWeight(m, buffer);
  double across[3];
  WallAreas(a, b, c, across);
  // Neither ri nor the extents change in the loop: the guard holds for all
  // particles or for none.
  const bool inside = WithinWallGuard(a, b, c, ri);
  double time = t;
  double sum1 = P1;
  double sum2 = P2;
  double sum3 = P3;
  for (std::size_t i = 0; i < ArrayLength(); ++i) {
    time = NextTime(time, dt);
    if (inside) sum1 = PressureTerm(PressureNumerator(weight, v2[i].x), time, across[0]) + sum1;
    sum2 = PressureTerm(PressureNumerator(weight, v2[i].y), time, across[1]) + sum2;
    sum3 = PressureTerm(PressureNumerator(weight, v2[i].z), time, across[2]) + sum3;
  }
  t = time;
  P1 = sum1;
  P2 = sum2;
  P3 = sum3;
  P = TotalPressure(P1, P2, P3);
}

double Temperature(double pressure, double first, double second, double third, std::int32_t count) {
  return (((pressure * first) * second) * third) / ((count * Na) * k);
}

std::int32_t Strokes(std::int32_t count, double speed, double first, double second, double third) {
  const double strokes =
      ThreeHalvesPower(count) * speed / ((((std::sqrt(2.0) * 4) * first) * second) * third);
  // Truncation toward zero, saturated at the range of nn: converting a NaN
  // or an out-of-range value would be undefined. A NaN has no count: 0.
  constexpr double kBelow = -2147483649.0;  // greatest double truncating below
  constexpr double kAbove = 2147483648.0;   // least double truncating above
  if (std::isnan(strokes)) return 0;
  if (strokes <= kBelow) return std::numeric_limits<std::int32_t>::min();
  if (strokes >= kAbove) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(strokes);
}

void Perfektgas::Temp() { T = Temperature(P, a, b, c, buffer); }

void Perfektgas::Hit() { nn = Strokes(buffer, v, a, b, c); }

void Perfektgas::DEL() {
  const std::size_t n = ArrayLength();
  ReleaseArray(v1, n);
  ReleaseArray(v2, n);
  ReleaseArray(r1, n);
  ReleaseArray(r2, n);
  v1 = v2 = r1 = r2 = nullptr;
}
