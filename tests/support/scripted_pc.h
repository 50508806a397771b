#pragma once
// The scripted host: a fresh emulated PC on a virtual clock, driven by a script of what the user
// and the MIDI cable do, with the screen and the card's MIDI OUT captured for the test to look at.
//
// Steps run in order, each once the one before has run and its own condition holds: a screen text
// to appear (When), a virtual time to pass (After), or at once. The script advances whenever the
// program waits (a delay, or an idle wait for input). A program that waits for input the script
// never gives fails the test with a ScriptStalled error that shows the screen, instead of hanging.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/virtual_clock.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace tonaril::test {

class ScriptStalled : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// US keyboard scan code of an ASCII character (0 when it has none).
uint8_t ScanCodeOf(char c);

class ScriptedPc : public pc::Host {
 public:
  static constexpr uint64_t StallMicros = 30'000'000;  // idle this long with nothing to do

  explicit ScriptedPc(pc::MachineConfig config = {}, uint32_t startTimeOfDay = 12u * 360000);
  ~ScriptedPc() override;

  pc::Machine& Machine() { return *Pc; }
  VirtualClock& Clock() { return VirtualTime; }

  // Conditions for the next step.
  ScriptedPc& When(std::string screenText);
  ScriptedPc& WhenScreen(std::function<bool(const ScriptedPc&)> predicate, std::string what);
  ScriptedPc& After(uint32_t milliseconds);
  // Steps.
  ScriptedPc& Key(uint8_t character, uint8_t scanCode);
  ScriptedPc& Type(std::string_view text);  // ASCII, each character with its US scan code
  ScriptedPc& Extended(uint8_t scanCode) { return Key(0, scanCode); }
  ScriptedPc& Enter() { return Key(13, 0x1C); }
  ScriptedPc& Esc() { return Key(27, 0x01); }
  ScriptedPc& Buttons(uint16_t bits);
  ScriptedPc& Motion(int dy);
  ScriptedPc& Midi(std::vector<uint8_t> bytes);
  ScriptedPc& NoteOn(uint8_t note, uint8_t channel = 1, uint8_t velocity = 64);
  ScriptedPc& Do(std::function<void(ScriptedPc&)> action, std::string what);

  // Runs the program's entry until it halts; gives the exit code.
  int Run(const std::function<void()>& entry);
  bool ScriptDone() const { return Next >= Steps.size(); }

  // The shown text memory as text: rows 1..25, 80 characters each.
  std::string Row(int row) const;
  std::string Screen() const;  // 25 rows joined by '\n'
  bool ScreenHas(std::string_view text) const;
  uint8_t CharAt(int column, int row) const;
  uint8_t AttrAt(int column, int row) const;
  std::vector<uint8_t> Snapshot() const;  // the 4000 bytes

  // What went out of the card's MIDI OUT.
  std::vector<uint8_t> MidiOutBytes;
  std::vector<pc::MidiMessage> MidiOutMessages;
  // Times (virtual µs) of the MIDI OUT bytes, parallel to MidiOutBytes.
  std::vector<uint64_t> MidiOutTimes;
  // Speaker events: frequency (0 = off) and virtual time.
  std::vector<std::pair<uint32_t, uint64_t>> SpeakerLog;

  // pc::Host
  uint64_t NowMicros() override { return VirtualTime.NowMicros(); }
  void Wait(uint64_t deadlineMicros, pc::WaitKind kind) override;
  uint32_t StartTimeOfDay() override { return StartTod; }
  void SpeakerTone(uint32_t hz) override { SpeakerLog.push_back({hz, NowMicros()}); }
  void SpeakerOff() override { SpeakerLog.push_back({0, NowMicros()}); }

 private:
  struct Step {
    std::function<bool(const ScriptedPc&)> Ready;
    uint32_t AfterMs = 0;
    std::function<void(ScriptedPc&)> Action;
    std::string What;
  };
  void AddStep(std::function<void(ScriptedPc&)> action, std::string what);
  bool RunReadyStep();

  VirtualClock VirtualTime;
  uint32_t StartTod;
  std::unique_ptr<pc::Machine> Pc;
  std::vector<Step> Steps;
  size_t Next = 0;
  uint64_t StepArmedAt = 0;  // when the next step became the next one
  uint64_t IdleSince = 0;
  bool Idling = false;
  std::function<bool(const ScriptedPc&)> PendingReady;
  std::string PendingWhat;
  uint32_t PendingAfterMs = 0;
};

// A literal screen: the rows given (one per line), each padded with blanks to 80 columns, and blank
// rows down to row 25.
std::string Screen80x25(const std::string& rows);

// A readable difference of two 80 x 25 screens, for failure messages.
std::string ScreenDiff(const std::string& expected, const std::string& actual);

}  // namespace tonaril::test
