#include "platform/cgroup.h"

#if defined(__linux__)

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool Contains(const std::vector<std::string> &words, const std::string &word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The mount table writes a blank, tab, line break and backslash in a path
// as a backslash and three octal digits.
std::string Unescape(const std::string &field) {
  std::string path;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const bool octal = field[i] == '\\' && field.size() - i > 3 && field[i + 1] >= '0' &&
                       field[i + 1] <= '3' &&
                       field.substr(i + 2, 2).find_first_not_of("01234567") == std::string::npos;
    if (!octal) {
      path += field[i];
      continue;
    }
    int code = 0;
    for (std::size_t digit = i + 1; digit <= i + 3; ++digit) code = code * 8 + (field[digit] - '0');
    path += static_cast<char>(code);
    i += 3;
  }
  return path;
}

// A word that is a decimal number and nothing else; nothing for any other
// word (cgroup v2 writes "max" for no limit, v1 writes -1 for no quota).
std::optional<std::uint64_t> Number(const std::string &word) {
  std::uint64_t number = 0;
  const char *const end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, number);
  if (error != std::errc() || stop != end || word.empty()) return std::nullopt;
  return number;
}

// The first word of a file as a number; nothing when the file is missing or
// its first word is no number.
std::optional<std::uint64_t> ReadNumber(const std::string &path) {
  std::ifstream file(path);
  std::string word;
  if (!(file >> word)) return std::nullopt;
  return Number(word);
}

// The value of the line "`key` value" of a memory.stat file; 0 when missing.
std::uint64_t ReadStat(const std::string &path, const std::string &key) {
  std::ifstream file(path);
  std::string name;
  std::uint64_t value = 0;
  while (file >> name >> value) {
    if (name == key) return value;
  }
  return 0;
}

// A mounted control group file system: where it is mounted, which of its
// groups is the mount's top, and its version.
struct Mount {
  std::string point;
  std::string top;
  bool version2;
};

// The mounts of version 2, which holds every controller in one tree, and
// those of version 1 that hold `controller`.
std::vector<Mount> Mounts(const std::string &mountinfo, const std::string &controller) {
  std::vector<Mount> mounts;
  std::ifstream file(mountinfo);
  std::string line;
  while (std::getline(file, line)) {
    // ID, parent ID, device, root, mount point, options, optional fields,
    // "-", type, source, super options.
    const std::vector<std::string> fields = Split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (dash - fields.begin() < 5 || fields.end() - dash < 4) continue;
    const std::string &type = dash[1];
    const bool version2 = type == "cgroup2";
    if (!version2 && !(type == "cgroup" && Contains(Split(dash[3], ','), controller))) continue;
    mounts.push_back({Unescape(fields[4]), Unescape(fields[3]), version2});
  }
  return mounts;
}

// The process's group in the version 2 tree and in the version 1 tree of
// one controller; empty where it has none.
struct Groups {
  std::string version1;
  std::string version2;
};

Groups GroupsOf(const std::string &cgroups, const std::string &controller) {
  // Each line: hierarchy ID, its controllers, the group's path. Version 2
  // has the ID 0 and no controllers; version 1 names its controllers.
  Groups groups;
  std::ifstream file(cgroups);
  std::string line;
  while (std::getline(file, line)) {
    const std::string::size_type first = line.find(':');
    const std::string::size_type second =
        first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string group = line.substr(second + 1);
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      groups.version2 = group;
    } else if (Contains(Split(controllers, ','), controller)) {
      groups.version1 = group;
    }
  }
  return groups;
}

// The path of the group below the mount's top, starting with "/" or empty
// for the top itself; nothing when the group lies outside the mount.
std::optional<std::string> Below(const std::string &group, const std::string &top) {
  if (top == "/") return group == "/" ? std::string() : group;
  if (group == top) return std::string();
  if (group.compare(0, top.size(), top) == 0 && group.size() > top.size() &&
      group[top.size()] == '/') {
    return group.substr(top.size());
  }
  return std::nullopt;
}

