#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <limits>

#include "console/console.h"
#include "console/console_os.h"

bool IsTerminal(std::FILE *stream) { return isatty(fileno(stream)) != 0; }

void EndEchoedLine() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0 || (modes.c_lflag & ECHO) == 0) return;
  // What the program wrote before goes out first.
  std::fflush(stdout);
  if (write(STDIN_FILENO, "\n", 1) == 1 || isatty(STDERR_FILENO) == 0) return;
  // About a line break that could not be written there is nothing to say:
  // the output that follows reports its own failure.
  const ssize_t done = write(STDERR_FILENO, "\n", 1);
  static_cast<void>(done);
}

void ClosingPause() {
  if (!IsTerminal(stdin) || !IsTerminal(stdout)) return;
  std::cout << "Press Enter to continue . . ." << std::flush;
  // The line that held the last extent is still waiting; only a new one
  // counts as the answer.
  constexpr auto kLine = std::numeric_limits<std::streamsize>::max();
  std::cin.ignore(kLine, '\n');
  std::cin.ignore(kLine, '\n');
  // No Enter came to end the prompt's line; the shell's prompt would
  // follow on it.
  if (!std::cin.good()) std::cout << '\n' << std::flush;
}

bool InputIsTerminal() { return IsTerminal(stdin); }

void PauseAfterError() {}
