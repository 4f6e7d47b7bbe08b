// Test helper: a folder of its own for a test, under /tmp, removed with
// what is in it.
#ifndef PERFEKTGAS_TESTS_FOLDER_H
#define PERFEKTGAS_TESTS_FOLDER_H

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

class Folder {
 public:
  Folder() {
    // Short, so that messages quote a path in it whole.
    char path[] = "/tmp/plot-XXXXXX";
    if (mkdtemp(path) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = path;
  }
  ~Folder() {
    for (const std::string &name : Names()) {
      const std::string path = path_ + "/" + name;
      if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
    rmdir(path_.c_str());
  }
  Folder(const Folder &) = delete;
  Folder &operator=(const Folder &) = delete;

  [[nodiscard]] std::string Path(const std::string &name) const { return path_ + "/" + name; }

  // What the folder holds, sorted.
  [[nodiscard]] std::vector<std::string> Names() const {
    std::vector<std::string> names;
    if (DIR *const folder = opendir(path_.c_str()); folder != nullptr) {
      while (const dirent *entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

using Names = std::vector<std::string>;

#endif  // PERFEKTGAS_TESTS_FOLDER_H
