// The card's MIDI OUT read as a synthesizer on the cable reads it.
#include <gtest/gtest.h>

#include <vector>

#include "pc/devices/midi_stream_parser.h"
#include "support/case_name.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Messages come back in the order they are completed, not begun: in 0x90, 0xF8, 60, 0xFE, 80 the
// two real-time bytes come out ahead of the note-on around them.
std::vector<Bytes> Parse(const Bytes& stream) {
  std::vector<Bytes> messages;
  // The callback refers to the vector, which is declared first so that it outlives the parser.
  pc::MidiStreamParser parser([&](const pc::MidiMessage& m) { messages.push_back(m); });
  for (uint8_t b : stream) parser.Feed(b);
  return messages;
}

struct Case {
  const char* Name;
  Bytes Stream;
  // Each expected message is written out in full, so running status shows as a repeated status
  // byte: 62, 80 after a 0x90 message becomes 0x90, 62, 80. A SysEx cut short by another status
  // still ends in 0xF7, though the stream held none.
  std::vector<Bytes> Messages;
};

class StreamParser : public testing::TestWithParam<Case> {};

TEST_P(StreamParser, ReadsWholeMessages) {
  EXPECT_EQ(Parse(GetParam().Stream), GetParam().Messages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamParser,
    testing::Values(
        Case{"NoteOnAndOff", {0x91, 60, 80, 0x91, 60, 0}, {{0x91, 60, 80}, {0x91, 60, 0}}},
        Case{"RunningStatus",
             {0x90, 60, 80, 62, 80, 64, 0},
             {{0x90, 60, 80}, {0x90, 62, 80}, {0x90, 64, 0}}},
        Case{"OneDataByteMessages", {0xC1, 5, 7, 0xD0, 9}, {{0xC1, 5}, {0xC1, 7}, {0xD0, 9}}},
        Case{"RealTimeInsideMessage", {0x90, 0xF8, 60, 0xFE, 80}, {{0xF8}, {0xFE}, {0x90, 60, 80}}},
        Case{"DataWithoutStatusDropped", {60, 80, 0xB1, 7, 100}, {{0xB1, 7, 100}}},
        Case{"SysExGathered",
             {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
             {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}},
        Case{"SysExEndedByStatus", {0xF0, 1, 2, 0x90, 60, 1}, {{0xF0, 1, 2, 0xF7}, {0x90, 60, 1}}},
        Case{"RealTimeInsideSysEx", {0xF0, 1, 0xF8, 2, 0xF7}, {{0xF8}, {0xF0, 1, 2, 0xF7}}},
        Case{"SysExCancelsRunningStatus",
             {0x90, 60, 1, 0xF0, 0xF7, 61, 1},
             {{0x90, 60, 1}, {0xF0, 0xF7}}},
        Case{"SystemCommon", {0xF2, 1, 2, 0xF3, 4, 0xF6, 5}, {{0xF2, 1, 2}, {0xF3, 4}, {0xF6}}},
        Case{"StrayEndAndUndefinedIgnored", {0xF7, 0xF4, 0xF5, 60}, {}},
        Case{"StatusInterruptsMessage", {0x90, 60, 0xB0, 7, 100}, {{0xB0, 7, 100}}}),
    tonaril::test::CaseName());

TEST(StreamParserLimits, OverlongSysExIsCutAndStillEnded) {
  Bytes stream{0xF0};
  // With its start and end bytes the stream is 10002 bytes long, so the test needs MaxSysEx to be
  // below that.
  stream.insert(stream.end(), 10000, 0x11);
  stream.push_back(0xF7);
  const auto messages = Parse(stream);
  ASSERT_EQ(messages.size(), 1u);
  // The limit counts 0xF0 and the closing 0xF7, leaving MaxSysEx - 2 data bytes.
  EXPECT_EQ(messages[0].size(), pc::MidiStreamParser::MaxSysEx);
  EXPECT_EQ(messages[0].back(), 0xF7);
}

}  // namespace
