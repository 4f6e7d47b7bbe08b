// Writing to standard output a block at a time: a report, a prompt, and
// any later block such as a row of a table, each whole or with a message
// that says how much of it went.
#ifndef PERFEKTGAS_CONSOLE_OUTPUT_H
#define PERFEKTGAS_CONSOLE_OUTPUT_H

#include <cstddef>
#include <string>
#include <system_error>

#include "study/face_types.h"

// How much of a block went out, and why not all of it.
struct Sent {
  std::size_t bytes = 0;  // written, from the block's start
  std::error_code error;  // why the rest was not; none when all went
};

// Where a block goes: a file descriptor, or on Windows a file handle.
#if defined(_WIN32)
using Destination = void *;
#else
using Destination = int;
#endif

// Writes the `size` bytes at `data` to `to` in one call where the system
// takes them all, as a pipe takes up to PIPE_BUF bytes at once and a file
// with room for them; where it takes only part, as a file short of room
// does, the rest goes in further calls until all went or the system
// refuses. Never seeks, truncates or rewrites: a file shared with another
// writer keeps what that one wrote. A call the system interrupts before
// anything went is made again.
Sent WriteBlock(Destination to, const char *data, std::size_t size);

// Writes `block` to standard output as WriteBlock does; on Windows each
// "\n" goes out as "\r\n", as the C runtime's text mode writes it. Where
// not all of it went, a FaceError with kNoOutput: "could not write to
// standard output: REASON", and, when part of it went, "; the WHAT there
// is incomplete: N of its M bytes were written", with `what` naming the
// block ("report") and the bytes counted as written.
void WriteWhole(const std::string &block, const char *what);

// Throws the FaceError WriteWhole would throw at its next write when
// standard output is a pipe (or socket) whose reader has gone: a study
// that writes nothing for a while, as a summary until a group's last run,
// ends as soon as it looks, as a run ends at a closed pipe: by SIGPIPE,
// unless that is ignored. Writes nothing and waits for nothing. Elsewhere,
// and on Windows, it does nothing: the next write tells.
void CheckOutputOpen();

// The message the program prints for `failure`, after its name: a usage
// error's ends by pointing to the help, "; see perfektgas --help".
std::string MessageOf(const FaceError &failure);

#endif
