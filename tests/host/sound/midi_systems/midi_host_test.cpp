// The MIDI host between the card and a MIDI system: the card's MIDI OUT as whole messages on the
// output port and to its listener (the synthesizer's route), and messages from the input port and
// hardware inputs as bytes on the card's MIDI IN. A loopback MIDI system stands in for the OS's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "host/sound/midi_systems/input_choice.h"
#include "support/host/loopback_midi.h"
#include "host/sound/midi_systems/midi_host.h"
#include "pc/services/cpu.h"
#include "pc/services/io.h"
#include "support/scripted_pc.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tonaril::test::ScriptedPc;

// Every byte waiting at the card's data port.
Bytes CardReceived() {
  Bytes bytes;
  while ((pc::In(0x331) & 0x80) == 0) bytes.push_back(pc::In(0x330));
  return bytes;
}

class MidiHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loopback = std::make_unique<host::LoopbackMidi>(std::vector<std::string>{"20:0", "24:0"});
    Loop = loopback.get();
    Midi = std::make_unique<host::MidiHost>(Pc.Machine(), std::move(loopback), [this] { ++Wakes; });
    Midi->SetOutListener([this](const pc::MidiMessage& message) { Listened.push_back(message); });
    Midi->Start();
    // The card in UART mode with interrupts off: what arrives stays in its queue for the test.
    pc::DisableInterrupts();
    pc::Out(0x331, 0x3F);
    pc::In(0x330);
  }

  void CardSends(const Bytes& bytes) {
    for (uint8_t value : bytes) pc::Out(0x330, value);
  }

  ScriptedPc Pc;
  host::LoopbackMidi* Loop = nullptr;
  std::unique_ptr<host::MidiHost> Midi;
  std::vector<pc::MidiMessage> Listened;
  int Wakes = 0;
};

TEST_F(MidiHostTest, CardOutputReachesPortAndListenerAsWholeMessages) {
  // Patch and volume on channel 2, a played note ended by velocity 0 under running status, a clock
  // inside a message, and the data bytes 0x7B 0x00 sent with no status of their own.
  CardSends({0xC1, 0x05, 0xB1, 0x07, 0x64, 0x91, 0x3C, 0xF8, 0x50, 0x3C, 0x00, 0x7B, 0x00});
  const std::vector<pc::MidiMessage> expected = {
      {0xC1, 0x05}, {0xB1, 0x07, 0x64}, {0xF8}, {0x91, 0x3C, 0x50}, {0x91, 0x3C, 0x00},
      {0x91, 0x7B, 0x00}};
  EXPECT_EQ(Loop->Sent(), expected);
  EXPECT_EQ(Listened, expected);
}

TEST_F(MidiHostTest, InputPortAndHardwareInputsReachCardMidiIn) {
  EXPECT_EQ(Loop->Connected(), (std::vector<std::string>{"20:0", "24:0"}));
  EXPECT_EQ(Midi->ConnectedInputs(), (std::vector<std::string>{"20:0", "24:0"}));

  // Each source has an inlet of its own: what one sends arrives whole and in order, whatever the
  // others send meanwhile, and every message wakes the program's thread.
  Wakes = 0;
  ASSERT_TRUE(Loop->PlayIntoPort({0x90, 0x48, 0x40}));
  ASSERT_TRUE(Loop->PlayFrom("24:0", {0x80, 0x48, 0x40}));
  ASSERT_TRUE(Loop->PlayFrom("20:0", {0x90, 0x30, 0x64}));
  ASSERT_TRUE(Loop->PlayFrom("24:0", {0xE0, 0x00, 0x40}));
  const Bytes received = CardReceived();
  // the note-on, note-off and bend here each come from one source
  std::map<uint8_t, Bytes> bySource;
  ASSERT_EQ(received.size(), 12u);
  for (size_t i = 0; i < received.size(); i += 3) {
    const bool fromKeys24 = received[i] == 0x80 || received[i] == 0xE0;
    auto& into = bySource[fromKeys24 ? 24 : received[i + 1] == 0x48 ? 0 : 20];
    into.insert(into.end(), received.begin() + i, received.begin() + i + 3);
  }
  EXPECT_EQ(bySource[0], (Bytes{0x90, 0x48, 0x40}));
  EXPECT_EQ(bySource[24], (Bytes{0x80, 0x48, 0x40, 0xE0, 0x00, 0x40}));
  EXPECT_EQ(bySource[20], (Bytes{0x90, 0x30, 0x64}));
  EXPECT_EQ(Wakes, 4);
}

