/*
 * Converts text between UTF-16 and UTF-8 in two calls each way: the first, given no buffer,
 * returns the size needed, and the second fills a string of that size.
 */
#include "console/utf16.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

std::string Utf8(const wchar_t *wide, std::size_t length) {
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  // Empty input ends here too, since the API returns 0 for a length of 0.
  if (bytes <= 0) return "";
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), bytes, nullptr,
                      nullptr);
  return text;
}

std::wstring Wide(const std::string &text) {
  // Passing the size explicitly keeps embedded nulls and counts no terminator.
  const int characters =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (characters <= 0) return L"";
  std::wstring wide(static_cast<std::size_t>(characters), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                      characters);
  return wide;
}
