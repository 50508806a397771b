// The real-time path never locks or allocates: MIDI IN from the receiver into the card's inlet, and
// on a JACK server of the test's own, Tonaril's whole process callback (MIDI IN, MIDI OUT at its
// offsets, the built-in synthesizer carried) over many cycles. While the synthesizer sounds, the
// cycle still takes no lock; the one allocation left is FluidSynth's own: Debian builds it with
// OpenMP, and libgomp makes and frees a team for each of its render calls even with one thread
// (from glibc's per-thread cache, without a lock or a system call).
//
// This program counts, per thread, every malloc, calloc, realloc, free, pthread_mutex_lock and
// fopen (the hooks below replace the C library's for the whole program); std::mutex and new go
// through them. A sanitizer that replaces the allocator and intercepts the locks leaves nothing for
// them to count: there the hooks are not built and the tests skip themselves.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <malloc.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/sound/midi_systems/os/jack_back_end.h"
#include "host/sound/midi_systems/midi_host.h"
#include "host/sound/synth/synth.h"
#include "support/host/test_jack_server.h"
#include "pc/services/cpu.h"
#include "pc/services/io.h"
#include "support/scripted_pc.h"

namespace {

// Initial-exec thread locals: reading them allocates nothing, even in a thread's first call.
__thread uint64_t ThreadAllocations = 0;
__thread uint64_t ThreadMutexLocks = 0;
__thread uint64_t ThreadFileOpens = 0;

}  // namespace

#ifdef TONARIL_SANITIZER_REPLACES_ALLOCATOR
constexpr bool Counted = false;
#else
constexpr bool Counted = true;

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
  ++ThreadAllocations;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  ++ThreadAllocations;
  return __libc_calloc(count, size);
}
void* realloc(void* old, size_t size) {
  ++ThreadAllocations;
  return __libc_realloc(old, size);
}
void* memalign(size_t alignment, size_t size) {
  ++ThreadAllocations;
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  ++ThreadAllocations;
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  ++ThreadAllocations;
  *out = __libc_memalign(alignment, size);
  return *out ? 0 : ENOMEM;
}
void free(void* memory) {
  // giving memory back is as much the allocator's work as taking it
  if (memory) ++ThreadAllocations;
  __libc_free(memory);
}
FILE* fopen(const char* path, const char* mode) {
  ++ThreadFileOpens;
  using Open = FILE* (*)(const char*, const char*);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "fopen"));
  return real(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
  ++ThreadFileOpens;
  using Open = FILE* (*)(const char*, const char*);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "fopen64"));
  return real(path, mode);
}
int pthread_mutex_lock(pthread_mutex_t* mutex) {
  ++ThreadMutexLocks;
  using Lock = int (*)(pthread_mutex_t*);
  static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  return real(mutex);
}
}
#endif

