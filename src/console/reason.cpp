/*
 * Shares one category object, because std::error_category equality compares addresses.
 */
#include "console/reason.h"

#include "console/reason_category.h"

const std::error_category &WindowsCategory() {
  static const WindowsErrors category;
  return category;
}
