// The computer keyboard as a piano: which key plays which note, the octave keys, the keys that
// still reach the PC, and note-offs on the host's clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/console/piano/keyboard_piano.h"

namespace {

using Bytes = std::vector<uint8_t>;
using host::KeyboardPiano;
constexpr uint64_t Ms = 1000;

pc::KeyPair Char(char c, uint8_t scanCode = 0x1E) { return {static_cast<uint8_t>(c), scanCode}; }
Bytes On(int note) { return {0x90, static_cast<uint8_t>(note), 80}; }
Bytes Off(int note) { return {0x80, static_cast<uint8_t>(note), 64}; }

class KeyboardPianoTest : public ::testing::Test {
 protected:
  // Each key typed at the given time; gives what went to the card.
  std::vector<Bytes> Type(const std::string& keys, uint64_t at = 0) {
    Sent.clear();
    for (char c : keys) Piano.Take(Char(c), at);
    return Sent;
  }
  std::vector<Bytes> Sent;
  KeyboardPiano Piano{
      [this](const uint8_t* data, size_t count) { Sent.emplace_back(data, data + count); }};
};

TEST_F(KeyboardPianoTest, OffUntilF12AndAllKeysGoToThePc) {
  EXPECT_FALSE(Piano.On());
  EXPECT_FALSE(Piano.Take(Char('a'), 0));
  EXPECT_TRUE(Sent.empty());
  Piano.Toggle();
  EXPECT_TRUE(Piano.On());
  EXPECT_TRUE(Piano.Take(Char('a'), 0));
  Piano.Toggle();
  EXPECT_FALSE(Piano.On());
  EXPECT_FALSE(Piano.Take(Char('a'), 0));
}

TEST_F(KeyboardPianoTest, TheRowPlaysTheOctaveFromMiddleC) {
  Piano.Toggle();
  const struct {
    char Key;
    int Note;
  } cases[] = {{'a', 60}, {'w', 61}, {'s', 62}, {'e', 63}, {'d', 64},
               {'f', 65}, {'t', 66}, {'g', 67}, {'y', 68}, {'h', 69},
               {'u', 70}, {'j', 71}, {'k', 72}, {'A', 60}, {'K', 72}};
  uint64_t now = 0;
  for (const auto& c : cases) {
    now += 1000 * Ms;  // each note ended before the next
    Piano.Expire(now);
    EXPECT_EQ(Type(std::string(1, c.Key), now), std::vector<Bytes>{On(c.Note)}) << c.Key;
  }
}

// Every key that plays no note reaches the PC as with the piano off: the practice screen's C, O and
// Q, the menus' digits and arrows, Space, Enter and Esc.
TEST_F(KeyboardPianoTest, KeysThatPlayNoNoteReachThePc) {
  Piano.Toggle();
  for (const pc::KeyPair key :
       {pc::KeyPair{' ', 0x39}, pc::KeyPair{13, 0x1C}, pc::KeyPair{27, 0x01}, Char('c', 0x2E),
        Char('C', 0x2E), Char('o', 0x18), Char('O', 0x18), Char('q', 0x10), Char('Q', 0x10),
        Char('1', 0x02), Char('8', 0x09), Char('l', 0x26), pc::KeyPair{0, 72} /* Up */,
        pc::KeyPair{0, 80} /* Down */, pc::KeyPair{0, 30} /* Alt-A */,
        pc::KeyPair{'a', 0} /* Alt and digits */, pc::KeyPair{1, 0x1E} /* Ctrl-A */}) {
    EXPECT_FALSE(Piano.Take(key, 0)) << int{key.Character} << "/" << int{key.ScanCode};
  }
  EXPECT_TRUE(Sent.empty());
  // The piano's own keys stay the piano's.
  for (const pc::KeyPair key : {Char('a', 0x1E), Char('W', 0x11), Char('z', 0x2C), Char('x', 0x2D)})
    EXPECT_TRUE(Piano.Take(key, 0)) << int{key.Character};
}

TEST_F(KeyboardPianoTest, ZAndXMoveByOctavesWithinTheMidiRange) {
  Piano.Toggle();
  EXPECT_EQ(Type("z"), std::vector<Bytes>{});
  EXPECT_EQ(Piano.LowestC(), 48);
  Piano.Expire(0);
  EXPECT_EQ(Type("a", 1000 * Ms), std::vector<Bytes>{On(48)});
  EXPECT_EQ(Type("zzzzzzzz", 2000 * Ms), std::vector<Bytes>{Off(48)});  // its time was up
  EXPECT_EQ(Piano.LowestC(), 0);
  EXPECT_EQ(Type("a", 3000 * Ms), std::vector<Bytes>{On(0)});
  Type("XXXXXXXXXXXX", 4000 * Ms);
  EXPECT_EQ(Piano.LowestC(), KeyboardPiano::HighestC);
  EXPECT_EQ(Type("k", 5000 * Ms), std::vector<Bytes>{On(120)});  // the top stays in range
}

TEST_F(KeyboardPianoTest, EachNoteEndsAShortTimeLater) {
  Piano.Toggle();
  Type("a", 100 * Ms);
  Type("d", 200 * Ms);
  EXPECT_EQ(Piano.Deadline(), 100 * Ms + KeyboardPiano::NoteMicros);
  Sent.clear();
  Piano.Expire(100 * Ms + KeyboardPiano::NoteMicros - 1);
  EXPECT_TRUE(Sent.empty());
  Piano.Expire(100 * Ms + KeyboardPiano::NoteMicros);
  EXPECT_EQ(Sent, std::vector<Bytes>{Off(60)});
  EXPECT_EQ(Piano.Deadline(), 200 * Ms + KeyboardPiano::NoteMicros);
  Sent.clear();
  Piano.Expire(200 * Ms + KeyboardPiano::NoteMicros);
  EXPECT_EQ(Sent, std::vector<Bytes>{Off(64)});
  EXPECT_FALSE(Piano.Deadline());
}

TEST_F(KeyboardPianoTest, AKeyAgainStartsItsNoteAgainAndSwitchingOffEndsEveryNote) {
  Piano.Toggle();
  Type("a", 0);
  EXPECT_EQ(Type("a", 100 * Ms), (std::vector<Bytes>{Off(60), On(60)}));  // an auto-repeat, say
  EXPECT_EQ(Piano.Deadline(), 100 * Ms + KeyboardPiano::NoteMicros);
  Type("s", 150 * Ms);
  Sent.clear();
  Piano.Toggle();
  EXPECT_EQ(Sent, (std::vector<Bytes>{Off(60), Off(62)}));
  EXPECT_FALSE(Piano.Deadline());
}

}  // namespace
