/*
 * Plays the user and the MIDI cable against the emulated PC. The chained calls gather a condition
 * and a delay, which the next action turns into a queued step. While the program runs, its waits
 * come to Wait, which runs due steps and moves the virtual clock; nothing else here advances
 * either. The screen readers decode the shown text memory afresh on each call, so conditions and
 * tests see its current state.
 */
#include "support/scripted_pc.h"

#include <algorithm>
#include <sstream>

#include "pc/services/exit_chain.h"

namespace tonaril::test {

// Finds the character in a keyboard row, plain or shifted, and adds its position to the row's
// first code: '!' is at position 1 of the first shifted row, giving 0x01 + 1 = 0x02, the same as
// '1'.
uint8_t ScanCodeOf(char c) {
  static const char* const rows[] = {
      "\0331234567890-=",  // 0x01 .. (Esc: an octal escape ends after three digits)
      "qwertyuiop[]",      // 0x10 ..
      "asdfghjkl;'`",      // 0x1E ..
      "\\zxcvbnm,./",      // 0x2B ..
  };
  static const uint8_t firsts[] = {0x01, 0x10, 0x1E, 0x2B};
  static const char* const shifted[] = {"\x1b!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                        "|ZXCVBNM<>?"};
  if (c == ' ') return 0x39;
  if (c == '\r') return 0x1C;
  if (c == '\t') return 0x0F;
  if (c == '\b') return 0x0E;
  for (int r = 0; r < 4; ++r) {
    for (const char* set : {rows[r], shifted[r]}) {
      // The search length leaves out the terminating zero, so a NUL character is not found and
      // gives 0.
      const char* at = std::char_traits<char>::find(set, std::char_traits<char>::length(set), c);
      if (at) return static_cast<uint8_t>(firsts[r] + (at - set));
    }
  }
  return 0;
}

ScriptedPc::ScriptedPc(pc::MachineConfig config, uint32_t startTimeOfDay)
    : StartTod(startTimeOfDay), Pc(std::make_unique<pc::Machine>(*this, config)) {
  // Byte and time are appended together, which keeps the two vectors parallel; whoever clears one
  // must clear the other.
  Pc->AddMidiOutByteListener([this](uint8_t value) {
    MidiOutBytes.push_back(value);
    MidiOutTimes.push_back(NowMicros());
  });
  Pc->AddMidiOutListener(
      [this](const pc::MidiMessage& message) { MidiOutMessages.push_back(message); });
}

ScriptedPc::~ScriptedPc() = default;

ScriptedPc& ScriptedPc::When(std::string screenText) {
  // Built first, because the lambda below moves screenText away.
  std::string what = "when the screen shows \"" + screenText + "\"";
  return WhenScreen(
      [text = std::move(screenText)](const ScriptedPc& pc) { return pc.ScreenHas(text); },
      std::move(what));
}

// Holds the condition until the next step is added; a second call before that replaces the first
// instead of adding to it.
ScriptedPc& ScriptedPc::WhenScreen(std::function<bool(const ScriptedPc&)> predicate,
                                   std::string what) {
  PendingReady = std::move(predicate);
  PendingWhat = std::move(what);
  return *this;
}

// Combines with a screen condition: both must hold, and the time runs from the previous step, not
// from the text's appearance. With When(x).After(300), if x appears 500 ms after that step, the
// new step is ready at once.
ScriptedPc& ScriptedPc::After(uint32_t milliseconds) {
  PendingAfterMs = milliseconds;
  return *this;
}

void ScriptedPc::AddStep(std::function<void(ScriptedPc&)> action, std::string what) {
  Step step;
  step.Ready = std::move(PendingReady);
  step.AfterMs = PendingAfterMs;
  step.Action = std::move(action);
  step.What = PendingWhat.empty() ? what : PendingWhat + ": " + what;
  // Cleared so that the following step starts without a condition; a moved-from std::function is
  // not guaranteed to be empty.
  PendingReady = nullptr;
  PendingWhat.clear();
  PendingAfterMs = 0;
  Steps.push_back(std::move(step));
}

ScriptedPc& ScriptedPc::Key(uint8_t character, uint8_t scanCode) {
  AddStep([=](ScriptedPc& pc) { pc.Machine().Keys.Push({character, scanCode}); },
          "key " + std::to_string(character) + "/" + std::to_string(scanCode));
  return *this;
}

ScriptedPc& ScriptedPc::Type(std::string_view text) {
  // The step runs later, when the caller's text may be gone, so it owns a copy. All the characters
  // are pushed in one go.
  std::string copy(text);
  AddStep(
      [copy](ScriptedPc& pc) {
        for (char c : copy) pc.Machine().Keys.Push({static_cast<uint8_t>(c), ScanCodeOf(c)});
      },
      "type \"" + copy + "\"");
  return *this;
}

ScriptedPc& ScriptedPc::Buttons(uint16_t bits) {
  AddStep([=](ScriptedPc& pc) { pc.Machine().Mouse.SetButtons(bits); },
          "mouse buttons " + std::to_string(bits));
  return *this;
}

ScriptedPc& ScriptedPc::Motion(int dy) {
  AddStep([=](ScriptedPc& pc) { pc.Machine().Mouse.AddMotion(dy); },
          "mouse motion " + std::to_string(dy));
  return *this;
}

ScriptedPc& ScriptedPc::Midi(std::vector<uint8_t> bytes) {
  std::ostringstream what;
  what << "MIDI IN" << std::hex;
  for (uint8_t b : bytes) what << ' ' << int(b);
  AddStep([bytes = std::move(bytes)](
              ScriptedPc& pc) { pc.Machine().FeedMidiIn(bytes.data(), bytes.size()); },
          what.str());
  return *this;
}

ScriptedPc& ScriptedPc::NoteOn(uint8_t note, uint8_t channel, uint8_t velocity) {
  // Channels count from 1 here and from 0 in the status byte: channel 2 gives 0x91.
  return Midi({static_cast<uint8_t>(0x90 + ((channel - 1) & 15)), note, velocity});
}

ScriptedPc& ScriptedPc::Do(std::function<void(ScriptedPc&)> action, std::string what) {
  AddStep(std::move(action), std::move(what));
  return *this;
}

// Runs at most one step, the next in order, and only when its delay has passed and its condition
// holds. A later step never overtakes one that is still waiting.
bool ScriptedPc::RunReadyStep() {
  if (Next >= Steps.size()) return false;
  Step& step = Steps[Next];
  if (NowMicros() < StepArmedAt + uint64_t{step.AfterMs} * 1000) return false;
  if (step.Ready && !step.Ready(*this)) return false;
  // Moves on before the action runs, so an action that itself waits cannot start the same step
  // again. The next step's delay counts from here.
  ++Next;
  StepArmedAt = NowMicros();
  Idling = false;
  step.Action(*this);
  return true;
}

// Returns without moving the clock if a step was ready, so the program can react to the input
// first. Otherwise time jumps to the deadline, or to the next step's due time if that is sooner.
void ScriptedPc::Wait(uint64_t deadlineMicros, pc::WaitKind kind) {
  if (RunReadyStep()) return;
  uint64_t until = deadlineMicros;
  if (Next < Steps.size()) {
    const Step& step = Steps[Next];
    const uint64_t due = StepArmedAt + uint64_t{step.AfterMs} * 1000;
    // With a deadline at 1,000,000 and a step due at 300,000, the clock stops at 300,000. A due
    // time already past is ignored: the step then waits for its screen, and using that time would
    // keep the clock from moving.
    if (due > NowMicros() && due < until) until = due;
  }
  const uint64_t before = NowMicros();
  VirtualTime.AdvanceTo(until);
  if (kind == pc::WaitKind::Idle) {
    // Successive idle waits add up from the start of the first one; a step that runs or a wait of
    // another kind starts the count again.
    if (!Idling) {
      Idling = true;
      IdleSince = before;
    }
    if (NowMicros() - IdleSince > StallMicros) {
      Idling = false;
      std::string waiting = Next < Steps.size() ? "its next step waits: " + Steps[Next].What
                                                : "the script has no steps left";
      throw ScriptStalled("the program polls for input that never comes (" + waiting +
                          "); the screen:\n" + Screen());
    }
  } else {
    Idling = false;
  }
  // The wait was cut short for this step; if its screen condition does not hold yet, it stays next
  // in line.
  if (until < deadlineMicros) RunReadyStep();
}

int ScriptedPc::Run(const std::function<void()>& entry) { return pc::RunProgram(entry); }

// Rows count from 1, and each cell is a character byte followed by its attribute byte, so row 2
// starts at byte 160.
std::string ScriptedPc::Row(int row) const {
  const uint8_t* memory = Pc->Display.Shown();
  std::string text(pc::TextColumns, ' ');
  for (int column = 0; column < pc::TextColumns; ++column) {
    text[column] = static_cast<char>(memory[((row - 1) * pc::TextColumns + column) * 2]);
  }
  return text;
}

std::string ScriptedPc::Screen() const {
  std::string text;
  for (int row = 1; row <= pc::TextRows; ++row) {
    text += Row(row);
    if (row < pc::TextRows) text += '\n';
  }
  return text;
}

// Rows are joined by '\n', so a phrase that runs over from one row to the next is not found unless
// the text includes the break.
bool ScriptedPc::ScreenHas(std::string_view text) const {
  return Screen().find(text) != std::string::npos;
}

uint8_t ScriptedPc::CharAt(int column, int row) const {
  return Pc->Display.Shown()[((row - 1) * pc::TextColumns + column - 1) * 2];
}

uint8_t ScriptedPc::AttrAt(int column, int row) const {
  return Pc->Display.Shown()[((row - 1) * pc::TextColumns + column - 1) * 2 + 1];
}

std::vector<uint8_t> ScriptedPc::Snapshot() const {
  const uint8_t* memory = Pc->Display.Shown();
  return std::vector<uint8_t>(memory, memory + pc::TextBytes);
}

// Lines over 80 columns are cut, but rows beyond 25 are kept, so a literal with too many rows
// cannot equal Screen().
std::string Screen80x25(const std::string& rows) {
  std::istringstream in(rows);
  std::string out;
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    line.resize(pc::TextColumns, ' ');
    out += (count ? "\n" : "") + line;
  }
  for (; count < pc::TextRows; ++count) out += "\n" + std::string(pc::TextColumns, ' ');
  return out;
}

// Gives an empty string when all rows match. Rows are compared by position, and one missing on
// either side counts as empty, which still differs from a row of 80 blanks.
std::string ScreenDiff(const std::string& expected, const std::string& actual) {
  auto split = [](const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  const auto want = split(expected);
  const auto got = split(actual);
  std::ostringstream out;
  for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "";
    const std::string g = i < got.size() ? got[i] : "";
    if (w == g) continue;
    out << "row " << (i + 1) << "\n  expected |" << w << "|\n  actual   |" << g << "|\n";
  }
  return out.str();
}

}  // namespace tonaril::test