TEST_F(MidiHostTest, TimingSensingAndSysExStopBeforeTheCard) {
  struct Case {
    Bytes Message;
    bool Passes;
  };
  const Case cases[] = {
      {{0xF8}, false},                                // clock
      {{0xF9}, false},                                // tick
      {{0xFE}, false},                                // active sensing
      {{0xF1, 0x21}, false},                          // time code quarter frame
      {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, false},  // SysEx
      {{0x7E, 0x7F, 0xF7}, false},                    // the rest of a SysEx split in pieces
      {{0xFA}, true},                                 // start: not filtered
      {{0xB0, 0x07, 0x64}, true},
      {{0x90, 0x3C, 0x00}, true},
  };
  for (const auto& c : cases) {
    Loop->PlayIntoPort(c.Message);
    EXPECT_EQ(CardReceived(), c.Passes ? c.Message : Bytes{}) << int(c.Message[0]);
  }
}

TEST_F(MidiHostTest, WiringNamesTheSystemPortsAndInputs) {
  EXPECT_TRUE(Midi->PortsOpen());
  EXPECT_EQ(Midi->InWiring(), "loopback Tonaril:midi_in +2 inputs");
  EXPECT_EQ(Midi->OutWiring(), "Tonaril:midi_out");
}

// The watcher connects and forgets on a thread of its own and wakes the program thread when the
// inputs changed; the test waits for those wakes, bounded.
class HotPlugTest : public ::testing::Test {
 protected:
  void Begin(std::vector<host::MidiPort> ports, host::InputChoice choice = {}) {
    auto loopback = std::make_unique<host::LoopbackMidi>();
    Loop = loopback.get();
    for (auto& port : ports) Loop->Plug(std::move(port));
    Midi = std::make_unique<host::MidiHost>(
        Pc.Machine(), std::move(loopback),
        [this] {
          std::lock_guard guard(Lock);
          ++Wakes;
          Woken.notify_all();
        },
        std::move(choice));
    Midi->Start();
    pc::DisableInterrupts();
    pc::Out(0x331, 0x3F);
    pc::In(0x330);
  }

  template <typename Condition>
  bool Eventually(Condition condition) {
    std::unique_lock guard(Lock);
    return Woken.wait_for(guard, std::chrono::seconds(10), [&] {
      guard.unlock();
      const bool met = condition();
      guard.lock();
      return met;
    });
  }
  bool ConnectedAre(std::vector<std::string> inputs) {
    return Eventually([&] { return Midi->ConnectedInputs() == inputs; });
  }

  // What the watcher's wakes use is declared before the host, so that it outlives the watcher.
  std::mutex Lock;
  std::condition_variable Woken;
  int Wakes = 0;
  ScriptedPc Pc;
  host::LoopbackMidi* Loop = nullptr;
  std::unique_ptr<host::MidiHost> Midi;
};

TEST_F(HotPlugTest, InputPluggedInLaterIsConnectedAndOneUnpluggedIsToldAsLost) {
  Begin({{"20:0", {}, true}});
  ASSERT_EQ(Midi->ConnectedInputs(), std::vector<std::string>{"20:0"});

  Loop->Plug("24:0");
  ASSERT_TRUE(ConnectedAre({"20:0", "24:0"}));
  EXPECT_EQ(Midi->InWiring(), "loopback Tonaril:midi_in +2 inputs");
  ASSERT_TRUE(Loop->PlayFrom("24:0", {0x90, 0x40, 0x50}));
  EXPECT_EQ(CardReceived(), (Bytes{0x90, 0x40, 0x50}));

  Loop->Unplug("20:0");
  ASSERT_TRUE(ConnectedAre({"24:0"}));
  EXPECT_EQ(Midi->LostInputs(), std::vector<std::string>{"20:0"});
  EXPECT_EQ(Midi->InWiring(), "loopback Tonaril:midi_in +1 input, input lost");
  Loop->Unplug("24:0");
  ASSERT_TRUE(ConnectedAre({}));
  EXPECT_EQ(Midi->InWiring(), "loopback Tonaril:midi_in 2 inputs lost");

  // The keyboard comes back: connected again, and no longer lost.
  Loop->Plug("20:0");
  ASSERT_TRUE(ConnectedAre({"20:0"}));
  EXPECT_EQ(Midi->LostInputs(), std::vector<std::string>{"24:0"});
  EXPECT_EQ(Loop->Connected(), std::vector<std::string>{"20:0"});
  EXPECT_EQ(Midi->InWiring(), "loopback Tonaril:midi_in +1 input, input lost");
}

