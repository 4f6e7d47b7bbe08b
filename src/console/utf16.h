// Text between the UTF-8 the program holds and the UTF-16 of Windows' own
// calls (its arguments, paths and messages). Windows only.
#ifndef PERFEKTGAS_CONSOLE_UTF16_H
#define PERFEKTGAS_CONSOLE_UTF16_H

#include <cstddef>
#include <string>

// The `length` UTF-16 units at `wide` in UTF-8; a lone surrogate, which
// has none, becomes U+FFFD.
std::string Utf8(const wchar_t *wide, std::size_t length);
// `text`, UTF-8, in UTF-16; a byte of no valid sequence becomes U+FFFD.
std::wstring Wide(const std::string &text);

#endif
