/*
 * Repeats single system writes until a whole block is out or one reports an error, and turns that
 * error into a FaceError.
 */
#include "console/output.h"

#include "console/output_os.h"

Sent WriteBlock(Destination to, const char *data, std::size_t size) {
  Sent sent;
  while (sent.bytes < size && !sent.error) {
    // Each pass either advances or sets the error, so the loop ends; size 0 makes no call.
    sent.bytes += WriteOnce(to, data + sent.bytes, size - sent.bytes, sent.error);
  }
  return sent;
}

void WriteWhole(const std::string &block, const char *what) {
  // Both byte counts below refer to this converted text: on Windows "a\n" counts as 3.
  const std::string written = AsWritten(block);
  const Sent sent = WriteBlock(StandardOutput(), written.data(), written.size());
  if (!sent.error) return;
  std::string message = "could not write to standard output: " + sent.error.message();
  if (sent.bytes > 0) {
    message += std::string("; the ") + what +
               " there is incomplete: " + std::to_string(sent.bytes) + " of its " +
               std::to_string(written.size()) + " bytes were written";
  }
  throw FaceError(FaceStatus::kNoOutput, message);
}

std::string MessageOf(const FaceError &failure) {
  return failure.what() + std::string(failure.usage() ? "; see perfektgas --help" : "");
}
