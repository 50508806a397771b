// The pc file services: a file replaced whole or not at all, through links, in place where no file
// can be made beside it, keeping its owner and mode, never writing to, opening or waiting for what
// is not a regular file; and a file opened for reading only when it is a regular one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pc/services/files.h"
#include "support/file_faults.h"
#include "support/scratch_file_test.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::ChildResult;
using tonaril::test::InChild;

// The text the replacements below write.
const std::string NewText = "14\r\n4\r\n750\r\n6\r\n10\r\n73\r\n90\r\n12\r\n";

class FileReplacement : public tonaril::test::ScratchFileTest {
 protected:
  // NewText in place of the file; Failure says why not.
  bool Save(const std::string& path) { return pc::ReplaceFile(path, NewText, Failure); }
  std::string Failure;
};

// An old file longer than the new one, so that a save in place must cut it.
const std::string OldText =
    "7\r\n3\r\nold contents, longer than what replaces them\r\n4\r\n5\r\n6\r\n7\r\n8\r\n";

// A replacement by NewText in a child process: one that blocks fails the test instead of hanging
// it. Code 0 when it reports success; Text is the failure it tells.
ChildResult SaveInChild(const std::string& file, bool unprivileged = false) {
  return InChild([&](std::string& out) {
    if (unprivileged && !tonaril::test::BecomeUnprivileged()) return 99;
    return pc::ReplaceFile(file, NewText, out) ? 0 : 1;
  });
}

// An open for reading in a child process, bounded as above. Code 0 when it opened nothing.
ChildResult LoadInChild(const std::string& file) {
  return InChild([&](std::string&) { return pc::ReadOnlyFile(file).IsOpen() ? 1 : 0; });
}

// Whatever is at the name the temporary file used to have is neither followed nor reused nor
// removed, and the save goes ahead beside it.
TEST_F(FileReplacement, SaveLeavesWhateverIsAtTheOldTemporaryNameAlone) {
  const fs::path planted = File + ".tmp";
  const fs::path victim = Dir / "victim";
  const fs::path nowhere = Dir / "nowhere";
  struct Case {
    const char* Name;
    std::function<void()> Plant;
    std::function<bool()> Unchanged;
  };
  const Case cases[] = {
      {"a link to another file",
       [&] { Write(victim, "victim\n"), fs::create_symlink(victim, planted); },
       [&] { return fs::read_symlink(planted) == victim && Read(victim) == "victim\n"; }},
      {"a link to nothing", [&] { fs::create_symlink(nowhere, planted); },
       [&] {
         return fs::read_symlink(planted) == nowhere && !fs::exists(fs::symlink_status(nowhere));
       }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); },
       [&] { return S_ISFIFO(Lstat(planted).st_mode); }},
      {"a directory", [&] { fs::create_directory(planted); },
       [&] { return fs::is_directory(planted); }},
      {"a file", [&] { Write(planted, "left over\n"); },
       [&] { return Read(planted) == "left over\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const fs::path& p : {fs::path(File), planted, victim, nowhere}) fs::remove_all(p);
    Write(File, OldText);
    c.Plant();
    const std::vector<std::string> before = Entries(Dir);
    const ChildResult save = SaveInChild(File);
    ASSERT_TRUE(save.Ended) << "the save did not end";
    EXPECT_EQ(save.Code, 0) << save.Text;
    EXPECT_TRUE(S_ISREG(Lstat(File).st_mode));
    EXPECT_EQ(Read(File), NewText);
    EXPECT_TRUE(c.Unchanged());
    EXPECT_EQ(Entries(Dir), before);  // no temporary file left behind
  }
}

