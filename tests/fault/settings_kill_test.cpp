// Killing the program at any moment of a settings save leaves the old file or the new one, whole:
// a child process saves alternating records in a loop and is killed with SIGKILL at random moments.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "settings_save_loop.h"
#include "support/sample_settings.h"

namespace {

namespace fs = std::filesystem;

// The two records the helper writes, as the file holds them.
const std::string FirstFile = tonaril::test::SampleSettings{}.FileText();
const std::string SecondFile =
    tonaril::test::SampleSettings{14, 4, 750, 6, 10, 73, 90, 12}.FileText();

constexpr int Kills = 1000;
constexpr int MaxDelayMicros = 4000;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> OtherEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename() != "Tonaril.ini") names.push_back(entry.path().filename().string());
  }
  return names;
}

class SettingsKill : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "settings-kill-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Starts the saving child in Dir, lets it run until it is about to loop and then delayMicros
  // more, and kills it. False when it ended by itself.
  ::testing::AssertionResult RunAndKill(int delayMicros) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return ::testing::AssertionFailure() << "pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return ::testing::AssertionFailure() << "fork";
    if (pid == 0) {
      if (::chdir(Dir.c_str()) != 0) ::_exit(126);
      tonaril::test::SaveSettingsInALoop(pipeFds[1]);
    }
    ::close(pipeFds[1]);
    char ready = 0;
    const bool started = ::read(pipeFds[0], &ready, 1) == 1;
    ::close(pipeFds[0]);
    if (started) std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!started)
      return ::testing::AssertionFailure() << "the child did not start, status " << status;
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      return ::testing::AssertionFailure() << "the child ended by itself, status " << status;
    }
    return ::testing::AssertionSuccess();
  }

  fs::path Dir;
};

TEST_F(SettingsKill, EveryKillLeavesTheOldOrTheNewFileWholeAndAtMostOneTemporary) {
  std::random_device seedSource;
  const unsigned seed = seedSource();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(0, MaxDelayMicros);
  const fs::path file = Dir / "Tonaril.ini";

  bool existed = false;
  bool sawFirst = false;
  bool sawSecond = false;
  for (int kill = 0; kill < Kills; ++kill) {
    const int delayMicros = delay(random);
    ASSERT_TRUE(RunAndKill(delayMicros)) << "kill " << kill;
    SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delayMicros) + " us");
    if (fs::exists(file)) {
      existed = true;
      const std::string bytes = Read(file);
      ASSERT_TRUE(bytes == FirstFile || bytes == SecondFile) << "the file holds:\n" << bytes;
      (bytes == FirstFile ? sawFirst : sawSecond) = true;
    } else {
      ASSERT_FALSE(existed) << "the file is gone";
    }
    const std::vector<std::string> others = OtherEntries(Dir);
    ASSERT_LE(others.size(), 1u) << "left behind: " << ::testing::PrintToString(others);
  }
  // Both records reached the file, so kills fell between saves that replaced it.
  EXPECT_TRUE(sawFirst);
  EXPECT_TRUE(sawSecond);
}

}  // namespace
