// The settings' place: what --settings refuses to take for a settings file, and the link folders of
// runs killed before their end, removed by the next run while those of runs still going stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/records/places/settings_place.h"
#include "support/file_faults.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::ScratchDirectory;

TEST(SettingsFileRefusal, AHistoryALargeFileOrNulBytesButNotAMissingOrEmptyFile) {
  struct Case {
    const char* Name;
    std::string Bytes;  // "" with Make false: no file at all
    bool Make;
    const char* Refusal;
  };
  const std::string history = std::string("SQLite format 3\0", 16) + std::string(8176, '\0');
  const Case cases[] = {
      {"missing", "", false, ""},
      {"empty", "", true, ""},
      {"settings", "3\r\n3\r\n100\r\n0\r\n1\r\n1\r\n2\r\n3\r\n", true, ""},
      {"a settings file's largest", std::string(4096, '1'), true, ""},
      {"a history", history, true, "is an SQLite database, not a settings file"},
      {"a history's first page", history.substr(0, 100), true,
       "is an SQLite database, not a settings file"},
      {"over 4 KiB", std::string(4097, '1'), true, "is over 4 KiB, larger than any settings file"},
      {"a NUL byte", std::string("3\r\n\0\r\n", 6), true,
       "holds a NUL byte, which no settings file does"},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    const std::string file = (dir.Path() / "mine.ini").string();
    if (c.Make) dir.Write("mine.ini", c.Bytes);
    EXPECT_EQ(host::SettingsFileRefusal(file), c.Refusal) << c.Name;
    EXPECT_EQ(dir.Read("mine.ini"), c.Bytes) << c.Name;
  }
}

// What is not a regular file counts as no settings file: it is not refused, and a FIFO is not
// waited on (the look runs in a child, which a hang would keep).
TEST(SettingsFileRefusal, AFifoIsNotWaitedOn) {
  ScratchDirectory dir;
  const std::string file = (dir.Path() / "mine.ini").string();
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  const tonaril::test::ChildResult child = tonaril::test::InChild([&](std::string& out) {
    out = host::SettingsFileRefusal(file);
    return 0;
  });
  ASSERT_TRUE(child.Ended) << "it waited on the FIFO";
  EXPECT_EQ(child.Text, "");
}

// Link folders in a runtime folder of the test's own, each made by a run in a child process of its
// own, as the program makes them.
class LinkFolders : public testing::Test {
 protected:
  void SetUp() override {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    Saved = runtime ? runtime : "";
    HadRuntime = runtime != nullptr;
    fs::create_directory(Dir.Path() / "run");
    setenv("XDG_RUNTIME_DIR", (Dir.Path() / "run").c_str(), 1);
    Dir.Write("mine.ini", "3\r\n");
  }
  void TearDown() override {
    for (const pid_t pid : Children) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);  // at once for a lock's holder, which is no child of this one
    }
    if (HadRuntime) {
      setenv("XDG_RUNTIME_DIR", Saved.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

  host::SettingsPlace Named() const {
    return host::FindSettingsPlace((Dir.Path() / "mine.ini").string(), Dir.Path().string());
  }

  // The folders in the runtime folder.
  std::vector<std::string> Folders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir.Path() / "run"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // A run that makes its link folder, then is killed (it ends without a word: no destructor
  // runs). With keepLock, a process of its own that it started first goes on holding the
  // folder's lock, as a run in another process namespace, whose process id means nothing here.
  void KilledRun(bool keepLock) {
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t run = ::fork();
    if (run == 0) {
      ::close(told[0]);
      new host::SettingsFolder(Named());  // never deleted: the folder stays, as after a kill
      pid_t holder = 0;
      if (keepLock && (holder = ::fork()) == 0) {
        ::alarm(120);  // should the test itself die first
        ::pause();
        ::_exit(0);
      }
      ::_exit(::write(told[1], &holder, sizeof holder) == sizeof holder ? 0 : 1);
    }
    ::close(told[1]);
    int status = 0;
    ::waitpid(run, &status, 0);
    pid_t holder = 0;
    ASSERT_EQ(::read(told[0], &holder, sizeof holder), static_cast<ssize_t>(sizeof holder));
    ::close(told[0]);
    ASSERT_EQ(status, 0);
    if (holder > 0) Children.push_back(holder);  // not this process's child: killed, not waited
  }

  // A run that makes its link folder and goes on (until the test ends).
  void RunningRun() {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t run = ::fork();
    if (run == 0) {
      ::close(ready[0]);
      host::SettingsFolder folder(Named());
      const char done = folder.Trouble().empty() ? 'y' : 'n';
      if (::write(ready[1], &done, 1) != 1) ::_exit(1);
      ::alarm(120);  // should the test itself die first
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    Children.push_back(run);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(done, 'y');
  }

  ScratchDirectory Dir;
  std::string Saved;
  bool HadRuntime = false;
  std::vector<pid_t> Children;
};

TEST_F(LinkFolders, AKilledRunsFolderGoesAtTheNextStart) {
  KilledRun(false);
  ASSERT_EQ(Folders().size(), 1u);
  EXPECT_EQ(Folders()[0].rfind("tonaril-settings-", 0), 0u) << Folders()[0];
  Dir.Write("Tonaril.ini", "3\r\n");  // the next run is one on a folder's own file
  {
    const fs::path start = fs::current_path();
    host::SettingsFolder next(host::FindSettingsPlace("", Dir.Path().string()));
    EXPECT_EQ(next.Place().Where, host::SettingsPlace::Kind::StartFolder);
    EXPECT_EQ(Folders().size(), 1u) << "not before the first screen";
    host::RemoveDeadLinkFolders();
    fs::current_path(start);
    EXPECT_EQ(Folders(), std::vector<std::string>{});
  }
  EXPECT_EQ(Dir.Read("mine.ini"), "3\r\n") << "the file the link named";
}

TEST_F(LinkFolders, ThoseOfRunsStillGoingStay) {
  RunningRun();
  KilledRun(true);
  ASSERT_EQ(Folders().size(), 2u);
  const fs::path start = fs::current_path();
  {
    host::SettingsFolder next(Named());
    host::RemoveDeadLinkFolders();
    EXPECT_EQ(Folders().size(), 3u) << "the two others' and this one's";
  }
  fs::current_path(start);
  EXPECT_EQ(Folders().size(), 2u);
  for (const std::string& name : Folders())
    EXPECT_TRUE(fs::is_symlink(Dir.Path() / "run" / name / "Tonaril.ini")) << name;
}

}  // namespace