// A linked settings file stays linked: the save goes to the file at the end of the links, beside
// it.
TEST_F(FileReplacement, SaveThroughLinksWritesTheLinkedFile) {
  struct Case {
    const char* Name;
    const char* File;  // the Name saved to, inside Dir
    std::vector<std::pair<const char*, const char*>>
        Links;           // link, what it holds ("": the absolute path)
    const char* Target;  // the File that gets the text
  };
  const Case cases[] = {
      {"relative", "Tonaril.ini", {{"Tonaril.ini", "linked/real.ini"}}, "linked/real.ini"},
      {"absolute", "Tonaril.ini", {{"Tonaril.ini", ""}}, "linked/real.ini"},
      {"two links",
       "Tonaril.ini",
       {{"Tonaril.ini", "hop"}, {"hop", "linked/real.ini"}},
       "linked/real.ini"},
      // A relative link is read from the link's own directory, not from the current one.
      {"from another directory",
       "sub/Tonaril.ini",
       {{"sub/Tonaril.ini", "../linked/real.ini"}},
       "linked/real.ini"},
      {"to a file still to be made",
       "Tonaril.ini",
       {{"Tonaril.ini", "linked/new.ini"}},
       "linked/new.ini"},
  };
  const fs::path absolute = Dir / "linked/real.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const char* p : {"Tonaril.ini", "hop", "sub", "linked"}) fs::remove_all(Dir / p);
    fs::create_directory(Dir / "sub");
    fs::create_directory(Dir / "linked");
    Write(absolute, OldText);
    for (const auto& [link, holds] : c.Links)
      fs::create_symlink(*holds ? fs::path(holds) : absolute, Dir / link);
    const std::vector<std::string> before = Entries(Dir);
    const fs::path target = Dir / c.Target;

    ASSERT_TRUE(Save((Dir / c.File).string())) << Failure;
    for (const auto& [link, holds] : c.Links) {
      ASSERT_TRUE(fs::is_symlink(Dir / link)) << link;
      EXPECT_EQ(fs::read_symlink(Dir / link), *holds ? fs::path(holds) : absolute) << link;
    }
    EXPECT_TRUE(S_ISREG(Lstat(target).st_mode));
    EXPECT_EQ(Read(target), NewText);
    EXPECT_EQ(Entries(Dir), before);
    // Beside the target, nothing but the target (and the old file where it was another).
    std::vector<std::string> linked = {target.filename().string()};
    if (target != absolute) linked.push_back("real.ini");
    std::sort(linked.begin(), linked.end());
    EXPECT_EQ(Entries(Dir / "linked"), linked);
  }
}

TEST_F(FileReplacement, LinksThatNeverEndAreNotSavedThrough) {
  fs::create_symlink("Tonaril.ini", File);
  EXPECT_FALSE(Save(File));
  EXPECT_TRUE(fs::is_symlink(File));
  EXPECT_NE(Failure, "");
  fs::remove(File);
  fs::create_symlink("other", File);
  fs::create_symlink("Tonaril.ini", Dir / "other");
  EXPECT_FALSE(Save(File));
  EXPECT_EQ(fs::read_symlink(File), "other");
  EXPECT_EQ(fs::read_symlink(Dir / "other"), "Tonaril.ini");
  EXPECT_EQ(EntriesInDir(), 2u);
}

// The new file gets the old one's permissions; a new one gets what the umask leaves of rw-rw-rw-.
TEST_F(FileReplacement, SaveKeepsTheModeOfTheOldFile) {
  for (const mode_t mode : {0600, 0640, 0604, 0660, 0400}) {
    SCOPED_TRACE(mode);
    Write(File, OldText);
    ASSERT_EQ(::chmod(File.c_str(), mode), 0);
    ASSERT_TRUE(Save(File)) << Failure;
    EXPECT_EQ(Lstat(File).st_mode & 07777, mode);
  }
  for (const mode_t mask : {022, 027, 077}) {
    SCOPED_TRACE(mask);
    fs::remove(File);
    const mode_t saved = ::umask(mask);
    const bool ok = Save(File);
    ::umask(saved);
    ASSERT_TRUE(ok) << Failure;
    EXPECT_EQ(Lstat(File).st_mode & 07777, 0666 & ~mask);
  }
}