// Calls visit(directory, version2) for the directory of the process's group
// and of each ancestor up to the mount's top, in every mount that holds
// `controller`, the group first.
template <typename Visit>
void ForEachGroup(const CgroupFiles &files, const std::string &controller, Visit visit) {
  const Groups groups = GroupsOf(files.cgroups, controller);
  for (const Mount &mount : Mounts(files.mounts, controller)) {
    const std::string &group = mount.version2 ? groups.version2 : groups.version1;
    if (group.empty()) continue;
    std::optional<std::string> below = Below(group, mount.top);
    if (!below) continue;
    for (;;) {
      visit(files.root + mount.point + *below, mount.version2);
      if (below->empty()) break;
      below->erase(below->rfind('/'));
    }
  }
}

// The file names of the memory controller in one version of the control
// group file system.
struct MemoryNames {
  const char *limit;
  const char *usage;
  const char *inactive;  // the key of memory.stat
  // Limits at or above this mean none: cgroup v1 writes its largest page
  // count (about 2^63 bytes) for "no limit". No machine has 2^62 bytes.
  std::uint64_t none;
};

constexpr MemoryNames kMemory1{"memory.limit_in_bytes", "memory.usage_in_bytes",
                               "total_inactive_file", std::uint64_t{1} << 62};
constexpr MemoryNames kMemory2{"memory.max", "memory.current", "inactive_file",
                               std::numeric_limits<std::uint64_t>::max()};

// What the limit of the group in `dir` leaves, if it has one.
std::optional<CgroupMemory> MemoryIn(const std::string &dir, const MemoryNames &names) {
  const std::optional<std::uint64_t> limit = ReadNumber(dir + "/" + names.limit);
  if (!limit || *limit >= names.none) return std::nullopt;
  const std::uint64_t usage = ReadNumber(dir + "/" + names.usage).value_or(0);
  const std::uint64_t inactive = ReadStat(dir + "/memory.stat", names.inactive);
  const std::uint64_t working = usage > inactive ? usage - inactive : 0;
  return CgroupMemory{*limit > working ? *limit - working : 0, *limit};
}

// A quota of `quota` microseconds of processor time in every `period`, in
// whole processors rounded up; nothing without a period.
std::optional<std::uint64_t> Processors(std::uint64_t quota, std::uint64_t period) {
  if (period == 0) return std::nullopt;
  return quota / period + (quota % period != 0 ? 1 : 0);
}

// The processors the quota of the group in `dir` grants, if it has one.
// Version 2 writes "quota period" to cpu.max, with "max" for no quota;
// version 1 writes them to two files, with -1 for no quota.
std::optional<std::uint64_t> CpusIn(const std::string &dir, bool version2) {
  if (version2) {
    std::ifstream file(dir + "/cpu.max");
    std::string quota;
    std::string period;
    if (!(file >> quota >> period)) return std::nullopt;
    const std::optional<std::uint64_t> q = Number(quota);
    const std::optional<std::uint64_t> p = Number(period);
    return q && p ? Processors(*q, *p) : std::nullopt;
  }
  const std::optional<std::uint64_t> q = ReadNumber(dir + "/cpu.cfs_quota_us");
  const std::optional<std::uint64_t> p = ReadNumber(dir + "/cpu.cfs_period_us");
  return q && p ? Processors(*q, *p) : std::nullopt;
}

}  // namespace

std::optional<CgroupMemory> CgroupMemoryLeft(const CgroupFiles &files) {
  std::optional<CgroupMemory> least;
  ForEachGroup(files, "memory", [&](const std::string &dir, bool version2) {
    const std::optional<CgroupMemory> memory = MemoryIn(dir, version2 ? kMemory2 : kMemory1);
    if (memory && (!least || memory->left < least->left)) least = memory;
  });
  return least;
}

std::optional<unsigned> CgroupCpus(const CgroupFiles &files) {
  std::optional<std::uint64_t> least;
  ForEachGroup(files, "cpu", [&](const std::string &dir, bool version2) {
    const std::optional<std::uint64_t> cpus = CpusIn(dir, version2);
    if (cpus && (!least || *cpus < *least)) least = cpus;
  });
  if (!least) return std::nullopt;
  // A quota of more processors than an unsigned counts grants no fewer
  // than the machine has; one of less than a processor still grants one.
  return static_cast<unsigned>(
      std::clamp<std::uint64_t>(*least, 1, std::numeric_limits<unsigned>::max()));
}

#endif
