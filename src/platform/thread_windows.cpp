#define WIN32_LEAN_AND_MEAN
#include <process.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <new>

#include "platform/thread.h"

namespace {

struct Body {
  void (*body)(void *);
  void *argument;
};

// A detached thread's body, which it owns.
unsigned __stdcall RunOwned(void *started) {
  const std::unique_ptr<Body> body(static_cast<Body *>(started));
  body->body(body->argument);
  return 0;
}

// A joined thread's body, which the joining thread holds.
unsigned __stdcall RunHeld(void *started) {
  const Body &body = *static_cast<const Body *>(started);
  body.body(body.argument);
  return 0;
}

// The thread's handle, its stack of `stack` bytes reserved (as the
// program's own is); 0 where it cannot be started.
std::uintptr_t Start(unsigned(__stdcall *run)(void *), Body *body, std::size_t stack) {
  return _beginthreadex(nullptr, static_cast<unsigned>(stack), run, body,
                        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
}

}  // namespace

bool StartThread(void (*body)(void *), void *argument) {
  // Without memory even for this, no thread: nothing is thrown.
  std::unique_ptr<Body> started(new (std::nothrow) Body{body, argument});
  if (!started) return false;
  const std::uintptr_t thread = Start(RunOwned, started.get(), kThreadStack);
  if (thread == 0) return false;
  static_cast<void>(started.release());  // the thread's now
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return true;
}

bool RunOnThread(void (*body)(void *), void *argument, std::size_t stack) {
  Body held{body, argument};
  const std::uintptr_t thread = Start(RunHeld, &held, stack);
  if (thread == 0) return false;
  WaitForSingleObject(reinterpret_cast<HANDLE>(thread), INFINITE);
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return true;
}

// Windows has no fork().
void AtForkInChild(void (* /*handler*/)()) {}
