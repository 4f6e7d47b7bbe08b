// The failures that end a run before its report, and the exit statuses
// they end the program with.
#ifndef PERFEKTGAS_ENGINE_FAILURE_H
#define PERFEKTGAS_ENGINE_FAILURE_H

#include <stdexcept>
#include <string>

// Exit statuses of a run that cannot go on. A run ended by a signal ends
// with that signal's usual status instead.
enum Status : int {
  kBadInput = 1,  // a value is not what was asked for, or is missing;
                  // standard input cannot be read; a usage error
  kNoMemory = 2,  // the run does not fit in the memory there is
  kNoOutput = 3,  // standard output, or the picture's file, cannot be written
};

// Ends a run: what() is the message for stderr, without the program's name.
// A usage error is one of how the program was called (an option, a list's
// form, what a picture can show): the console program points to its help
// after the message.
class Failure : public std::runtime_error {
 public:
  Failure(Status status, const std::string &message, bool usage = false)
      : std::runtime_error(message), status_(status), usage_(usage) {}
  [[nodiscard]] Status status() const { return status_; }
  [[nodiscard]] bool usage() const { return usage_; }

 private:
  Status status_;
  bool usage_;
};

// A usage error, with kBadInput.
class UsageError : public Failure {
 public:
  explicit UsageError(const std::string &message) : Failure(kBadInput, message, true) {}
};

// A value that was read but not accepted, with kBadInput. At a terminal
// the dialogue asks for it again; anywhere else it ends the run as any
// Failure does.
class Refused : public Failure {
 public:
  explicit Refused(const std::string &message) : Failure(kBadInput, message) {}
};

#endif
