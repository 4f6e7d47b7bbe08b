// End-to-end test helpers: the arguments of a run, built from its values
// and shown as a shell would take them, for the message of a failed check.
#ifndef PERFEKTGAS_TESTS_ARGUMENTS_H
#define PERFEKTGAS_TESTS_ARGUMENTS_H

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// Each a count and a vessel as a run takes them, four arguments.
inline std::vector<std::string> Values(std::int32_t count, const std::string &vessel) {
  std::vector<std::string> values{std::to_string(count)};
  std::istringstream extents(vessel);
  for (std::string extent; extents >> extent;) values.push_back(extent);
  return values;
}

// The lists one after another.
template <class... Lists>
std::vector<std::string> Joined(const std::vector<std::string> &first, const Lists &...rest) {
  std::vector<std::string> joined = first;
  (joined.insert(joined.end(), rest.begin(), rest.end()), ...);
  return joined;
}

// The arguments quoted after the program's name, as a failed check shows
// the run it made.
inline std::string Joined(const std::vector<std::string> &arguments) {
  std::string shown = "perfektgas";
  for (const std::string &argument : arguments) shown += " '" + argument + "'";
  return shown;
}

#endif
