// The JACK back end on a server of the test's own: MIDI OUT keeps the spacing its messages were
// handed over with to the frame, a port registered later is announced, and a server that does not
// answer (stopped) holds neither the opening nor the closing beyond their bounds.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "host/sound/cycle_sound/cycle_sound.h"
#include "host/sound/midi_systems/os/jack_back_end.h"
#include "support/host/test_jack_server.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

template <typename Predicate>
bool WaitFor(Predicate predicate, std::chrono::milliseconds bound) {
  const auto deadline = SteadyClock::now() + bound;
  while (!predicate()) {
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A client of the test's that notes the frame time of every MIDI event reaching its input port, by
// the event's second byte (the test numbers its messages there).
struct Recorder {
  static constexpr size_t Slots = 128;
  static constexpr jack_nframes_t Missing = 0xFFFFFFFF;
  jack_client_t* Client = nullptr;
  jack_port_t* Port = nullptr;
  // Written by the recorder's cycle, read by the test once it has waited (and maybe gave up).
  std::array<std::atomic<jack_nframes_t>, Slots> Frames;
  std::atomic<size_t> Count{0};
  std::atomic<uint32_t> Cycles{0};

  Recorder() {
    for (auto& frame : Frames) frame.store(Missing, std::memory_order_relaxed);
  }

  bool Open() {
    Client = jack_client_open("recorder", JackNoStartServer, nullptr);
    if (!Client) return false;
    Port = jack_port_register(Client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(Client, &Recorder::RecordCycle, this);
    return Port && jack_activate(Client) == 0;
  }
  ~Recorder() {
    if (Client) jack_client_close(Client);
  }
  static int RecordCycle(jack_nframes_t nframes, void* self) {
    auto& recorder = *static_cast<Recorder*>(self);
    recorder.Cycles.fetch_add(1, std::memory_order_relaxed);
    void* buffer = jack_port_get_buffer(recorder.Port, nframes);
    const jack_nframes_t start = jack_last_frame_time(recorder.Client);
    for (uint32_t i = 0; i < jack_midi_get_event_count(buffer); ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) == 0 && event.size == 3 &&
          event.buffer[1] < Slots) {
        recorder.Frames[event.buffer[1]].store(start + event.time, std::memory_order_relaxed);
        recorder.Count.fetch_add(1, std::memory_order_release);
      }
    }
    return 0;
  }
};

// One run of the spacing check: "" when it holds, else what did not.
std::string SpacingFails(host::MidiBackEnd& backEnd, jack_nframes_t period, unsigned seed) {
  Recorder recorder;
  if (!recorder.Open()) return "the recorder did not open; ";
  if (jack_connect(recorder.Client, backEnd.OutputPortName().c_str(), "recorder:in") != 0)
    return "the recorder was not connected; ";

  // Messages handed over at irregular moments, as the program's thread does, each numbered; the
  // test notes the frame time of each hand-over on its own client's clock.
  constexpr size_t Messages = 60;
  std::vector<jack_nframes_t> handedOver;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause(1, 23);
  for (size_t i = 0; i < Messages; ++i) {
    const uint8_t note[3] = {0x91, static_cast<uint8_t>(i), static_cast<uint8_t>(i % 2 ? 0 : 80)};
    handedOver.push_back(jack_frame_time(recorder.Client));
    backEnd.Send(note, sizeof note);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
  }
  // A client without real-time scheduling on a busy machine misses a cycle now and then, and with
  // it what that cycle carried: nearly all must arrive, and the intervals are those between
  // neighbours that both did. Ten of the recorder's cycles after the last hand-over, what is still
  // missing has been lost (the recorder runs after the back end's cycle, which writes all it has).
  const uint32_t cyclesBefore = recorder.Cycles.load();
  WaitFor(
      [&] {
        return recorder.Count.load() >= Messages || recorder.Cycles.load() - cyclesBefore >= 10;
      },
      3s);
  std::string fails;
  if (recorder.Count.load() < Messages * 9 / 10)
    fails +=
        std::to_string(recorder.Count.load()) + " of " + std::to_string(Messages) + " arrived; ";

  // Every interval as long as it was handed over with. The two clocks are read a few microseconds
  // apart, so a frame or two either way; written at the start of each cycle instead, the intervals
  // would be off by up to a period.
  std::vector<int64_t> errors;
  for (size_t i = 1; i < Messages; ++i) {
    if (recorder.Frames[i] == Recorder::Missing || recorder.Frames[i - 1] == Recorder::Missing)
      continue;
    const int64_t sent = static_cast<int32_t>(handedOver[i] - handedOver[i - 1]);
    const int64_t written = static_cast<int32_t>(recorder.Frames[i] - recorder.Frames[i - 1]);
    errors.push_back(std::abs(written - sent));
  }
  if (errors.size() < Messages / 2) return fails + "too few intervals; ";
  std::sort(errors.begin(), errors.end());
  if (errors[errors.size() / 2] > 2)
    fails += "median error " + std::to_string(errors[errors.size() / 2]) + " frames; ";
  if (errors[errors.size() * 9 / 10] > 8)
    fails +=
        "90th percentile error " + std::to_string(errors[errors.size() * 9 / 10]) + " frames; ";
  // One period of latency: each message comes out in the cycle after the one it was handed over in.
  for (size_t i = 0; i < Messages; ++i) {
    if (recorder.Frames[i] == Recorder::Missing) continue;
    const int64_t late = static_cast<int32_t>(recorder.Frames[i] - handedOver[i]);
    if (late < int64_t{period} - 8 || late > 3 * int64_t{period})
      fails += "message " + std::to_string(i) + " " + std::to_string(late) + " frames late; ";
  }
  return fails;
}

TEST(JackBackEnd, MidiOutKeepsTheSpacingItWasHandedOverWithToTheFrame) {
  constexpr jack_nframes_t Period = 256;
  tonaril::test::TestJackServer server(Period);
  ASSERT_TRUE(server.Running());
  auto backEnd = host::OpenJackMidi().BackEnd;
  ASSERT_TRUE(backEnd);
  ASSERT_TRUE(backEnd->OpenPorts("Tonaril", [](const uint8_t*, size_t) {}));
  // Messages written at the start of their cycle miss in every run; a machine busy with other tests
  // delays a cycle now and then, and spoils a run rarely: of up to three runs, one must hold.
  std::string fails;
  for (unsigned run = 0; run < 3; ++run) {
    const std::string why = SpacingFails(*backEnd, Period, 7 + run);
    if (why.empty()) return;
    fails += "run " + std::to_string(run + 1) + ": " + why + "\n";
  }
  FAIL() << fails;
}

TEST(JackBackEnd, PortRegisteredLaterIsAnnouncedAndListedAsHardware) {
  tonaril::test::TestJackServer server(256);
  ASSERT_TRUE(server.Running());
  auto backEnd = host::OpenJackMidi().BackEnd;
  ASSERT_TRUE(backEnd);
  ASSERT_TRUE(backEnd->OpenPorts("Tonaril", [](const uint8_t*, size_t) {}));
  std::atomic<int> announced{0};
  backEnd->SetPortsChanged([&] { ++announced; });
  EXPECT_TRUE(backEnd->HardwareInputs().empty());

  jack_client_t* keyboard = jack_client_open("keys", JackNoStartServer, nullptr);
  ASSERT_TRUE(keyboard);
  ASSERT_TRUE(jack_port_register(keyboard, "capture", JACK_DEFAULT_MIDI_TYPE,
                                 JackPortIsOutput | JackPortIsPhysical, 0));
  jack_activate(keyboard);
  EXPECT_TRUE(WaitFor([&] { return announced.load() > 0; }, 5s));
  EXPECT_EQ(backEnd->HardwareInputs(), std::vector<std::string>{"keys:capture"});
  EXPECT_TRUE(backEnd->ConnectInput("keys:capture", nullptr));
  const char** connected =
      jack_port_get_all_connections(keyboard, jack_port_by_name(keyboard, "keys:capture"));
  ASSERT_TRUE(connected);
  EXPECT_STREQ(connected[0], "Tonaril:midi_in");
  jack_free(connected);

  const int before = announced.load();
  jack_client_close(keyboard);  // unplugged
  EXPECT_TRUE(WaitFor([&] { return announced.load() > before; }, 5s));
  EXPECT_TRUE(backEnd->HardwareInputs().empty());
}

TEST(JackBackEnd, StoppedServerHoldsNeitherTheOpeningNorTheClosing) {
  tonaril::test::TestJackServer server(256);
  ASSERT_TRUE(server.Running());
  ASSERT_EQ(kill(server.Pid, SIGSTOP), 0);

  // Opening gives up after about two seconds with a back end that is not alive ...
  auto started = SteadyClock::now();
  auto backEnd = host::OpenJackMidi().BackEnd;
  const auto opening = SteadyClock::now() - started;
  ASSERT_TRUE(backEnd);
  EXPECT_FALSE(backEnd->Alive());
  EXPECT_GE(opening, 1500ms);
  EXPECT_LT(opening, 4s);
  EXPECT_TRUE(backEnd->OpenPorts("Tonaril", [](const uint8_t*, size_t) {}));
  const uint8_t note[3] = {0x91, 60, 80};
  backEnd->Send(note, sizeof note);  // goes nowhere, and does not wait

  // ... that joins once the server answers again, ports and all.
  ASSERT_EQ(kill(server.Pid, SIGCONT), 0);
  EXPECT_TRUE(WaitFor([&] { return backEnd->Alive(); }, 10s));
  EXPECT_EQ(backEnd->InputPortName(), "Tonaril:midi_in");

  // Closing a client whose server stopped meanwhile is abandoned after its bound.
  ASSERT_EQ(kill(server.Pid, SIGSTOP), 0);
  started = SteadyClock::now();
  backEnd.reset();
  EXPECT_LT(SteadyClock::now() - started, 2s);
  kill(server.Pid, SIGCONT);
}

// The caller's stop (a stop signal, for the sound wiring) ends the wait for a server that does not
// answer at once; the back end it leaves still joins once the server answers.
TEST(JackBackEnd, TheCallersStopEndsTheWaitForAStoppedServer) {
  tonaril::test::TestJackServer server(256);
  ASSERT_TRUE(server.Running());
  ASSERT_EQ(kill(server.Pid, SIGSTOP), 0);

  int asked = 0;
  const auto started = SteadyClock::now();
  auto backEnd = host::OpenJackMidi([&] { return ++asked > 0; }).BackEnd;
  const auto opening = SteadyClock::now() - started;
  ASSERT_TRUE(backEnd);
  EXPECT_GE(asked, 1);
  EXPECT_FALSE(backEnd->Alive());
  EXPECT_LT(opening, 1s) << "the bound without a stop is two seconds";

  ASSERT_EQ(kill(server.Pid, SIGCONT), 0);
  EXPECT_TRUE(WaitFor([&] { return backEnd->Alive(); }, 10s));
}

// A sound the supervisor is telling that the carrier runs, held up in that call (as when it opens
// an audio driver) until the test lets it go.
struct HeldSound : host::CycleSound {
  void RenderCycle(float* left, float* right, uint32_t frames, uint32_t) override {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
  }
  void CarrierRuns(bool) override {
    Entered.store(true);
    std::unique_lock lock(Lock);
    Released.wait_for(lock, 10s, [this] { return Release; });
    Ended.store(true);
  }
  void LetGo() {
    {
      std::lock_guard lock(Lock);
      Release = true;
    }
    Released.notify_all();
  }
  std::mutex Lock;
  std::condition_variable Released;
  bool Release = false;
  std::atomic<bool> Entered{false};
  std::atomic<bool> Ended{false};
};

// The back end that ends while its supervisor is in a call to the sound, past the close bound,
// waits for that call before it returns: the sound may be destroyed right after.
TEST(JackBackEnd, TheEndWaitsForACallToTheSoundInProgress) {
  tonaril::test::TestJackServer server(256);
  ASSERT_TRUE(server.Running());
  auto [backEnd, carrier] = host::OpenJackMidi();
  ASSERT_TRUE(backEnd);
  ASSERT_NE(carrier, nullptr);
  HeldSound sound;
  carrier->Carry(&sound);
  ASSERT_TRUE(WaitFor([&] { return sound.Entered.load(); }, 5s));

  std::atomic<bool> endReturned{false};
  bool callEndedFirst = false;
  std::thread ending([&] {
    backEnd.reset();
    callEndedFirst = sound.Ended.load();
    endReturned.store(true);
  });
  // The close bound is half a second: an end that did not wait for the call has returned by now.
  WaitFor([&] { return endReturned.load(); }, 1500ms);
  sound.LetGo();
  ending.join();
  EXPECT_TRUE(callEndedFirst);
}

}  // namespace
