#include "model/storage.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__linux__)

namespace {

// The huge page size of x86-64 and most arm64 kernels, bytes. Arrays of at
// least this size are mapped on their own, aligned to it; smaller ones come
// from the heap, where a mapping of their own would only cost a system call.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool Mapped(std::size_t bytes) { return bytes >= kHugePage; }

std::size_t RoundUp(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

// The length of the mapping behind an array of `bytes`: whole small pages.
// The kernel backs a huge page only where a whole aligned one fits in the
// mapping, so the tail beyond the last one gets small pages and no memory
// is wasted on it.
std::size_t MappedLength(std::size_t bytes) {
  return RoundUp(bytes, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
}

}  // namespace

Vektor *ObtainArray(std::size_t count) {
  if (count > SIZE_MAX / sizeof(Vektor)) throw std::bad_alloc();
  const std::size_t bytes = count * sizeof(Vektor);
  if (!Mapped(bytes)) return new Vektor[count];

  // No address space has room for half of all addresses; refusing such a
  // size first keeps the rounding below from overflowing.
  if (bytes > SIZE_MAX / 2) throw std::bad_alloc();
  const std::size_t length = MappedLength(bytes);
  // Map one huge page more than needed, then cut off the parts before the
  // first aligned address and after the array.
  const std::size_t reserved = length + kHugePage;
  void *const base =
      mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  char *const first = static_cast<char *>(base);
  const std::size_t head =
      (kHugePage - reinterpret_cast<std::uintptr_t>(first) % kHugePage) % kHugePage;
  char *const array = first + head;
  const std::size_t tail = reserved - head - length;
  if (head > 0) munmap(first, head);
  if (tail > 0) munmap(array + length, tail);
  // Only advice: where the kernel has no transparent huge pages, the array
  // simply gets small ones.
  madvise(array, length, MADV_HUGEPAGE);
  // The elements are plain doubles that every user writes before reading,
  // so the mapping's bytes serve as the array as they are.
  return static_cast<Vektor *>(static_cast<void *>(array));
}

void ReleaseArray(Vektor *array, std::size_t count) noexcept {
  if (array == nullptr) return;
  const std::size_t bytes = count * sizeof(Vektor);
  if (Mapped(bytes)) {
    munmap(array, MappedLength(bytes));
  } else {
    delete[] array;
  }
}

#else

Vektor *ObtainArray(std::size_t count) { return new Vektor[count]; }

void ReleaseArray(Vektor *array, std::size_t) noexcept { delete[] array; }

#endif
