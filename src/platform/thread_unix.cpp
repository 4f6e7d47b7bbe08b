#include <pthread.h>

#include <memory>
#include <new>

#include "platform/thread.h"

namespace {

struct Body {
  void (*body)(void *);
  void *argument;
};

// A detached thread's body, which it owns.
void *RunOwned(void *started) {
  const std::unique_ptr<Body> body(static_cast<Body *>(started));
  body->body(body->argument);
  return nullptr;
}

// A joined thread's body, which the joining thread holds.
void *RunHeld(void *started) {
  const Body &body = *static_cast<const Body *>(started);
  body.body(body.argument);
  return nullptr;
}

// Starts run(body) on a thread of `stack` bytes, joinable or detached;
// false where it cannot be started.
bool Start(void *(*run)(void *), Body *body, std::size_t stack, bool detached, pthread_t &thread) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool ran =
      pthread_attr_setdetachstate(
          &attributes, detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE) == 0 &&
      pthread_attr_setstacksize(&attributes, stack) == 0 &&
      pthread_create(&thread, &attributes, run, body) == 0;
  pthread_attr_destroy(&attributes);
  return ran;
}

}  // namespace

bool StartThread(void (*body)(void *), void *argument) {
  // Without memory even for this, no thread: nothing is thrown.
  std::unique_ptr<Body> started(new (std::nothrow) Body{body, argument});
  if (!started) return false;
  pthread_t thread;
  if (!Start(RunOwned, started.get(), kThreadStack, true, thread)) return false;
  static_cast<void>(started.release());  // the thread's now
  return true;
}

bool RunOnThread(void (*body)(void *), void *argument, std::size_t stack) {
  Body held{body, argument};
  pthread_t thread;
  if (!Start(RunHeld, &held, stack, false, thread)) return false;
  pthread_join(thread, nullptr);
  return true;
}

void AtForkInChild(void (*handler)()) { pthread_atfork(nullptr, nullptr, handler); }