TEST_F(FileReplacement, SaveKeepsTheOwnerOfTheOldFileWherePermitted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  Write(File, OldText);
  ASSERT_EQ(::chown(File.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(File.c_str(), 0640), 0);
  ASSERT_TRUE(Save(File)) << Failure;
  const struct stat info = Lstat(File);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 4322u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Where no file can be made beside it, the old file is written in place, as long as it may be
// written at all; a file the user may not write is not replaced either.
TEST_F(FileReplacement, WithoutRoomBesideItTheFileIsSavedInPlace) {
  const bool root = ::geteuid() == 0;
  // Root's child becomes a user who may not write the directory; others take their own right away.
  ASSERT_EQ(::chmod(Dir.c_str(), root ? 0755 : 0555), 0);
  struct Restore {
    fs::path Dir;
    ~Restore() { ::chmod(Dir.c_str(), 0700); }
  } restore{Dir};
  Write(File, OldText);
  ASSERT_EQ(
      ::chown(File.c_str(), tonaril::test::UnprivilegedUid(), tonaril::test::UnprivilegedGid()), 0);
  ASSERT_EQ(::chmod(File.c_str(), 0640), 0);
  const ino_t inode = Lstat(File).st_ino;

  ChildResult save = SaveInChild(File, true);
  ASSERT_TRUE(save.Ended);
  EXPECT_EQ(save.Code, 0) << save.Text;
  EXPECT_EQ(Read(File), NewText);
  EXPECT_EQ(Lstat(File).st_ino, inode);
  EXPECT_EQ(Lstat(File).st_mode & 07777, 0640u);
  EXPECT_EQ(EntriesInDir(), 1u);

  Write(File, OldText);
  ASSERT_EQ(::chmod(File.c_str(), 0440), 0);
  save = SaveInChild(File, true);
  EXPECT_EQ(save.Code, 1);
  EXPECT_NE(save.Text.find(std::strerror(EACCES)), std::string::npos) << save.Text;
  EXPECT_EQ(Read(File), OldText);

  fs::remove(File);
  save = SaveInChild(File, true);
  EXPECT_EQ(save.Code, 1);
  EXPECT_EQ(EntriesInDir(), 0u);
}

// A file the user may not write is left as it is, though the directory would let it be replaced.
TEST_F(FileReplacement, AFileThatMayNotBeWrittenIsNotReplaced) {
  ASSERT_EQ(::chmod(Dir.c_str(), 0777), 0);
  Write(File, OldText);
  ASSERT_EQ(
      ::chown(File.c_str(), tonaril::test::UnprivilegedUid(), tonaril::test::UnprivilegedGid()), 0);
  ASSERT_EQ(::chmod(File.c_str(), 0444), 0);
  const ChildResult save = SaveInChild(File, true);
  ASSERT_EQ(::chmod(Dir.c_str(), 0700), 0);
  ASSERT_TRUE(save.Ended);
  EXPECT_EQ(save.Code, 1);
  EXPECT_NE(save.Text.find(std::strerror(EACCES)), std::string::npos) << save.Text;
  EXPECT_EQ(Read(File), OldText);
  EXPECT_EQ(EntriesInDir(), 1u);
}

// A FIFO, a device or a directory by the settings file's name is never read, written or waited for:
// it counts as a file that cannot be opened.
TEST_F(FileReplacement, OnlyARegularFileIsReadOrWritten) {
  struct Case {
    const char* Name;
    std::function<void()> Make;
    std::function<bool()> Unchanged;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(File.c_str(), 0600), 0); },
       [&] { return S_ISFIFO(Lstat(File).st_mode); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", File); },
       [&] { return fs::read_symlink(File) == "/dev/zero"; }},
      {"a link to /dev/null", [&] { fs::create_symlink("/dev/null", File); },
       [&] { return fs::read_symlink(File) == "/dev/null"; }},
      {"a link to a FIFO",
       [&] {
         ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0600), 0);
         fs::create_symlink("fifo", File);
       },
       [&] { return fs::read_symlink(File) == "fifo" && S_ISFIFO(Lstat(Dir / "fifo").st_mode); }},
      {"a directory", [&] { fs::create_directory(File); },
       [&] { return fs::is_directory(fs::symlink_status(File)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(File);
    fs::remove_all(Dir / "fifo");
    c.Make();
    const std::vector<std::string> before = Entries(Dir);
    const ChildResult load = LoadInChild(File);
    ASSERT_TRUE(load.Ended) << "the load did not end";
    EXPECT_EQ(load.Code, 0) << "it was opened for reading";
    const ChildResult save = SaveInChild(File);
    ASSERT_TRUE(save.Ended) << "the save did not end";
    EXPECT_EQ(save.Code, 1);
    EXPECT_NE(save.Text.find("not a regular file"), std::string::npos) << save.Text;
    EXPECT_TRUE(c.Unchanged());
    EXPECT_EQ(Entries(Dir), before);
  }
}

// Temporary files that a killed save left behind go at the next save; those of a save still under
// way in another process, and anything else, stay.
TEST_F(FileReplacement, SaveRemovesTheTemporaryFilesOfSavesThatDied) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string deadName = "Tonaril.ini.tmp." + std::to_string(dead) + ".";
  const std::string liveName = "Tonaril.ini.tmp." + std::to_string(::getppid()) + ".";
  Write(Dir / (deadName + "a1B2c3"), "half a fi");
  Write(Dir / (deadName + "Zz09xy"), "");
  Write(Dir / (liveName + "a1B2c3"), "under way");
  Write(Dir / "victim", "victim");
  fs::create_symlink("victim", Dir / (deadName + "link00"));
  Write(Dir / ("Other.ini.tmp." + std::to_string(dead) + ".a1B2c3"), "");
  Write(Dir / (deadName + "toolong7"), "");
  Write(Dir / ("Tonaril.ini.tmp." + std::to_string(dead)), "");
  std::vector<std::string> kept = Entries(Dir);
  kept.erase(std::find(kept.begin(), kept.end(), deadName + "a1B2c3"));
  kept.erase(std::find(kept.begin(), kept.end(), deadName + "Zz09xy"));
  kept.push_back("Tonaril.ini");
  std::sort(kept.begin(), kept.end());

  ASSERT_TRUE(Save(File)) << Failure;
  EXPECT_EQ(Entries(Dir), kept);
  EXPECT_EQ(Read(Dir / "victim"), "victim");
}

}  // namespace
