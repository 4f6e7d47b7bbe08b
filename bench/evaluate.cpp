// Whole runs without the dialogue, by the model or by the fast evaluation,
// so that they can be timed side by side on the same draws:
//   evaluate model COUNT             one run, vessel 10 10 10, by the model
//   evaluate fast COUNT THREADS      the same by the fast evaluation
//   evaluate compare PAIRS           the studies' targets: each study and
//                                    its reference in turn, PAIRS pairs,
//                                    the medians and their ratio
//   evaluate particles COUNT FIRST N the particles FIRST..FIRST+N-1 of the
//                                    unseeded gas of COUNT, as the faces
//                                    get them (EachParticle), without text
// The first two print the report's three values; `particles` its seconds
// and the sum of every component, which no unread particle could give.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "engine/drive.h"
#include "engine/run.h"
#include "fast/fast.h"
#include "fast/jobs.h"
#include "model/perfektgas.h"

namespace {

double Seconds(const std::function<void()> &work) {
  const auto begin = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

// The runs of a study of one count: seeds 1..seeds (none for one), each in
// the vessels 1..vessels, 10, 10.
std::vector<GasInVessels> Study(std::int32_t count, std::uint32_t seeds, std::size_t vessels) {
  std::vector<GasInVessels> runs;
  for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
    GasInVessels run{count, seeds > 1 ? std::optional<std::uint32_t>(seed) : std::nullopt, {}};
    for (std::size_t first = 1; first <= vessels; ++first) {
      run.vessels.push_back({static_cast<double>(first), 10, 10});
    }
    runs.push_back(run);
  }
  return runs;
}

// The study, its rows checked for a pressure so that nothing is left out.
void RunOf(const std::vector<GasInVessels> &runs) {
  std::size_t bad = 0;
  EvaluateGases(runs, Controls{}, [&](std::size_t, fast::Outcome &outcome) {
    for (const fast::Pushed &row : outcome.pushed) bad += row.P > 0 ? 0 : 1;
  });
  if (bad != 0) std::fprintf(stderr, "evaluate: %zu rows without a pressure\n", bad);
}

struct Case {
  const char *name;
  std::vector<GasInVessels> study, reference;
  double target;  // the greatest ratio allowed
};

int Compare(int pairs) {
  const std::vector<Case> cases = {
      {"20 vessels at 2147483647 / 1 vessel", Study(2147483647, 1, 20), Study(2147483647, 1, 1), 8},
      {"1000 seeds x 10^6 / one run of 10^9", Study(1000000, 1000, 1), Study(1000000000, 1, 1),
       1.5},
      {"1000 seeds x 1000 / one run of 10^6", Study(1000, 1000, 1), Study(1000000, 1, 1), 3},
  };
  std::printf("processors used: %u; medians of %d pairs, which goes first alternating\n",
              ProcessorsToUse(), pairs);
  int missed = 0;
  for (const Case &x : cases) {
    std::vector<double> study;
    std::vector<double> reference;
    for (int pair = 0; pair < pairs; ++pair) {
      if (pair % 2 == 0) {
        study.push_back(Seconds([&] { RunOf(x.study); }));
        reference.push_back(Seconds([&] { RunOf(x.reference); }));
      } else {
        reference.push_back(Seconds([&] { RunOf(x.reference); }));
        study.push_back(Seconds([&] { RunOf(x.study); }));
      }
    }
    const double ratio = Median(study) / Median(reference);
    const bool met = ratio <= x.target;
    missed += met ? 0 : 1;
    std::printf("%-38s %8.4f s / %8.4f s = %5.2fx (target <= %gx: %s)\n", x.name, Median(study),
                Median(reference), ratio, x.target, met ? "met" : "MISSED");
  }
  return missed == 0 ? 0 : 1;
}

// The particles first..first+n-1 of the unseeded gas of `count`, timed
// from the list of indices made to the last particle handed over.
int Particles(std::int32_t count, std::uint64_t first, std::uint64_t n) {
  std::vector<std::uint64_t> indices(n);
  for (std::uint64_t i = 0; i < n; ++i) indices[i] = first + i;
  double sum = 0;
  const double seconds = Seconds([&] {
    EachParticle(count, std::nullopt, indices, Controls{},
                 [&](std::uint64_t, const fast::Particle &p) {
                   for (const Vektor &u : {p.r1, p.v1, p.v2, p.r2}) sum += (u.x + u.y) + u.z;
                 });
  });
  std::printf("%.6f s, sum %.17g\n", seconds, sum);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "compare") == 0) {
    return Compare(std::max(1, std::atoi(argv[2])));
  }
  if (argc == 5 && std::strcmp(argv[1], "particles") == 0) {
    return Particles(static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10)),
                     std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
  }
  const bool model = argc == 3 && std::strcmp(argv[1], "model") == 0;
  const bool fast = argc == 4 && std::strcmp(argv[1], "fast") == 0;
  if (!model && !fast) {
    std::fprintf(stderr,
                 "usage: evaluate model COUNT | evaluate fast COUNT THREADS | "
                 "evaluate compare PAIRS | evaluate particles COUNT FIRST N\n");
    return 1;
  }
  const auto count = static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10));
  fast::Pushed out{};
  if (model) {
    ModelState start;
    start.buffer = count;
    Perfektgas N;
    ModelState x =
        Drive(N, start, {&Perfektgas::Print, &Perfektgas::RVK, &Perfektgas::VNK, &Perfektgas::RNK});
    x.a = x.b = x.c = 10;
    x = Drive(N, x, {&Perfektgas::Push, &Perfektgas::Temp, &Perfektgas::Hit, &Perfektgas::DEL});
    ResetRunState();
    out = {x.t, x.P1, x.P2, x.P3, x.P, x.T, x.nn};
  } else {
    fast::Gas gas(Generator::kGlibc, 1, count, fast::StartOf(Perfektgas{}),
                  static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    gas.Ensemble();
    const fast::Vessel vessel{10, 10, 10};
    gas.Push(&vessel, 1, &out);
  }
  std::printf("%.17g %.17g %d\n", out.P, out.T, out.nn);
  return 0;
}
