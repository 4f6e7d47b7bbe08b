// A straightforward evaluation of a whole run, written from the formulas
// with no shortcut: the collision pass visits all pairs. The tests compare
// the program against it; it shares no code with the program.
#ifndef PERFEKTGAS_TESTS_REFERENCE_H
#define PERFEKTGAS_TESTS_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/perfektgas.h"
#include "rules/power.h"

namespace reference {

struct Pass {
  std::vector<Vektor> v2;
  Vektor dr{0, 0, 0};
  Vektor e{0, 0, 0};
  double dlr = 0;
  double v = 0;
};

// The collision pass over all pairs, starting from the given e, dlr and v.
inline Pass AllPairs(const std::vector<Vektor> &v1, const std::vector<Vektor> &r1,
                     Pass start = {}) {
  Pass s = std::move(start);
  const std::size_t n = v1.size();
  s.v2.assign(n, Vektor{0, 0, 0});
  for (std::size_t i = 0; i < n; ++i) {
    s.v2[i] = v1[i];
    for (std::size_t j = i + 1; j < n; ++j) {
      s.dr = {r1[j].x - r1[i].x, r1[j].y - r1[i].y, r1[j].z - r1[i].z};
      if (!(s.dr.x == 0 && s.dr.y == 0 && s.dr.z == 0)) {
        s.dlr = std::sqrt((s.dr.x * s.dr.x + s.dr.y * s.dr.y) + s.dr.z * s.dr.z);
        s.e.x = s.dr.x / s.dlr;
        s.e.y = s.dr.y / s.dlr;
        s.e.z = s.dr.z / s.dlr;
      }
      const Vektor &e = s.e;
      const double vix = v1[i].x * e.x;
      const double viy = v1[i].y * e.y;
      const double viz = v1[i].z * e.z;
      const double vjx = v1[j].x * e.x;
      const double vjy = v1[j].y * e.y;
      const double vjz = v1[j].z * e.z;
      const Vektor vpi{v1[i].x - e.x * vix, v1[i].y - e.y * viy, v1[i].z - e.z * viz};
      const Vektor vpj{v1[j].x - e.x * vjx, v1[j].y - e.y * vjy, v1[j].z - e.z * vjz};
      s.v2[i] = {vpi.x + e.x * vjx, vpi.y + e.y * vjy, vpi.z + e.z * vjz};
      s.v2[j] = {vpj.x + e.x * vix, vpj.y + e.y * viy, vpj.z + e.z * viz};
    }
    s.v = std::sqrt((s.v2[i].x * s.v2[i].x + s.v2[i].y * s.v2[i].y) + s.v2[i].z * s.v2[i].z);
  }
  return s;
}

struct Report {
  double P = 0;
  double T = 0;
  std::int32_t nn = 0;
  // The rest of the run state after Hit, and whether Push's guard held.
  double t = 0, dlr = 0, ri = 0, v = 0, P1 = 0, P2 = 0, P3 = 0;
  bool guard = false;
};

struct Ensemble {
  std::vector<Vektor> v1;
  std::vector<Vektor> r1;
};

// The velocities and positions of `count` particles drawn from `draw`.
inline Ensemble Draw(std::int32_t count, const std::function<int()> &draw) {
  Ensemble drawn{std::vector<Vektor>(count), std::vector<Vektor>(count)};
  for (auto i = 0; i < count; ++i) {
    drawn.v1[i].x = draw() % 10 + 1;
    drawn.v1[i].y = draw() % 10 + 1;
    drawn.v1[i].z = draw() % 10 + 2;
    drawn.r1[i].x = draw() % 5 + 1;
    drawn.r1[i].y = draw() % 5 + 1;
    drawn.r1[i].z = draw() % 5 + 2;
  }
  return drawn;
}

// A whole run of `count` particles whose draws come from `draw`.
inline Report Run(std::int32_t count, double a, double b, double c,
                  const std::function<int()> &draw) {
  const Ensemble drawn = Draw(count, draw);
  const Pass pass = AllPairs(drawn.v1, drawn.r1);
  const std::vector<Vektor> &v2 = pass.v2;

  double t = 0;
  double ri = 0;
  const double dt = 0.01;
  const double m = 1.0;
  for (auto i = 0; i < count; ++i) {
    t = t + dt;
    const Vektor r2{v2[i].x * t, v2[i].y * t, v2[i].z * t};
    ri = std::sqrt((r2.x * r2.x + r2.y * r2.y) + r2.z * r2.z);
  }
  double P1 = 0;
  double P2 = 0;
  double P3 = 0;
  for (auto i = 0; i < count; ++i) {
    t = t + dt;
    if (a * 0.01 > ri && b * 0.01 > ri && c * 0.01 > ri) {
      P1 = ((2 * m * count) * v2[i].x) / t / (b * c) + P1;
    }
    P2 = ((2 * m * count) * v2[i].y) / t / (a * c) + P2;
    P3 = ((2 * m * count) * v2[i].z) / t / (a * b) + P3;
  }
  Report report;
  report.P = (P1 + P2) + P3;
  report.t = t;
  report.dlr = pass.dlr;
  report.ri = ri;
  report.v = pass.v;
  report.P1 = P1;
  report.P2 = P2;
  report.P3 = P3;
  report.guard = a * 0.01 > ri && b * 0.01 > ri && c * 0.01 > ri;
  // The mantissas times the nearest doubles of the powers of ten, and the
  // nearest double of count^1.5, whose own test holds it to the exact
  // power: the C library's pow gives other doubles on other libraries.
  const double k = 1.38 * 1e-23;
  const double Na = 6.02 * 1e23;
  report.T = (((report.P * a) * b) * c) / ((count * Na) * k);
  const double strokes = ThreeHalvesPower(count) * pass.v / ((((std::sqrt(2.0) * 4) * a) * b) * c);
  report.nn = std::isnan(strokes)        ? 0
              : strokes <= -2147483649.0 ? INT32_MIN
              : strokes >= 2147483648.0  ? INT32_MAX
                                         : static_cast<std::int32_t>(strokes);
  return report;
}

}  // namespace reference

#endif