TEST_F(HotPlugTest, InputsThatComeAreConnectedOnceAndThoseThatGoForgotten) {
  Begin({{"20:0", {}, true}, {"24:0", {}, true}});
  Loop->Plug("28:0");
  ASSERT_TRUE(ConnectedAre({"20:0", "24:0", "28:0"}));
  EXPECT_EQ(Loop->Connected(), (std::vector<std::string>{"20:0", "24:0", "28:0"}));
  EXPECT_EQ(Midi->InWiring(), "loopback Tonaril:midi_in +3 inputs");
  ASSERT_TRUE(Loop->PlayFrom("28:0", {0x90, 0x3C, 0x40}));
  EXPECT_EQ(CardReceived(), (Bytes{0x90, 0x3C, 0x40}));

  Loop->Unplug("20:0");
  ASSERT_TRUE(ConnectedAre({"24:0", "28:0"}));

  // An input listed twice, or news that changes nothing, connects nothing twice.
  Loop->Plug("24:0");
  Midi->Rescan();
  EXPECT_EQ(Midi->ConnectedInputs(), (std::vector<std::string>{"24:0", "28:0"}));

  // Plugged back in, it is connected again and plays.
  Loop->Plug("20:0");
  ASSERT_TRUE(ConnectedAre({"24:0", "28:0", "20:0"}));
  ASSERT_TRUE(Loop->PlayFrom("20:0", {0x90, 0x40, 0x40}));
  EXPECT_EQ(CardReceived(), (Bytes{0x90, 0x40, 0x40}));
}

TEST_F(HotPlugTest, PatternsChooseAtStartAndAmongInputsThatAppearLater) {
  Begin({{"20:0", {"Keystation:Keystation MIDI 1"}, true},
         {"24:0", {"nanoKEY2:nanoKEY2 MIDI 1"}, true},
         {"130:0", {"VMPK Output:out"}, false}},
        {{"NANO", "vmpk"}, false});
  EXPECT_EQ(Midi->ConnectedInputs(), (std::vector<std::string>{"24:0", "130:0"}));
  // A hardware input that matches no pattern stays out; a program's port that matches comes in.
  Loop->Plug({"28:0", {"Keystation 2:Keystation MIDI 1"}, true});
  Loop->Plug({"131:0", {"vmpk-2:out"}, false});
  ASSERT_TRUE(ConnectedAre({"24:0", "130:0", "131:0"}));
  EXPECT_EQ(Loop->Connected(), (std::vector<std::string>{"130:0", "131:0", "24:0"}));
}

TEST_F(HotPlugTest, NoneConnectsNothingEvenWhenPlugged) {
  Begin({{"20:0", {}, true}}, {{}, true});
  Loop->Plug("24:0");
  Loop->Unplug("20:0");
  Midi->Rescan();  // what the watcher does on the changes, here for certain once they are in
  EXPECT_TRUE(Midi->ConnectedInputs().empty());
  EXPECT_TRUE(Loop->Connected().empty());
  EXPECT_EQ(Midi->InWiring(), "loopback Tonaril:midi_in");
}

// A server found at start that has not answered yet is not told as gone: it may only be stopped.
TEST_F(HotPlugTest, ASystemThatNeverAnsweredIsNotAnsweringNotGone) {
  Begin({{"20:0", {}, true}});
  Loop->PassFor(host::MidiSystemKind::Jack, "JACK");
  Loop->SetEverAnswered(false);
  Loop->SetAlive(false);
  ASSERT_TRUE(ConnectedAre({}));
  EXPECT_EQ(Midi->InWiring(), "JACK: server not answering");
  Loop->PassFor(host::MidiSystemKind::Alsa, "ALSA");
  EXPECT_EQ(Midi->InWiring(), "ALSA: not answering");
  Loop->SetEverAnswered(true);
  EXPECT_EQ(Midi->InWiring(), "ALSA: gone");
}

