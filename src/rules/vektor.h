// A point or a direction in the vessel's space: three doubles, one per axis.
// The lowest layer of the program: the gas model and everything beside it
// build on it, and it needs nothing.
#ifndef PERFEKTGAS_RULES_VEKTOR_H
#define PERFEKTGAS_RULES_VEKTOR_H

struct Vektor {
  double x;
  double y;
  double z;
};

#endif
