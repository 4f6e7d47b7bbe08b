#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "console/utf16.h"
#include "program/main.h"

// Windows hands a program its arguments in UTF-16, and the narrow ones of
// main in the ANSI code page, which holds few characters. Taken wide (the
// build makes wmain the entry point) and turned into UTF-8, an argument is
// checked and quoted as the characters given, like a value typed; a lone
// surrogate, which has no UTF-8, becomes U+FFFD.
int wmain(int argc, wchar_t *argv[]) {
  std::vector<std::string> arguments;
  std::vector<char *> pointers;
  try {
    for (int i = 0; i < argc; ++i) arguments.push_back(Utf8(argv[i], std::wcslen(argv[i])));
    for (std::string &argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
  } catch (const std::bad_alloc &) {
    return FailOutOfMemory();
  }
  return Main(argc, pointers.data());
}
