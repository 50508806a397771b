// What is written on stderr straight while the screen is up is kept with the libraries' messages,
// and stderr is its own again after.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/sound/library_messages/quiet_libraries.h"
#include "host/sound/library_messages/stderr_pipe.h"
#include "support/scratch_directory.h"

namespace host {
namespace {

using Lines = std::vector<std::string>;

// What is written on stderr straight (file descriptor 2) while it is kept; stderr itself here is a
// file, so that the test can see what got through.
class StderrKeptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TakeLibraryMessages();  // whatever an earlier test left
    std::fflush(stderr);
    Original = dup(STDERR_FILENO);
    std::FILE* file = std::fopen((Scratch.Path() / "stderr").c_str(), "w");
    dup2(fileno(file), STDERR_FILENO);
    std::fclose(file);
  }
  void TearDown() override {
    std::fflush(stderr);
    dup2(Original, STDERR_FILENO);
    close(Original);
  }
  std::string Written() const { return Scratch.Read("stderr"); }
  void Say(const std::string& text) const {
    ASSERT_EQ(write(STDERR_FILENO, text.data(), text.size()), ssize_t(text.size()));
  }

  tonaril::test::ScratchDirectory Scratch;
  int Original = -1;
};

TEST_F(StderrKeptTest, LinesAreKeptUntilStopThenStderrIsItsOwnAgain) {
  StderrKept kept;
  Say("** (process:8353): CRITICAL **: 08:19:10.431: ipatch_container_init_iter: assertion "
      "failed\n");
  Say("** (process:8354): CRITICAL **: 08:19:11.002: ipatch_container_init_iter: assertion "
      "failed\n");
  Say("half a line, ");
  Say("and its end\nno end at all");
  kept.Stop();
  Say("after\n");
  EXPECT_EQ(Written(), "after\n");
  EXPECT_EQ(TakeLibraryMessages(),
            (Lines{"** CRITICAL **: ipatch_container_init_iter: assertion failed (2 times)",
                   "half a line, and its end", "no end at all"}));
}

// A process started meanwhile (an audio server a client library spawns) keeps stderr's pipe open
// for as long as it lives; Stop must not wait for it.
TEST_F(StderrKeptTest, StopDoesNotWaitForAProcessThatHoldsThePipe) {
  StderrKept kept;
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  Say("before the stop\n");
  kept.Stop();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(TakeLibraryMessages(), Lines{"before the stop"});
}

}  // namespace
}  // namespace host
