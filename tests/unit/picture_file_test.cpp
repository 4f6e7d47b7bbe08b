#include "console/picture_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "engine/failure.h"
#include "support/failure_of.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

namespace fs = std::filesystem;

namespace {

// This process's id, which keeps the folders of two runs of the tests at
// once (two builds' test runs side by side) apart.
std::string ProcessId() {
#if defined(_WIN32)
  return std::to_string(_getpid());
#else
  return std::to_string(getpid());
#endif
}

// A new empty folder for one test, removed with all it holds at the end.
class Folder {
 public:
  Folder() {
    static int made = 0;
    const auto *test = testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() / ("perfektgas-picture-" + ProcessId() + "-" +
                                         std::string(test->name()) + "-" + std::to_string(++made));
    fs::remove_all(path_);
    fs::create_directory(path_);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Folder(const Folder &) = delete;
  Folder &operator=(const Folder &) = delete;

  [[nodiscard]] std::string operator/(const std::string &name) const {
    return (path_ / name).string();
  }
  // The names of what the folder holds.
  [[nodiscard]] std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(path_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  fs::path path_;
};

std::string Read(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void Write(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

using Names = std::set<std::string>;

TEST(PictureFileTest, TheCheckLeavesNoFileAndTheCommitLeavesOnlyThePicture) {
  const Folder folder;
  PictureFile picture(folder / "picture.svg");
  EXPECT_EQ(folder.Names(), Names{});
  picture.Commit("<svg/>\n");
  EXPECT_EQ(folder.Names(), Names{"picture.svg"});
  EXPECT_EQ(Read(folder / "picture.svg"), "<svg/>\n");
}

TEST(PictureFileTest, AnExistingFileIsReplacedWhole) {
  const Folder folder;
  Write(folder / "picture.svg", std::string(1000, 'o'));
  PictureFile picture(folder / "picture.svg");
  picture.Commit("new");
  EXPECT_EQ(Read(folder / "picture.svg"), "new");
  EXPECT_EQ(folder.Names(), Names{"picture.svg"});
}

TEST(PictureFileTest, WithoutACommitTheFileStaysAsItWas) {
  const Folder folder;
  Write(folder / "picture.svg", "old");
  { const PictureFile picture(folder / "picture.svg"); }
  EXPECT_EQ(Read(folder / "picture.svg"), "old");
  EXPECT_EQ(folder.Names(), Names{"picture.svg"});
}

TEST(PictureFileTest, AMissingFolderIsRefusedBeforeAnythingIsWrittenWithTheSystemsReason) {
  const Folder folder;
  const std::string path = folder / "missing/picture.svg";
  const std::string message = FailureOf([&] { PictureFile picture(path); }, kNoOutput);
  const std::string start = "cannot write the picture to \"" + path + "\": ";
  ASSERT_EQ(message.substr(0, start.size()), start);
#if !defined(_WIN32)
  EXPECT_EQ(message.substr(start.size()), std::strerror(ENOENT));
#else
  EXPECT_GT(message.size(), start.size());  // the system's words, in its language
#endif
  EXPECT_EQ(folder.Names(), Names{});
}

TEST(PictureFileTest, WhatIsNoFileIsRefusedAsUsage) {
  const Folder folder;
  fs::create_directory(folder / "folder");
  EXPECT_EQ(FailureOf([&] { PictureFile picture(folder / "folder"); }, kBadInput),
            "--plot needs a file to write the picture to, got \"" + (folder / "folder") + "\"" +
                ", which is a folder");
  EXPECT_EQ(FailureOf([] { PictureFile picture(""); }, kBadInput),
            "--plot needs a file to write the picture to, got \"\", an empty name");
  EXPECT_EQ(folder.Names(), Names{"folder"});
}

TEST(PictureFileTest, AFailedRenameLeavesNoTemporaryFileAndSaysWhy) {
  const Folder folder;
  const std::string path = folder / "picture.svg";
  PictureFile picture(path);
  // After the check, a folder with something in it takes the name.
  fs::create_directory(path);
  Write(folder / "picture.svg/inside", "x");
  const std::string message = FailureOf([&] { picture.Commit("<svg/>"); }, kNoOutput);
  const std::string start = "cannot write the picture to \"" + path + "\": ";
  EXPECT_EQ(message.substr(0, start.size()), start);
  EXPECT_GT(message.size(), start.size());
  EXPECT_EQ(folder.Names(), Names{"picture.svg"});
  EXPECT_TRUE(fs::is_directory(path));
}

TEST(PictureFileTest, TheAnnouncementNamesTheWholePath) {
  const Folder folder;
  PictureFile picture(folder / "picture.svg");
  picture.Commit("<svg/>");
  EXPECT_EQ(picture.Announcement(),
            "perfektgas: the picture is in " + fs::canonical(folder / "picture.svg").string());
}

// Regression: the announcement showed ESC and a line break as "?" and a
// right-to-left override as it is, which turned the line around.
TEST(PictureFileTest, TheAnnouncementEscapesWhatThePathHolds) {
  const Folder folder;
#if defined(_WIN32)
  // Windows file names hold no controls; the override is escaped, and the
  // backslash before the name stays.
  // NOLINTNEXTLINE(misc-misleading-bidirectional)
  const std::string name = "\xE2\x80\xAEgvs.svg";
  const std::string shown = R"(\\xE2\x80\xAEgvs.svg)";
#else
  // NOLINTNEXTLINE(misc-misleading-bidirectional)
  const std::string name = "a\x1B[2J\n\xE2\x80\xAEgvs.svg";
  const std::string shown = R"(/a\x1B[2J\x0A\xE2\x80\xAEgvs.svg)";
#endif
  // The name joined as UTF-8, the program's own encoding of a path: a
  // std::filesystem::path of a narrow string would take it in the Windows
  // code page.
  const std::string placeholder = folder / "x";
  PictureFile picture(placeholder.substr(0, placeholder.size() - 1) + name);
  picture.Commit("<svg/>");
  const std::string announcement = picture.Announcement();
  ASSERT_GT(announcement.size(), shown.size());
  EXPECT_EQ(announcement.substr(announcement.size() - shown.size()), shown);
  // NOLINTNEXTLINE(misc-misleading-bidirectional)
  EXPECT_EQ(announcement.find("\xE2\x80\xAE"), std::string::npos);
  for (const char byte : announcement) EXPECT_GE(static_cast<unsigned char>(byte), 0x20);
}

#if defined(_WIN32)
// A name Windows keeps for a device, in any folder, is refused before
// anything runs, however it is written; names that only look like one are
// files.
TEST(PictureFileTest, ANameWindowsKeepsForADeviceIsRefusedAsUsageBeforeAnythingRuns) {
  const Folder folder;
  // Joined as UTF-8, the program's own encoding of a path (see above).
  const std::string placeholder = folder / "x";
  const std::string in_folder = placeholder.substr(0, placeholder.size() - 1);
  for (const char *name :
       {"CON", "PRN", "AUX", "NUL", "con.svg", "LPT1.svg", "Com9", "lpt0.x.svg", "NUL.", "con  ",
        "aux .svg", "prn...", "COM\xC2\xB9", "lpt\xC2\xB3.svg", "CONIN$", "conout$.svg", "con:x"}) {
    for (const std::string &path :
         {std::string(name), in_folder + name, "C:" + std::string(name)}) {
      EXPECT_EQ(FailureOf([&] { PictureFile picture(path); }, kBadInput),
                "--plot needs a file to write the picture to, got \"" + path +
                    "\", which Windows keeps for a device, not a regular file");
    }
  }
  for (const char *name :
       {"CONS.svg", "xcon.svg", "COM10.svg", "LPT.svg", "nul-1.svg", "con_.svg"}) {
    PictureFile picture(folder / name);
    picture.Commit("<svg/>");
    EXPECT_EQ(Read(folder / name), "<svg/>") << name;
  }
  EXPECT_EQ(folder.Names().size(), 6U);
}
#endif

#if !defined(_WIN32)
TEST(PictureFileTest, ASymbolicLinkIsReplacedAndWhatItPointedToIsKept) {
  const Folder folder;
  Write(folder / "target.svg", "old");
  fs::create_symlink(folder / "target.svg", folder / "link.svg");
  PictureFile picture(folder / "link.svg");
  picture.Commit("new");
  EXPECT_FALSE(fs::is_symlink(folder / "link.svg"));
  EXPECT_EQ(Read(folder / "link.svg"), "new");
  EXPECT_EQ(Read(folder / "target.svg"), "old");
  EXPECT_EQ(folder.Names(), (Names{"link.svg", "target.svg"}));
}

TEST(PictureFileTest, DevicesAndPipesAreRefusedAsUsageAndAFileAsAFolderWithTheSystemsReason) {
  const Folder folder;
  const std::string pipe = folder / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
  for (const std::string &path : {std::string("/dev/null"), pipe}) {
    EXPECT_EQ(FailureOf([&] { PictureFile picture(path); }, kBadInput),
              "--plot needs a file to write the picture to, got \"" + path + "\"" +
                  ", which is a device, pipe or socket, not a regular file");
  }
  // A file where a folder should be: no permission lets anyone, root
  // included, make a file in it.
  Write(folder / "file", "");
  const std::string path = folder / "file/picture.svg";
  EXPECT_EQ(FailureOf([&] { PictureFile picture(path); }, kNoOutput),
            "cannot write the picture to \"" + path + "\": " + std::strerror(ENOTDIR));
  EXPECT_EQ(folder.Names(), (Names{"file", "pipe"}));
}

// A signal while the picture is written ends the program as it would
// have, after removing the temporary file: FILE stays as it was. The
// picture is large enough (and synced to the disk) to take far longer to
// write than the signal takes to arrive once its temporary file is seen.
TEST(PictureFileTest, ASignalWhileThePictureIsWrittenLeavesTheOldFileAndNoTemporaryOne) {
  constexpr std::size_t kLarge = std::size_t{128} << 20;  // bytes
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    const Folder folder;
    const std::string path = folder / "picture.svg";
    Write(path, "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
      PictureFile picture(path);
      // Marks that the check is past, so that the signal meets the commit.
      Write(folder / "checked", "");
      picture.Commit(std::string(kLarge, 'x'));
      _exit(0);
    }
    bool writing = false;
    for (int wait = 0; wait < 100000 && !writing; ++wait) {
      const Names names = folder.Names();
      writing = names.count("checked") == 1 && names.size() == 3;
      if (!writing) usleep(100);
    }
    EXPECT_TRUE(writing) << "no temporary file was seen";
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the picture was written before the signal came";
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(folder.Names(), (Names{"checked", "picture.svg"})) << "signal " << signal;
  }
}
#endif

}  // namespace