TEST_F(HotPlugTest, SystemGoneIsToldAndWhatWasConnectedComesBackWithIt) {
  Begin({{"20:0", {}, true}, {"24:0", {}, true}});
  Loop->PassFor(host::MidiSystemKind::Jack, "JACK");
  Loop->SetAlive(false);
  ASSERT_TRUE(ConnectedAre({}));
  EXPECT_EQ(Midi->InWiring(), "JACK: server gone");
  EXPECT_EQ(Midi->OutWiring(), "");
  EXPECT_TRUE(Midi->LostInputs().empty())
      << "the keyboards went with the server, not from the desk";
  EXPECT_FALSE(Midi->SystemAlive());

  Loop->SetAlive(true);
  ASSERT_TRUE(ConnectedAre({"20:0", "24:0"}));
  EXPECT_EQ(Loop->Connected(), (std::vector<std::string>{"20:0", "24:0"}));
  EXPECT_EQ(Midi->InWiring(), "JACK Tonaril:midi_in +2 inputs");
  EXPECT_EQ(Midi->OutWiring(), "Tonaril:midi_out");
}

// The system goes and is back before the watcher has looked: its connections went with it all the
// same, so they are made again.
TEST_F(HotPlugTest, SystemBackBeforeTheWatcherLooksIsStillReconnected) {
  Begin({{"20:0", {}, true}});
  for (int round = 0; round < 20; ++round) {
    Loop->SetAlive(false);
    Loop->SetAlive(true);
    ASSERT_TRUE(Eventually([&] { return Loop->Connected() == std::vector<std::string>{"20:0"}; }))
        << round;
  }
  EXPECT_EQ(Midi->ConnectedInputs(), std::vector<std::string>{"20:0"});
}

TEST(InputChoice, DefaultIsHardwarePatternsMatchAnyNameInAnyCaseNoneIsNone) {
  const host::MidiPort keyboard{"24:0", {"nanoKEY2:nanoKEY2 MIDI 1"}, true};
  const host::MidiPort program{
      "system:midi_capture_1", {"alsa_pcm:VMPK/out", "VMPK Output"}, false};
  struct Case {
    host::InputChoice Choice;
    bool Keyboard, Program;
  };
  const Case cases[] = {
      {{{}, false}, true, false},         {{{"nanokey"}, false}, true, false},
      {{{"24:"}, false}, true, false},  // the address is a name too
      {{{"vmpk"}, false}, false, true},   {{{"capture_1"}, false}, false, true},
      {{{"midi"}, false}, true, true},    {{{"piano", "VMPK OUT"}, false}, false, true},
      {{{"piano"}, false}, false, false}, {{{}, true}, false, false},
  };
  for (const auto& c : cases) {
    const std::string what = c.Choice.Patterns.empty() ? "(none given)" : c.Choice.Patterns[0];
    EXPECT_EQ(host::Chooses(c.Choice, keyboard), c.Keyboard) << what;
    EXPECT_EQ(host::Chooses(c.Choice, program), c.Program) << what;
  }
}

TEST(MidiHostEnd, AllNotesOffOnThePortAndNothingRoutedAfterwards) {
  ScriptedPc pc;
  auto loopback = std::make_unique<host::LoopbackMidi>();
  const auto sent = loopback->SentLog();
  auto midi = std::make_unique<host::MidiHost>(pc.Machine(), std::move(loopback), nullptr);
  midi->Start();
  pc::DisableInterrupts();
  pc::Out(0x331, 0x3F);
  pc::In(0x330);
  for (uint8_t value : {0x91, 0x3C, 0x50}) pc::Out(0x330, value);  // a note the program left on
  midi.reset();
  ASSERT_EQ(sent->size(), 17u);
  for (uint8_t channel = 0; channel < 16; ++channel)
    EXPECT_EQ((*sent)[1 + channel], (Bytes{uint8_t(0xB0 | channel), 0x7B, 0x00}));
  for (uint8_t value : {0x91, 0x3C, 0x00}) pc::Out(0x330, value);  // the machine outlives the host
  EXPECT_EQ(sent->size(), 17u);
}

