// Items taken in order, a stretch of those that go together at once: the
// one loop by which the jobs run side by side (jobs.cpp) and a study's
// runs go to the fast evaluation or the model (engine/run.cpp).
#ifndef PERFEKTGAS_FAST_STRETCHES_H
#define PERFEKTGAS_FAST_STRETCHES_H

#include <cstddef>

// Before: together(i) says, for each i in [0, size), whether item i goes
// with the items beside it that go together too. After: in the order of
// the items, each stretch [first, end) of such items in a row went to
// group(first, end), and every other item to single(i).
template <class Together, class Single, class Group>
void ForEachStretch(std::size_t size, Together together, Single single, Group group) {
  for (std::size_t index = 0; index < size;) {
    if (!together(index)) {
      single(index);
      ++index;
      continue;
    }
    std::size_t end = index + 1;
    while (end < size && together(end)) ++end;
    group(index, end);
    index = end;
  }
}

#endif
