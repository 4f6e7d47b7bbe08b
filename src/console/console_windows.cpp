#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/console_os.h"

bool IsTerminal(std::FILE *stream) { return _isatty(_fileno(stream)) != 0; }

// The console's echo of the line that ends the input (Ctrl+Z, Enter)
// holds its line break already.
void EndEchoedLine() {}

void ClosingPause() { std::system("pause"); }

bool InputIsTerminal() {
  // A console's input has a console mode; a file, pipe or the null device,
  // which _isatty takes for a terminal too, has none.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void PauseAfterError() {
  if (InputIsTerminal()) std::system("pause");
}
