#include "platform/cpu_features.h"

#include "platform/compiler.h"

bool HasAvx2() {
#ifdef PERFEKTGAS_X86_64
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}
