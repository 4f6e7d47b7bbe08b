// How a long run by the gas model tells whoever shows it how far it has
// come. The model calls it; the engine points it at its caller's callback
// for a run (see engine/drive.h).
#ifndef PERFEKTGAS_RULES_PROGRESS_H
#define PERFEKTGAS_RULES_PROGRESS_H

#include <cstdint>

// Called every few ten thousand particles with the name of the step and the
// particles done so far, on the thread that runs the model. Null (the
// start value): nothing is called.
extern void (*Progress)(const char *step, std::int32_t done);

#endif
