// Test helper: a real memory control group of the test's own, made below
// the one the test runs in (of either version), with a limit, for a
// started program to join; removed when it goes. Where the machine does
// not let the test make one (no permission, no memory controller for its
// group's children), Made() is false and Why() says what failed.
#ifndef PERFEKTGAS_TESTS_MEMORY_GROUP_H
#define PERFEKTGAS_TESTS_MEMORY_GROUP_H

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

class MemoryGroup {
 public:
  explicit MemoryGroup(std::uint64_t limit) {
    std::string parent;
    bool v2 = false;
    if (!Find(parent, v2)) return;
    path_ = parent + "/perfektgas-test-" + std::to_string(getpid()) + "-" + std::to_string(++made_);
    if (mkdir(path_.c_str(), 0755) != 0) {
      why_ = "cannot make " + path_;
      path_.clear();
      return;
    }
    const std::string limit_file = path_ + (v2 ? "/memory.max" : "/memory.limit_in_bytes");
    if (!Write(limit_file, std::to_string(limit))) {
      why_ = "cannot set " + limit_file;
      return;
    }
    // Without swap to move to, the limit is the limit (v2 keeps swap apart).
    if (v2) Write(path_ + "/memory.swap.max", "0");
    made_group_ = true;
  }
  ~MemoryGroup() {
    if (!path_.empty()) rmdir(path_.c_str());
  }
  MemoryGroup(const MemoryGroup &) = delete;
  MemoryGroup &operator=(const MemoryGroup &) = delete;

  [[nodiscard]] bool Made() const { return made_group_; }
  [[nodiscard]] const std::string &Why() const { return why_; }

  // In a child, before it starts the program: the child joins the group.
  [[nodiscard]] bool Join() const { return made_group_ && Write(path_ + "/cgroup.procs", "0"); }

 private:
  // The folder of the test's own memory group: from its line in
  // /proc/self/cgroup, under the mount of that hierarchy.
  bool Find(std::string &folder, bool &v2) {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    std::string v1_path;
    std::string v2_path;
    bool has_v2 = false;
    while (std::getline(groups, line)) {
      const std::size_t first = line.find(':');
      const std::size_t second = line.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      const std::string controllers = line.substr(first + 1, second - first - 1);
      const std::string path = line.substr(second + 1);
      if (controllers.empty()) {
        has_v2 = true;
        v2_path = path;
      }
      std::istringstream names(controllers);
      for (std::string name; std::getline(names, name, ',');) {
        if (name == "memory") v1_path = path;
      }
    }
    std::ifstream mounts("/proc/self/mountinfo");
    std::string v1_mount;
    std::string v1_root;
    std::string v2_mount;
    std::string v2_root;
    while (std::getline(mounts, line)) {
      std::istringstream fields(line);
      // The fields of a line of mountinfo up to the mount point.
      std::string id;
      std::string parent;
      std::string device;
      std::string root;
      std::string point;
      fields >> id >> parent >> device >> root >> point;
      const std::size_t dash = line.find(" - ");
      if (dash == std::string::npos) continue;
      std::istringstream after(line.substr(dash + 3));
      std::string type;
      std::string source;
      std::string options;
      after >> type >> source >> options;
      if (type == "cgroup" && ("," + options + ",").find(",memory,") != std::string::npos) {
        v1_mount = point;
        v1_root = root;
      }
      if (type == "cgroup2") {
        v2_mount = point;
        v2_root = root;
      }
    }
    const auto below = [](const std::string &mount, const std::string &root,
                          const std::string &path) {
      const std::string inside =
          root == "/" ? path : path.substr(std::min(root.size(), path.size()));
      return mount + (inside == "/" ? "" : inside);
    };
    if (!v1_path.empty() && !v1_mount.empty()) {
      folder = below(v1_mount, v1_root, v1_path);
      v2 = false;
      return true;
    }
    if (has_v2 && !v2_mount.empty()) {
      folder = below(v2_mount, v2_root, v2_path);
      v2 = true;
      return true;
    }
    why_ = "no memory controller's hierarchy holds the test";
    return false;
  }

  static bool Write(const std::string &file, const std::string &text) {
    std::ofstream out(file);
    out << text;
    out.close();
    return static_cast<bool>(out);
  }

  inline static int made_ = 0;
  std::string path_;
  std::string why_;
  bool made_group_ = false;
};

#endif
