#pragma once
// The JACK back end's parts as its three threads share them: one client's life on one server (a
// Session) and what outlives it (the Link), between the program's thread, the supervisor that
// joins and watches the server (jack_supervisor), and libjack's process thread (jack_cycle).
#include <jack/jack.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "host/sound/cycle_sound/cycle_clock.h"
#include "host/sound/cycle_sound/cycle_sound.h"
#include "host/sound/midi_systems/midi_back_end.h"
#include "pc/message_ring.h"

namespace host::jack {

using namespace std::chrono_literals;

constexpr const char* ClientName = "Tonaril";
constexpr size_t OutRingBytes = 16 * 1024;
// The out ring's last messages (All Notes Off) get this long to go out at the end, and a cycle that
// may still render a sound taken away this long to end.
constexpr auto DrainBound = 100ms;

struct Link;

// One client's life on one server, begun and ended on the supervisor's thread. The process callback
// and JACK's notifications get it as their argument.
struct Session {
  Link* Shared = nullptr;
  jack_client_t* Client = nullptr;
  std::atomic<jack_port_t*> In{nullptr};
  std::atomic<jack_port_t*> Out{nullptr};
  std::atomic<jack_port_t*> Left{nullptr};
  std::atomic<jack_port_t*> Right{nullptr};
  std::atomic<bool> Gone{false};  // the server shut the client down
  // The process callback's: JACK's clock minus the steady clock, measured again every
  // ShiftCycles cycles (on Linux both are CLOCK_MONOTONIC unless the server was told otherwise, so
  // it hardly moves, and two clock reads a cycle are saved).
  int64_t ClockShift = 0;
  uint32_t CyclesSinceShift = UINT32_MAX;
};

// What the program's thread, the supervisor and the process callback share. The back end and the
// supervisor each hold it; when the back end leaves a server that does not answer, the supervisor
// keeps it, so a callback that comes late still finds it.
struct Link {
  Link() : Wakeup(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Link() {
    if (Wakeup >= 0) close(Wakeup);
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Any thread, JACK's notification and real-time threads included: never blocks.
  void Wake() {
    const int saved = errno;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(Wakeup, &one, sizeof one);
    errno = saved;
  }

  // Sleeps until a Wake or the time-out; the supervisor's only wait.
  void Sleep(int millis) {
    pollfd fd{Wakeup, POLLIN, 0};
    if (poll(&fd, 1, millis) > 0) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = read(Wakeup, &count, sizeof count);
    }
  }

  // Set once by OpenPorts before any port exists; read by the process callback.
  MidiReceiver Receiver;
  pc::MessageRing Out{OutRingBytes};  // the program's thread to the process callback
  CycleClock Clock;
  std::atomic<CycleSound*> Sound{nullptr};
  std::atomic<bool> InCycle{false};   // the process callback is running
  // The supervisor is in a call to the sound or to the ports' listener (which may open an audio
  // driver, or wake the MIDI host): the back end's end waits for it before they may go.
  std::atomic<bool> InOwnersCall{false};
  std::atomic<bool> Detached{false};  // the back end is gone: callbacks do nothing
  std::atomic<bool> Alive{false};
  std::atomic<bool> Answered{false};  // a session has once been joined
  std::atomic<bool> Stop{false};
  std::atomic<bool> PortsMoved{false};
  std::atomic<bool> SoundNews{false};  // the sound changed: tell it whether the carrier runs
  std::atomic<uint32_t> Rate{0};
  int Wakeup;

  // The rest is shared by the program's thread and the supervisor, never the real-time thread.
  // Lock is held across JACK calls, which a server that does not answer can hold up; the status
  // line's names have a lock of their own, never held across one.
  std::mutex Lock;
  std::condition_variable Settled;
  Session* Current = nullptr;
  bool WantPorts = false;
  mutable std::mutex NamesLock;
  std::string InputName;          // under NamesLock
  std::string OutputName;         // under NamesLock
  std::function<void()> Changed;  // under NamesLock
  bool FirstTried = false;        // the first attempt to join has ended
  bool CallerGaveUp = false;      // ... after the opener stopped waiting for it
  // The first attempt found no server, and the supervisor ends: what the opener decides by, as a
  // session it found may already have ended again when the opener looks.
  bool NoServer = false;
  // The supervisor has ended. Atomic, so that the back end's end waits for it without the lock,
  // which a watcher held up in libjack by a server that does not answer may hold.
  std::atomic<bool> Finished{false};
};

// With link.Lock held. The client's MIDI ports, and the sound's audio outputs.
bool RegisterMidiPorts(Link& link, Session& session);
void RegisterAudioPorts(Session& session);

}  // namespace host::jack
