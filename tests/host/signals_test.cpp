// The host's signals reach its watcher thread alone: every thread started after they are installed
// blocks them, and one that unblocked a signal for itself passes it on.
#include "host/signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "host/real_clock.h"

namespace {

constexpr uint64_t BoundMicros = 10'000'000;

// Waits, bounded, for the watcher to have taken a resize signal; false when it never came.
bool ResizeTaken(host::RealClock& clock) {
  const uint64_t end = clock.NowMicros() + BoundMicros;
  while (clock.NowMicros() < end) {
    if (host::TakeResizeSignal()) return true;
    clock.SleepUntil(end);  // the watcher's Wake ends it
  }
  return host::TakeResizeSignal();
}

class Signals : public testing::Test {
 protected:
  void SetUp() override {
    host::InstallSignalHandlers(Clock);
    host::TakeResizeSignal();
  }
  void TearDown() override { host::ForgetSignalClock(); }
  host::RealClock Clock;
};

TEST_F(Signals, ThreadsStartedAfterwardsBlockThemAll) {
  sigset_t seen;
  std::thread([&seen] { pthread_sigmask(SIG_BLOCK, nullptr, &seen); }).join();
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGCONT, SIGTSTP})
    EXPECT_EQ(sigismember(&seen, s), 1) << strsignal(s);
  EXPECT_EQ(sigismember(&seen, SIGSEGV), 0);
}

TEST_F(Signals, OneSentToTheProcessReachesTheWatcher) {
  ASSERT_EQ(kill(getpid(), SIGWINCH), 0);
  EXPECT_TRUE(ResizeTaken(Clock));
  EXPECT_FALSE(host::TakeResizeSignal()) << "taken once";
}

TEST_F(Signals, OneAThreadUnblockedForItselfIsPassedOn) {
  std::thread([] {
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    pthread_sigmask(SIG_UNBLOCK, &resize, nullptr);
    pthread_kill(pthread_self(), SIGWINCH);
  }).join();
  EXPECT_TRUE(ResizeTaken(Clock));
}

}  // namespace
