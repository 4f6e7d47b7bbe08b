// The system's reason for a failed call, as a message gives it.
#ifndef PERFEKTGAS_CONSOLE_REASON_H
#define PERFEKTGAS_CONSOLE_REASON_H

#include <string>
#include <system_error>

// The error of a failed call of the C library: `error`, the errno it set,
// in the generic category. On Windows, whose C runtime gives many of the
// system's errors (a broken pipe, a directory or a closed handle read) as
// EINVAL alone, the Windows error `windows` instead, in WindowsCategory,
// when it is not 0: the caller takes it from GetLastError right after the
// call, having cleared it with SetLastError(0) before.
std::error_code CallError(int error, unsigned long windows);

// The category of Windows' error codes (GetLastError), whose message is
// FormatMessage's text for the code in the user's language, in UTF-8,
// without the period and line break that end it; "error N" for a code
// that has none. Elsewhere there are no such codes: every message is
// "error N".
const std::error_category &WindowsCategory();

// Before a call whose failure LastCallError reads: errno cleared, and on
// Windows the system's last error.
void ClearCallErrors();
// The failed call's error as CallError gives it: `error` (errno, or what
// stands for it), and on Windows GetLastError's.
std::error_code LastCallError(int error);

#endif
