// Storage for the ensemble's particle arrays.
#ifndef PERFEKTGAS_MODEL_STORAGE_H
#define PERFEKTGAS_MODEL_STORAGE_H

#include <cstddef>

#include "rules/vektor.h"

// Obtains an array of `count` uninitialized elements, never null (an empty
// array for 0). Large arrays are aligned to huge pages and offered to the
// kernel for transparent huge pages where the system has them: the first
// touch of fresh memory then costs a fraction of what small pages cost.
// Throws std::bad_alloc when the memory cannot be had.
Vektor *ObtainArray(std::size_t count);

// Releases an array from ObtainArray; `count` must be the same. Null is
// passed over.
void ReleaseArray(Vektor *array, std::size_t count) noexcept;

#endif
