/*
 * Reports failures through errno values alone: LastCallError wraps the value it is given, without
 * reading errno itself, and CallError ignores the Windows code.
 */
#include <cerrno>

#include "console/reason.h"
#include "console/reason_category.h"

// Elsewhere there are no such codes.
std::string WindowsErrors::message(int code) const { return "error " + std::to_string(code); }

std::error_code CallError(int error, unsigned long /*windows*/) {
  return {error, std::generic_category()};
}

void ClearCallErrors() { errno = 0; }

std::error_code LastCallError(int error) { return CallError(error, 0); }
