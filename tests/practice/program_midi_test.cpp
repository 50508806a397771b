// The program's use of the card: a note played with the user's settings, and the opening of the
// interface at start-up, against the emulated card's MIDI OUT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/mpu401_driver.h"
#include "pc/machine.h"
#include "pc/services/dos_time.h"
#include "pc/services/exit_chain.h"
#include "pc/services/io.h"
#include "practice/program_midi.h"
#include "shared/settings_record.h"
#include "support/open_card.h"
#include "support/scripted_pc.h"
#include "shared/module_state.h"

namespace {

using tonaril::test::ScriptedPc;
using Bytes = std::vector<uint8_t>;

// Checks the program's MIDI side on an emulated card: PlayNote by the bytes sent and the virtual
// time passed, and OpenMidiInterface by the state it leaves. The Play cases start from the
// OpenCard fixture, while the Open tests build their own ScriptedPc so that each can choose its
// card and faults. A failed opening halts the program, so those cases run it inside pc.Run with an
// exit handler that records its call and closes the driver. Rows read from the screen are trimmed
// of trailing blanks before they are compared.
std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

using Messages = tonaril::test::OpenCard;

struct PlayCase {
  int16_t Channel;
  int16_t LengthMs;
  Bytes Sent;
};

class Play : public Messages, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(Play, HoldsTheNoteForNoteLengthOnTheVirtualClock) {
  const PlayCase c = GetParam();
  Settings.MidiChannel = c.Channel;
  Settings.NoteLength = c.LengthMs;
  const uint64_t start = pc.NowMicros();
  PlayNote(60);
  EXPECT_EQ(pc.MidiOutBytes, c.Sent);
  // The clock is virtual, so the length can be checked exactly instead of within a tolerance.
  EXPECT_EQ(pc.NowMicros() - start, uint64_t(c.LengthMs) * 1000);
  // Six bytes are two messages: index 0 starts the note-on, and index 3 starts the same message
  // with velocity 0, which ends the note. An empty Sent has no times to check.
  if (c.Sent.size() == 6) {
    EXPECT_EQ(pc.MidiOutTimes[0], start);
    EXPECT_EQ(pc.MidiOutTimes[3], start + uint64_t(c.LengthMs) * 1000);
  }
}

// The status byte is 0x90 plus the channel less one: channel 2 gives 0x91 and channel 10 gives
// 0x99. Channel 20 is above MIDI's 16, so nothing is sent.
INSTANTIATE_TEST_SUITE_P(Cases, Play,
                         ::testing::Values(PlayCase{2, 2000, {0x91, 0x3C, 0x50, 0x91, 0x3C, 0x00}},
                                           PlayCase{10, 100, {0x99, 0x3C, 0x50, 0x99, 0x3C, 0x00}},
                                           PlayCase{20, 500, {}}));  // silent, but still waits

// --- Opening the interface at start-up ---

bool ExitHandlerRan = false;
void RecordingExitHandler() {
  ExitHandlerRan = true;
  MpuClose();
}

class Open : public ::testing::Test {
 protected:
  void SetUp() override {
    ModuleState::ResetAll();
    // A global outlives each test, so it has to be cleared or an earlier halt would count for this
    // one.
    ExitHandlerRan = false;
  }
  static int RunOpen(ScriptedPc& pc) {
    return pc.Run([] {
      pc::SetExitProc(RecordingExitHandler);
      OpenMidiInterface();
    });
  }
};

// The list starts with the blank first row, so entry i belongs to screen row i + 1. Its eight
// entries leave row 9 for what the user types.
std::vector<std::string> FailureText(const std::string& firstLine) {
  return {"",
          firstLine,
          "with your MIDI card, or perhaps there's something wrong with the MIDI",
          "setup or another program is hogging the MIDI port. Try disabling",
          "all MIDI related TSRs and don't try to run this program under",
          "Windows enhanced mode (Windows standard mode is OK).",
          "",
          "The program is halting; press <return> to continue."};
}

struct FailureCase {
  const char* What;
  pc::MachineConfig Config;
  pc::Mpu401Faults Faults;
  const char* FirstLine;
};

class OpenFails : public Open, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OpenFails, ShowsWhyWaitsForEnterAndHaltsWithZero) {
  const FailureCase c = GetParam();
  ScriptedPc pc(c.Config);
  pc.Machine().Card.Faults = c.Faults;
  // A copy from before the run, to show that a failed opening leaves the interrupt vectors as they
  // were.
  const auto vectors = pc.Machine().Vectors;
  pc.When("press <return>").Type("ok").Enter();
  EXPECT_EQ(RunOpen(pc), 0);
  EXPECT_TRUE(pc.ScriptDone());
  EXPECT_TRUE(ExitHandlerRan);
  const std::vector<std::string> expected = FailureText(c.FirstLine);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Trimmed(pc.Row(int(i) + 1)), expected[i]) << "row " << i + 1;
  }
  EXPECT_EQ(Trimmed(pc.Row(9)), "ok");  // the typed line, echoed and ignored
  EXPECT_FALSE(Mpu.MpuIsOpen);
  EXPECT_EQ(pc.Machine().Vectors, vectors);
  EXPECT_EQ(pc.Machine().Controller.ReadMask(), pc::Pic::PowerOnMask);
  EXPECT_TRUE(pc.MidiOutBytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFails,
    ::testing::Values(
        FailureCase{"no_card", {.CardPresent = false}, {},
                    "Unable to determine IRQ level. The program will not operate properly"},
        FailureCase{"no_version_byte", {.CardLine = 5}, {.NoVersionByte = true},
                    "Unable to open the MIDI interface. The program will not operate properly"}),
    [](const auto& info) { return std::string(info.param.What); });

TEST_F(Open, GoodCardEndsInUartModeWithInputDropped) {
  ScriptedPc pc({.CardLine = 7});
  pc.Machine().TracePorts = true;
  OpenMidiInterface();
  EXPECT_TRUE(Mpu.MpuIsOpen);
  EXPECT_EQ(Mpu.IrqVector, 15);
  EXPECT_EQ(pc::GetVector(15), &MpuInterruptHandler);
  EXPECT_TRUE(pc.Machine().Card.UartMode());
  EXPECT_EQ(Mpu.ReceiveHandler, ReceiveRoutine::Discard);
  EXPECT_EQ(pc.MidiOutBytes, (Bytes{0x7B, 0x00}));
  // The last command written is the UART-mode command after the reset.
  std::vector<uint8_t> commands;
  for (const auto& access : pc.Machine().PortTrace) {
    if (access.Write && access.Port == 0x331) commands.push_back(access.Value);
  }
  // Guards the end() - 3 below, which would be out of range with fewer commands.
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(Bytes(commands.end() - 3, commands.end()), (Bytes{0x3F, 0xFF, 0x3F}));

  const uint8_t in[] = {0x90, 60, 64};
  pc.Machine().FeedMidiIn(in, 3);
  // Gives the card time to deliver the note-on. The bytes must have left the card, yet MpuGetByte
  // finds none, because the Discard routine drops them.
  pc::DelayMs(10);
  EXPECT_EQ(pc.Machine().Card.Waiting(), 0u);
  EXPECT_EQ(MpuGetByte(), -1);
  EXPECT_FALSE(pc.ScreenHas("Unable"));
}

}  // namespace
