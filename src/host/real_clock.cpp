#include "host/real_clock.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace host {

RealClock::RealClock() : EventFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  // The kernel may otherwise let a timed sleep run up to 50 µs long, on top of scheduling; a played
  // note should end when it is due. Applies to the thread that owns the clock: the program's.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

RealClock::~RealClock() {
  if (EventFd >= 0) close(EventFd);
}

uint64_t RealClock::NowMicros() const {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

bool RealClock::SleepUntil(uint64_t deadlineMicros, int watchFd, bool precise) {
  if (precise) {
    if (deadlineMicros > NowMicros() + PreciseSpinMicros) {
      return SleepUntil(deadlineMicros - PreciseSpinMicros, watchFd, false);
    }
    // A plain spin: yielding would hand the rest of the stretch to whatever else is runnable.
    while (NowMicros() < deadlineMicros) {
    }
    return false;
  }
  const uint64_t now = NowMicros();
  const uint64_t wait = deadlineMicros > now ? deadlineMicros - now : 0;
  pollfd fds[2] = {{EventFd, POLLIN, 0}, {watchFd, POLLIN, 0}};
  const nfds_t count = watchFd >= 0 ? 2 : 1;
  timespec timeout{static_cast<time_t>(wait / 1'000'000),
                   static_cast<long>(wait % 1'000'000) * 1000};
  const int ready = ppoll(fds, count, &timeout, nullptr);
  if (ready <= 0) return false;  // time-out, or a signal, which is as good as a wake
  if (fds[0].revents & POLLIN) {
    uint64_t drained;
    [[maybe_unused]] ssize_t n = read(EventFd, &drained, sizeof drained);
  }
  return count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void RealClock::Wake() {
  const uint64_t one = 1;
  const int saved = errno;
  [[maybe_unused]] ssize_t n = write(EventFd, &one, sizeof one);
  errno = saved;
}

}  // namespace host
