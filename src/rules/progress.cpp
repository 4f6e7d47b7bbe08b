/*
 * Defines the one progress hook its callers share, initially unset.
 */
#include "rules/progress.h"

void (*Progress)(const char *step, std::int32_t done) = nullptr;
