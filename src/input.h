// Reading and checking what a person types, and the failures that end a run.
#ifndef PERFEKTGAS_INPUT_H
#define PERFEKTGAS_INPUT_H

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>

// Exit statuses of a run that cannot go on.
enum Status : int {
  kBadInput = 1,  // a value typed is not what was asked for, or is missing
  kNoMemory = 2,  // the particle arrays do not fit in the memory there is
  kNoOutput = 3,  // standard output cannot be written
};

// Ends a run: what() is the message for stderr, without the program's name.
class Failure : public std::runtime_error {
 public:
  Failure(Status status, const std::string &message)
      : std::runtime_error(message), status_(status) {}
  [[nodiscard]] Status status() const { return status_; }

 private:
  Status status_;
};

// Each value is one token: the characters up to the next blank, tab or line
// break, as formatted extraction takes them. A token is accepted when
// formatted extraction of the asked type reads all of it, and so gets the
// very value that extraction gives; anything else, or the end of input, is
// a Failure with kBadInput that quotes what was read.

// Reads the particle count: a whole number from 0 to 2147483647.
std::int32_t ReadCount(std::istream &in);

// Reads one vessel extent, a finite double; `which` names it in a message
// ("first", "second", "third"). Zero and negative extents are accepted.
double ReadExtent(std::istream &in, const char *which);

// Bytes of the four particle arrays of a run with `count` particles.
std::uint64_t MemoryNeeded(std::int32_t count);

// Throws a Failure with kNoMemory when a run of `count` particles needs
// more than `available` bytes.
void CheckMemory(std::int32_t count, std::uint64_t available);

#endif