namespace {

using tonaril::test::ScriptedPc;

struct Counts {
  uint64_t Allocations;
  uint64_t Locks;
  uint64_t FileOpens;
};
Counts Here() { return {ThreadAllocations, ThreadMutexLocks, ThreadFileOpens}; }

// A MIDI system that only keeps the receivers the host gives it, so that the test calls them as a
// MIDI system's thread would, with nothing of the test double's own in between.
struct Receivers : host::MidiBackEnd {
  std::string ApiName() const override { return "receivers"; }
  bool OpenPorts(const std::string&, host::MidiReceiver receiver) override {
    Port = std::move(receiver);
    return true;
  }
  std::string InputPortName() const override { return "in"; }
  std::string OutputPortName() const override { return "out"; }
  std::vector<std::string> HardwareInputs() override { return {"keys"}; }
  bool ConnectInput(const std::string&, host::MidiReceiver receiver) override {
    Input = std::move(receiver);
    return true;
  }
  void Send(const uint8_t*, size_t) override {}
  host::MidiReceiver Port, Input;
};

TEST(RealTimePath, ReceiverIntoTheCardNeitherLocksNorAllocates) {
  if (!Counted) GTEST_SKIP() << "the sanitizer replaces the allocator and the locks";
  ScriptedPc pc;
  auto system = std::make_unique<Receivers>();
  Receivers* receivers = system.get();
  int wakes = 0;
  host::MidiHost midi(pc.Machine(), std::move(system), [&] { ++wakes; });
  midi.Start();
  ASSERT_TRUE(receivers->Port && receivers->Input);
  wakes = 0;
  const uint8_t note[] = {0x90, 0x3C, 0x40}, clock[] = {0xF8};
  const Counts before = Here();
  for (int i = 0; i < 1000; ++i) {
    receivers->Port(note, sizeof note);
    receivers->Port(clock, sizeof clock);
    receivers->Input(note, sizeof note);
  }
  const Counts after = Here();
  EXPECT_EQ(after.Allocations - before.Allocations, 0u);
  EXPECT_EQ(after.Locks - before.Locks, 0u);
  EXPECT_EQ(wakes, 2000);  // the clocks are filtered out before the inlet

  // The check itself works: a lock and an allocation on this thread are seen.
  std::mutex mutex;
  const Counts probeBefore = Here();
  { std::lock_guard guard(mutex); }
  auto* box = new int(3);
  delete box;
  const Counts probeAfter = Here();
  EXPECT_EQ(probeAfter.Locks - probeBefore.Locks, 1u);
  EXPECT_EQ(probeAfter.Allocations - probeBefore.Allocations, 2u);
}

// A second client of the test's: plays a note-on or note-off into Tonaril's midi_in every cycle.
struct Player {
  jack_client_t* Client = nullptr;
  jack_port_t* Port = nullptr;
  uint32_t Cycles = 0;
  static int Process(jack_nframes_t frames, void* self) {
    auto& player = *static_cast<Player*>(self);
    void* buffer = jack_port_get_buffer(player.Port, frames);
    jack_midi_clear_buffer(buffer);
    const uint8_t note[3] = {static_cast<uint8_t>(player.Cycles % 2 ? 0x80 : 0x90), 0x40, 0x40};
    jack_midi_event_write(buffer, frames / 2, note, sizeof note);
    ++player.Cycles;
    return 0;
  }
};

TEST(RealTimePath, JackProcessThreadNeitherLocksNorAllocates) {
  if (!Counted) GTEST_SKIP() << "the sanitizer replaces the allocator and the locks";
  // The player's message a cycle, counted until there are enough: short cycles for a short test (a
  // cycle missed on a busy machine only delays the count).
  tonaril::test::TestJackServer server(128);
  ASSERT_TRUE(server.Running());
  ScriptedPc pc;
  auto [backEnd, carrier] = host::OpenJackMidi();
  ASSERT_TRUE(backEnd);
  ASSERT_TRUE(backEnd->Alive());
  host::MidiBackEnd* jack = backEnd.get();
  // The built-in synthesizer renders in the same callback.
  auto synth = std::make_unique<host::Synth>(
      host::SynthSetup{{host::FindSoundFont()}, false, "", nullptr, carrier});
  ASSERT_TRUE(synth->WaitUntilLoaded());

  // The host's own receiver feeds the card's inlet and then wakes the program's thread: the wake
  // notes the process thread's counts at each message, in slots made beforehand.
  constexpr size_t Slots = 400;
  std::array<Counts, Slots> seen{};
  std::atomic<size_t> taken{0};
  auto midi = std::make_unique<host::MidiHost>(pc.Machine(), std::move(backEnd), [&] {
    const size_t at = taken.load(std::memory_order_relaxed);
    if (at >= Slots) return;
    seen[at] = Here();
    taken.store(at + 1, std::memory_order_release);
  });
  midi->Start();
  taken = 0;  // the start's own wake came from this thread

  Player player;
  player.Client = jack_client_open("player", JackNoStartServer, nullptr);
  ASSERT_TRUE(player.Client);
  player.Port =
      jack_port_register(player.Client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(player.Client, &Player::Process, &player);
  ASSERT_EQ(jack_activate(player.Client), 0);
  ASSERT_EQ(jack_connect(player.Client, "player:out", jack->InputPortName().c_str()), 0);

  // Meanwhile the program's side sends notes out, so that MIDI OUT is written at its offsets in
  // every cycle; the synthesizer is carried and silent.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto sendNotes = [&](size_t until, bool toSynth) {
    for (uint8_t n = 0; taken.load(std::memory_order_acquire) < until &&
                        std::chrono::steady_clock::now() < deadline;
         ++n) {
      const uint8_t on[3] = {0x91, static_cast<uint8_t>(48 + n % 24), 0x50},
                    off[3] = {0x91, on[1], 0x00};
      jack->Send(on, 3);
      // Now and then another patch, whose samples the program change brings in off this thread.
      constexpr uint8_t Patches[] = {73, 40, 0, 24};
      if (toSynth && n % 8 == 0) synth->Play({0xC1, Patches[n / 8 % 4]});
      if (toSynth) synth->Play({on[0], on[1], on[2]});
      std::this_thread::sleep_for(std::chrono::milliseconds(7));
      jack->Send(off, 3);
      if (toSynth) synth->Play({off[0], off[1], off[2]});
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  };
  sendNotes(Slots / 2, false);
  // Then the synthesizer plays as well: voices start, sound and end in the cycle, and program
  // changes reach it.
  sendNotes(Slots, true);
  jack_deactivate(player.Client);
  jack_client_close(player.Client);
  ASSERT_EQ(taken.load(), Slots) << "the process callback did not run often enough";
  EXPECT_GT(synth->RenderedFrames(), 0u);
  // From the tenth message on (the first cycles may set up what libjack makes lazily).
  EXPECT_EQ(seen[Slots / 2 - 1].Allocations - seen[10].Allocations, 0u) << "silent synthesizer";
  EXPECT_EQ(seen[Slots / 2 - 1].Locks - seen[10].Locks, 0u) << "silent synthesizer";
  EXPECT_EQ(seen[Slots - 1].Locks - seen[Slots / 2].Locks, 0u) << "sounding synthesizer";
  // A program change reads its preset's samples on the program's side, never in the cycle.
  EXPECT_EQ(seen[Slots - 1].FileOpens - seen[Slots / 2].FileOpens, 0u) << "sounding synthesizer";
  midi.reset();  // the back end before the synthesizer it carries
  synth.reset();
}

}  // namespace
