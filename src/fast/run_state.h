// The run state a run leaves behind once Hit is done: the model's globals
// that the report does not show, beside those it does, and whether the
// wall guard let the first-axis terms in; and a particle of its arrays.
#ifndef PERFEKTGAS_FAST_RUN_STATE_H
#define PERFEKTGAS_FAST_RUN_STATE_H

#include <cstdint>

#include "rules/vektor.h"

struct RunState {
  // The time after RNK's and Push's steps: 2·count additions of dt to the
  // start value, one per particle in each loop, never the product.
  double t = 0;
  // The distance of the last pair (i, j) of the collision pass, in its
  // order, whose positions differ: (d, last) for the greatest d whose
  // position is not the last particle's; its start value when none is.
  double dlr = 0;
  // The length of the last particle's position after the free flight: its
  // drawn velocity times the time after `count` additions.
  double ri = 0;
  // The speed of the last particle after the pass: that of its draw, as
  // no later row rewrites it.
  double v = 0;
  double P1 = 0, P2 = 0, P3 = 0;  // the wall sums across each axis
  double P = 0;                   // (P1 + P2) + P3: the report's pressure
  double T = 0;                   // the report's temperature
  std::int32_t nn = 0;            // the report's strokes
  // Whether ri lay below a hundredth of every extent, so that P1 took every
  // particle's term; otherwise P1 kept its start value.
  bool guard = false;
};

namespace fast {

// One particle as the model's arrays hold it once RNK is done: its draw,
// its velocity after the collision pass and its position after the flight.
struct Particle {
  Vektor r1, v1, v2, r2;
};

}  // namespace fast

#endif
