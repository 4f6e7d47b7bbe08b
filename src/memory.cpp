#include "memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <new>
#include <sstream>

#include "failure.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

#if defined(__linux__)
#include <charconv>
#include <fstream>
#include <vector>
#endif

namespace {

#if defined(__linux__)
// MemAvailable from /proc/meminfo, in bytes, or 0 when it cannot be read.
std::uint64_t KernelAvailable() {
  std::FILE *const meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo == nullptr) return 0;
  unsigned long long kib = 0;
  char line[256];
  while (std::fgets(line, sizeof line, meminfo) != nullptr) {
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
  }
  std::fclose(meminfo);
  return kib * 1024;
}
#endif

std::uint64_t SystemAvailable() {
#if defined(_WIN32)
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) != 0) return status.ullAvailPhys;
#else
#if defined(__linux__)
  if (const std::uint64_t bytes = KernelAvailable(); bytes > 0) return bytes;
#endif
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) {
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  }
#endif
  return std::numeric_limits<std::uint64_t>::max();
}

#if defined(__linux__)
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

// The first word of a file as a number; nothing when the file is missing or
// begins with anything else (cgroup v2 writes "max" for no limit).
std::optional<std::uint64_t> ReadNumber(const std::string &path) {
  std::ifstream file(path);
  std::string word;
  if (!(file >> word)) return std::nullopt;
  std::uint64_t number = 0;
  const char *const end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, number);
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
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

// The file names of one version of the control group file system.
struct Version {
  const char *limit;
  const char *usage;
  const char *inactive;  // the key of memory.stat
  // Limits at or above this mean none: cgroup v1 writes its largest page
  // count (about 2^63 bytes) for "no limit". No machine has 2^62 bytes.
  std::uint64_t none;
};

constexpr Version kVersion1{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file",
                            std::uint64_t{1} << 62};
constexpr Version kVersion2{"memory.max", "memory.current", "inactive_file",
                            std::numeric_limits<std::uint64_t>::max()};

// What the limit of the group in `dir` leaves, if it has one.
std::optional<std::uint64_t> LeftIn(const std::string &dir, const Version &version) {
  const std::optional<std::uint64_t> limit = ReadNumber(dir + "/" + version.limit);
  if (!limit || *limit >= version.none) return std::nullopt;
  const std::uint64_t usage = ReadNumber(dir + "/" + version.usage).value_or(0);
  const std::uint64_t inactive = ReadStat(dir + "/memory.stat", version.inactive);
  const std::uint64_t working = usage > inactive ? usage - inactive : 0;
  return *limit > working ? *limit - working : 0;
}

// A mounted control group file system: where it is mounted and which of
// its groups is the mount's top.
struct Mount {
  std::string point;
  std::string top;
  const Version *version;
};

// The mounts of the memory controller, of either version.
std::vector<Mount> MemoryMounts(const std::string &mountinfo) {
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
    const Version *version = nullptr;
    if (type == "cgroup2") {
      version = &kVersion2;
    } else if (type == "cgroup" && Contains(Split(dash[3], ','), "memory")) {
      version = &kVersion1;
    } else {
      continue;
    }
    mounts.push_back({Unescape(fields[4]), Unescape(fields[3]), version});
  }
  return mounts;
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
#endif

}  // namespace

#if defined(__linux__)
std::optional<std::uint64_t> CgroupMemoryLeft(const CgroupFiles &files) {
  // Each line: hierarchy ID, its controllers, the group's path. Version 2
  // has the ID 0 and no controllers; version 1 names "memory".
  std::string v1_group;
  std::string v2_group;
  {
    std::ifstream file(files.cgroups);
    std::string line;
    while (std::getline(file, line)) {
      const std::string::size_type first = line.find(':');
      const std::string::size_type second =
          first == std::string::npos ? first : line.find(':', first + 1);
      if (second == std::string::npos) continue;
      const std::string controllers = line.substr(first + 1, second - first - 1);
      const std::string group = line.substr(second + 1);
      if (line.compare(0, first, "0") == 0 && controllers.empty()) {
        v2_group = group;
      } else if (Contains(Split(controllers, ','), "memory")) {
        v1_group = group;
      }
    }
  }
  std::optional<std::uint64_t> least;
  for (const Mount &mount : MemoryMounts(files.mounts)) {
    const std::string &group = mount.version == &kVersion2 ? v2_group : v1_group;
    if (group.empty()) continue;
    std::optional<std::string> below = Below(group, mount.top);
    if (!below) continue;
    // From the process's group up to the mount's top, each with its limit.
    for (;;) {
      const std::optional<std::uint64_t> left =
          LeftIn(files.root + mount.point + *below, *mount.version);
      if (left && (!least || *left < *least)) least = left;
      if (below->empty()) break;
      below->erase(below->rfind('/'));
    }
  }
  return least;
}
#endif

namespace {

// Enough for the exception many times over, bytes, and large enough that
// the C library returns it to the free memory any allocation can draw on
// rather than keeping it for blocks of its own size.
constexpr std::size_t kReserve = std::size_t{16} * 1024;

void *reserve = nullptr;

// Called by operator new when memory cannot be had.
void ReleaseReserve() {
  if (reserve != nullptr) {
    std::free(reserve);
    reserve = nullptr;
    throw std::bad_alloc();
  }
  // Stderr is unbuffered: writing to it obtains no memory.
  std::fputs("perfektgas: ", stderr);
  std::fputs(kOutOfMemory, stderr);
  std::fputs("\n", stderr);
  std::_Exit(kNoMemory);
}

}  // namespace

void ReserveForFailure() {
  if (reserve != nullptr) return;
  reserve = std::malloc(kReserve);
  std::set_new_handler(ReleaseReserve);
}

MemoryLeft AvailableMemory() {
  const std::uint64_t system = SystemAvailable();
#if defined(__linux__)
  if (const std::optional<std::uint64_t> left = CgroupMemoryLeft(); left && *left < system) {
    return {*left, true};
  }
#endif
  return {system, false};
}

namespace {

// A size as a person reads it: in GiB from one GiB, in MiB below.
std::string Size(std::uint64_t bytes) {
  constexpr double kMiB = 1024.0 * 1024.0;
  constexpr double kGiB = 1024.0 * kMiB;
  const auto real = static_cast<double>(bytes);
  std::ostringstream size;
  size << std::fixed << std::setprecision(1);
  if (real >= kGiB) {
    size << real / kGiB << " GiB";
  } else {
    size << real / kMiB << " MiB";
  }
  return size.str();
}

}  // namespace

void CheckMemory(std::int32_t count, std::uint64_t needed, const MemoryLeft &left) {
  if (needed <= left.bytes) return;
  std::ostringstream message;
  message << "a run of " << count << " particles needs " << needed << " bytes (" << Size(needed)
          << ") of memory, but "
          << (left.limited ? "the memory limit of the program's control group leaves only "
                           : "only ")
          << Size(left.bytes) << (left.limited ? "" : " is available");
  throw Failure(kNoMemory, message.str());
}