TEST(MidiHostWithoutPorts, PianoAndListenerStillWork) {
  struct Case {
    const char* What;
    bool BackEnd;
    const char* InWiring;
  };
  for (const Case c : {Case{"no MIDI system", false, ""},
                       Case{"ports refused", true, "loopback +1 input"}}) {
    ScriptedPc pc;
    std::unique_ptr<host::LoopbackMidi> loopback;
    host::LoopbackMidi* loop = nullptr;
    if (c.BackEnd) {
      loopback = std::make_unique<host::LoopbackMidi>(std::vector<std::string>{"20:0"}, false);
      loop = loopback.get();
    }
    host::MidiHost midi(pc.Machine(), std::move(loopback), nullptr);
    std::vector<pc::MidiMessage> listened;
    midi.SetOutListener([&](const pc::MidiMessage& message) { listened.push_back(message); });
    midi.Start();
    EXPECT_FALSE(midi.PortsOpen()) << c.What;

    pc::DisableInterrupts();
    pc::Out(0x331, 0x3F);
    pc::In(0x330);
    pc::Out(0x330, 0xC1);
    pc::Out(0x330, 0x28);
    EXPECT_EQ(listened, (std::vector<pc::MidiMessage>{{0xC1, 0x28}})) << c.What;
    if (loop) {
      EXPECT_TRUE(loop->Sent().empty()) << c.What;
    }

    const uint8_t note[] = {0x90, 0x50, 0x50};
    midi.FeedIn(note, sizeof note);
    Bytes received;
    while ((pc::In(0x331) & 0x80) == 0) received.push_back(pc::In(0x330));
    EXPECT_EQ(received, Bytes(note, note + 3)) << c.What;
    EXPECT_EQ(midi.OutWiring(), "") << c.What;
    EXPECT_EQ(midi.InWiring(), c.InWiring) << c.What;
  }
}

// The MIDI system opened on a thread of its own: nothing is wired meanwhile, and the card's first
// message waits for the opening instead of being lost (the patch and volume the program sends
// right after its start-up menus).
TEST(MidiHostOpening, TheFirstMessageWaitsForTheMidiSystemOpenedMeanwhile) {
  ScriptedPc pc;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  host::LoopbackMidi* loop = nullptr;
  // The opener wakes the host once the system is attached, after the card's wait for it has ended.
  std::mutex wakeLock;
  std::condition_variable woken;
  int wakes = 0;
  host::MidiHost midi(pc.Machine(), nullptr, [&] {
    std::lock_guard guard(wakeLock);
    ++wakes;
    woken.notify_all();
  });
  midi.Start([&]() -> std::unique_ptr<host::MidiBackEnd> {
    released.wait();
    auto loopback = std::make_unique<host::LoopbackMidi>(std::vector<std::string>{"20:0"});
    loop = loopback.get();
    return loopback;
  });
  EXPECT_TRUE(midi.Opening());
  EXPECT_FALSE(midi.PortsOpen());
  EXPECT_FALSE(midi.HasSystem());
  EXPECT_EQ(midi.InWiring(), "");
  EXPECT_EQ(midi.OutWiring(), "");

  // A server that answers while the program already sends: released once the program thread is on
  // its way to the card (a late release only makes the wait shorter, never the test fail).
  std::atomic<bool> sending{false};
  std::thread server([&] {
    while (!sending) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
  });
  pc::DisableInterrupts();
  pc::Out(0x331, 0x3F);
  pc::In(0x330);
  sending = true;
  for (uint8_t value : {0xC1, 0x28}) pc::Out(0x330, value);
  server.join();
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->Sent(), (std::vector<std::vector<uint8_t>>{{0xC1, 0x28}}));
  EXPECT_FALSE(midi.Opening());
  EXPECT_TRUE(midi.PortsOpen());
  EXPECT_EQ(midi.InWiring(), "loopback Tonaril:midi_in +1 input");
  EXPECT_EQ(loop->Connected(), (std::vector<std::string>{"20:0"}));
  std::unique_lock guard(wakeLock);
  EXPECT_TRUE(woken.wait_for(guard, std::chrono::seconds(10), [&] { return wakes >= 1; }))
      << "the status line is told";
}

