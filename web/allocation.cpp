// The page's engine with threads: operator new and delete through a cache
// of freed blocks on each thread, in front of the C library's malloc.
// emscripten's malloc holds one lock for every thread, and a thread that
// finds it taken sleeps in the browser's futex: a study of small gases,
// each some 40 us of work and a score of allocations (its plan alone some
// 120 KiB), spent its threads' time waiting there, 15 threads slower
// than 4. A block freed goes to its thread's cache, as long as that holds
// at most kKeptBytes, and the next allocation of its size class on that
// thread takes it back without the lock.
//
// The pool's threads never end (web/CMakeLists.txt), so no cache is
// ever left behind; a block may be freed on another thread than the one
// that made it, and is then kept by that one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Before each block: its size class, and room to keep the 16-byte
// alignment malloc gives.
constexpr std::size_t kHeader = 16;
// Size classes of 16 << c bytes, c below kClasses (up to 256 KiB); a
// larger block goes to malloc and free directly.
constexpr unsigned kClasses = 15;
constexpr std::uint32_t kDirect = kClasses;
// The most bytes of freed blocks one thread keeps: a few plans and the
// small blocks of some gases.
constexpr std::size_t kKeptBytes = std::size_t{512} << 10;

std::size_t ClassBytes(unsigned c) { return std::size_t{16} << c; }

unsigned ClassOf(std::size_t bytes) {
  unsigned c = 0;
  while (c < kClasses && ClassBytes(c) < bytes) ++c;
  return c;
}

struct Freed {
  Freed *next;
};

// Zero at each thread's start: no constructor, no destructor.
struct Cache {
  Freed *head[kClasses];
  std::size_t kept;
};
thread_local Cache cache;

void *Allocate(std::size_t bytes) {
  const unsigned c = ClassOf(bytes == 0 ? 1 : bytes);
  if (c < kClasses && cache.head[c] != nullptr) {
    Freed *const block = cache.head[c];
    cache.head[c] = block->next;
    cache.kept -= ClassBytes(c);
    return block;
  }
  const std::size_t payload = c < kClasses ? ClassBytes(c) : bytes;
  if (payload > SIZE_MAX - kHeader) return nullptr;
  auto *const start = static_cast<unsigned char *>(std::malloc(kHeader + payload));
  if (start == nullptr) return nullptr;
  *reinterpret_cast<std::uint32_t *>(start) = c < kClasses ? c : kDirect;
  return start + kHeader;
}

void Release(void *pointer) {
  if (pointer == nullptr) return;
  unsigned char *const start = static_cast<unsigned char *>(pointer) - kHeader;
  const std::uint32_t c = *reinterpret_cast<const std::uint32_t *>(start);
  if (c != kDirect && cache.kept + ClassBytes(c) <= kKeptBytes) {
    auto *const block = static_cast<Freed *>(pointer);
    block->next = cache.head[c];
    cache.head[c] = block;
    cache.kept += ClassBytes(c);
    return;
  }
  std::free(start);
}

}  // namespace

// The replaceable forms that the others (arrays, sized, nothrow) go
// through in libc++.
void *operator new(std::size_t bytes) {
  void *const pointer = Allocate(bytes);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

void operator delete(void *pointer) noexcept { Release(pointer); }
