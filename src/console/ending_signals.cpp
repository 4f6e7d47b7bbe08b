/*
 * Installs one handler for the ending signals and later puts back what was there, with the
 * caller's `before` array as the only record of which signals were taken over.
 */
#include "console/ending_signals.h"

void CatchEndingSignals(void (*handler)(int), EndingBefore &before) {
  struct sigaction action {};
  action.sa_handler = handler;
  // The threads a signal only passes through go on with what they did.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    // Queried before anything is installed, so that an ignored signal is not caught even for a
    // moment.
    sigaction(kEndingSignals[i], nullptr, &before[i]);
    if (before[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
  }
}

void ReleaseEndingSignals(const EndingBefore &before) {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (before[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &before[i], nullptr);
  }
}

bool PassedTo(pthread_t thread, int signal) {
  if (pthread_equal(pthread_self(), thread) != 0) return false;
  pthread_kill(thread, signal);
  return true;
}
