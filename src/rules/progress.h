// How a long run tells whoever shows it how far it has come. The gas model
// and the fast evaluation call it; the console points it at its display.
#ifndef PERFEKTGAS_RULES_PROGRESS_H
#define PERFEKTGAS_RULES_PROGRESS_H

#include <cstdint>

// Called every few ten thousand particles with the name of the step and the
// particles done so far; the fast evaluation calls it from the thread that
// runs it. Null (the start value): nothing is called.
extern void (*Progress)(const char *step, std::int32_t done);

#endif