TEST(MidiHostOpening, NoMidiSystemToOpenLeavesPianoAndListener) {
  ScriptedPc pc;
  host::MidiHost midi(pc.Machine(), nullptr, nullptr);
  std::vector<pc::MidiMessage> listened;
  midi.SetOutListener([&](const pc::MidiMessage& message) { listened.push_back(message); });
  midi.Start([]() -> std::unique_ptr<host::MidiBackEnd> { return nullptr; });
  pc::DisableInterrupts();
  pc::Out(0x331, 0x3F);
  pc::In(0x330);
  for (uint8_t value : {0xC1, 0x28}) pc::Out(0x330, value);
  EXPECT_FALSE(midi.Opening());
  EXPECT_FALSE(midi.HasSystem());
  EXPECT_EQ(midi.InWiring(), "");
  EXPECT_EQ(listened, (std::vector<pc::MidiMessage>{{0xC1, 0x28}}));
}


}  // namespace

namespace {

// A call into the MIDI system held up until the test lets it go, as a stopped JACK server holds
// one. What the held call uses is the gate's, which outlives the back end.
struct Gate {
  std::mutex Lock;
  std::condition_variable Moved;
  bool Entered = false;
  bool Open = false;
  bool Returned = false;
  bool WaitFor(const bool& flag) {
    std::unique_lock hold(Lock);
    return Moved.wait_for(hold, std::chrono::seconds(20), [&] { return flag; });
  }
  void Set(bool& flag) {
    std::lock_guard hold(Lock);
    flag = true;
    Moved.notify_all();
  }
};

class HeldMidi : public host::MidiBackEnd {
 public:
  explicit HeldMidi(std::shared_ptr<Gate> gate) : Held(std::move(gate)) {}
  std::string ApiName() const override { return "held"; }
  bool OpenPorts(const std::string&, host::MidiReceiver) override { return true; }
  std::string InputPortName() const override { return "held:midi_in"; }
  std::string OutputPortName() const override { return "held:midi_out"; }
  std::vector<std::string> HardwareInputs() override { return {}; }
  bool ConnectInput(const std::string&, host::MidiReceiver) override { return false; }
  void Send(const uint8_t*, size_t) override {}
  void SetPortsChanged(std::function<void()> changed) override { Changed = std::move(changed); }
  std::vector<host::MidiPort> ConnectableInputs() override {
    if (!HoldNext.exchange(false)) return {};
    const std::shared_ptr<Gate> gate = Held;  // the back end may be gone when the call returns
    gate->Set(gate->Entered);
    gate->WaitFor(gate->Open);
    gate->Set(gate->Returned);
    return {};
  }
  std::function<void()> Changed;
  std::atomic<bool> HoldNext{false};

 private:
  std::shared_ptr<Gate> Held;
};

// The end does not wait for ever for a watcher that a MIDI system call holds up, and the watcher,
// once the call returns, touches nothing of the host that has gone (under the sanitizers a touch
// is a report).
TEST(MidiHostEnd, AWatcherHeldUpInTheMidiSystemHoldsTheEndUpOnlyWithinItsBound) {
  ScriptedPc pc;
  const auto gate = std::make_shared<Gate>();
  auto backEnd = std::make_unique<HeldMidi>(gate);
  HeldMidi* held = backEnd.get();
  auto midi = std::make_unique<host::MidiHost>(pc.Machine(), std::move(backEnd), nullptr);
  midi->Start();
  held->HoldNext = true;
  held->Changed();  // a port came: the watcher lists the inputs, and the listing is held up
  ASSERT_TRUE(gate->WaitFor(gate->Entered));

  auto ended = std::async(std::launch::async, [&midi] { midi.reset(); });
  const bool inBound = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  gate->Set(gate->Open);
  ended.wait();
  EXPECT_TRUE(inBound) << "the end waited for the held watcher";
  EXPECT_TRUE(gate->WaitFor(gate->Returned));
}

}  // namespace
