// The channel messages and the reset into UART mode, against the emulated card's MIDI OUT and
// port trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/midi_messages.h"
#include "midi/mpu401_driver.h"
#include "pc/services/dos_time.h"
#include "pc/services/exit_chain.h"
#include "pc/services/io.h"
#include "pc/machine.h"
#include "pc/services/vectors.h"
#include "support/open_card.h"
#include "support/scripted_pc.h"
#include "shared/module_state.h"

namespace {

using tonaril::test::ScriptedPc;
using Bytes = std::vector<uint8_t>;

using Messages = tonaril::test::OpenCard;

// The channel is 16 bits wide so that -1 and 257 reach the function as they are. Sent is all that
// may appear on MIDI OUT; empty means no byte at all.
struct PatchVolumeCase {
  int16_t Channel;
  uint8_t Patch;
  uint8_t Volume;
  Bytes Sent;
};

class PatchAndVolume : public Messages, public ::testing::WithParamInterface<PatchVolumeCase> {};

// Patch and volume are judged separately: patch 128 drops only the program change and volume 128
// only the volume message, while a bad channel drops both. Channels count from 1, so the status
// byte is 0xC0 or 0xB0 plus the channel less one: channel 16 gives 0xCF and 0xBF.
TEST_P(PatchAndVolume, SendsOnlyTheMessagesInRange) {
  const PatchVolumeCase c = GetParam();
  SendPatchAndVolume(c.Channel, c.Patch, c.Volume);
  EXPECT_EQ(pc.MidiOutBytes, c.Sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchAndVolume,
    ::testing::Values(PatchVolumeCase{1, 0, 0, {0xC0, 0x00, 0xB0, 0x07, 0x00}},
                      PatchVolumeCase{2, 5, 100, {0xC1, 0x05, 0xB1, 0x07, 100}},
                      PatchVolumeCase{16, 127, 127, {0xCF, 0x7F, 0xBF, 0x07, 0x7F}},
                      PatchVolumeCase{0, 5, 100, {}},
                      PatchVolumeCase{17, 5, 100, {}},
                      PatchVolumeCase{-1, 5, 100, {}},
                      PatchVolumeCase{257, 5, 100, {}},  // low 8 bits would be channel 1
                      PatchVolumeCase{3, 128, 100, {0xB2, 0x07, 100}},
                      PatchVolumeCase{3, 5, 128, {0xC2, 0x05}},
                      PatchVolumeCase{3, 255, 200, {}}));

// What becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores only.
struct NoteCase {
  const char* What;
  bool Off;
  uint8_t Channel;
  uint8_t Note;
  Bytes Sent;
  bool SpeakerOff;
};

class Notes : public Messages, public ::testing::WithParamInterface<NoteCase> {};

// A bad note and a bad channel differ for a note-off: neither sends MIDI, but note 128 leaves the
// speaker sounding while channel 17 still silences it. A note-on never silences it here.
TEST_P(Notes, SendWholeMessagesOnlyForAValidChannelAndNote) {
  const NoteCase c = GetParam();
  // Gives the log a tone as its last entry, so that a call that leaves the speaker alone can be
  // told from one that turns it off with a 0.
  pc::SpeakerTone(150);
  if (c.Off) {
    NoteOff(c.Channel, c.Note);
  } else {
    NoteOn(c.Channel, c.Note, 100);
  }
  EXPECT_EQ(pc.MidiOutBytes, c.Sent);
  ASSERT_FALSE(pc.SpeakerLog.empty());
  EXPECT_EQ(pc.SpeakerLog.back().first == 0, c.SpeakerOff);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Notes,
    ::testing::Values(NoteCase{"on_channel_1", false, 1, 60, {0x90, 60, 100}, false},
                      NoteCase{"on_channel_16_note_127", false, 16, 127, {0x9F, 127, 100}, false},
                      NoteCase{"on_note_128", false, 2, 128, {}, false},
                      NoteCase{"on_channel_0", false, 0, 60, {}, false},
                      NoteCase{"on_channel_17", false, 17, 60, {}, false},
                      NoteCase{"on_channel_31", false, 31, 60, {}, false},
                      // A note-off is a note-on with velocity 0, never a 0x8n status.
                      NoteCase{"off_channel_2", true, 2, 60, {0x91, 60, 0x00}, true},
                      NoteCase{"off_note_0", true, 10, 0, {0x99, 0, 0x00}, true},
                      NoteCase{"off_note_128", true, 2, 128, {}, false},
                      NoteCase{"off_note_255", true, 2, 255, {}, false},
                      // No MIDI for a bad channel, but the speaker is still silenced.
                      NoteCase{"off_channel_0", true, 0, 60, {}, true},
                      NoteCase{"off_channel_17", true, 17, 60, {}, true}),
    [](const auto& info) { return std::string(info.param.What); });

TEST_F(Messages, MidiResetWritesTheCommandThenTwoDataBytes) {
  pc::Out(0x331, 0xFF);  // intelligent mode, so that the command takes effect
  // Switched on only after the command above, which would otherwise be the first write in the
  // trace.
  pc.Machine().TracePorts = true;
  MidiReset();
  std::vector<pc::PortAccess> writes;
  // Reads are left out, since how often the card is polled is no part of what is tested; the order
  // of the writes is.
  for (const auto& access : pc.Machine().PortTrace) {
    // The timer latch that bounds the acknowledge wait is not the card's.
    if (access.Write && access.Port != 0x43) writes.push_back(access);
  }
  const std::vector<pc::PortAccess> expected = {
      {0x331, 0x3F, true}, {0x330, 0x7B, true}, {0x330, 0x00, true}};
  EXPECT_EQ(writes, expected);
  EXPECT_TRUE(pc.Machine().Card.UartMode());
  // The command byte 0x3F goes to the card itself and never reaches MIDI OUT. The two data bytes
  // do, because the card is in UART mode by the time they are written.
  EXPECT_EQ(pc.MidiOutBytes, (Bytes{0x7B, 0x00}));
}

}  // namespace
