// The operating system's part of writing to standard output
// (output_unix.cpp, output_windows.cpp).
#ifndef PERFEKTGAS_CONSOLE_OUTPUT_OS_H
#define PERFEKTGAS_CONSOLE_OUTPUT_OS_H

#include <cstddef>
#include <string>
#include <system_error>

#include "console/output.h"

// One call of the system's write of what is left of the block: the bytes
// it took, or 0 with `error` set where it took none.
std::size_t WriteOnce(Destination to, const char *data, std::size_t size, std::error_code &error);

// Standard output, where WriteWhole writes.
Destination StandardOutput();

// `block` as it goes out: on Windows each "\n" as "\r\n", as the C
// runtime's text mode writes it; elsewhere as it is.
std::string AsWritten(const std::string &block);

#endif
