// MIDI IN traffic during the wait for an answer.
//
// A flood: a million bytes that hold no answer arrive in chunks, ten times faster than the MIDI
// wire, while the question waits. The program keeps up: the receive queue never backs up, no byte
// of the flood is taken as an answer or lost, and once it is over a played note answers as usual.
//
// A burst: a thousand channel aftertouch messages handed over at once ahead of the answer, as a
// JACK period can bring them. The program reads them at its own full speed: the answer
// behind them counts before the program ever sleeps, and no byte is dropped on the way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "midi/mpu401_driver.h"
#include "pc/services/vectors.h"
#include "practice/practice_loop.h"
#include "practice/program.h"
#include "support/scratch_directory.h"
#include "support/scripted_pc.h"
#include "shared/module_state.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::ScriptedPc;

constexpr size_t FloodBytes = 1'000'000;
constexpr size_t ChunkBytes = 32;  // one chunk a millisecond: 32,000 bytes a second

// Every byte but the note-on status of MIDI channel 1, which alone starts an answer.
std::vector<uint8_t> FloodChunk(std::mt19937& random) {
  std::uniform_int_distribution<int> byte(0, 254);
  std::vector<uint8_t> chunk(ChunkBytes);
  for (uint8_t& b : chunk) {
    const int value = byte(random);
    b = static_cast<uint8_t>(value >= 0x90 ? value + 1 : value);
  }
  return chunk;
}

// Stands in front of the driver's interrupt handler, as a resident program would, and counts the
// interrupts that bring a byte to a full receive queue: each of those bytes is dropped.
struct QueueOverflowWatch {
  static inline pc::InterruptHandler Driver = nullptr;
  static inline int Overflows = 0;

  static void Handler() {
    if (Mpu.ReceiveHandler == ReceiveRoutine::Queue && Mpu.QueueCount >= MpuQueueSize) ++Overflows;
    Driver();
  }
  // In a script step (the program waits there): the vector is set directly, not through a service.
  static void Install(ScriptedPc& pc) {
    Overflows = 0;
    Driver = pc.Machine().Vectors[Mpu.IrqVector];
    pc.Machine().Vectors[Mpu.IrqVector] = &Handler;
  }
};

uint8_t OctaveAbove(uint8_t note) {
  return static_cast<uint8_t>(note + (note + 12 <= 127 ? 12 : -12));
}

class MidiTraffic : public ::testing::Test {
 protected:
  void SetUp() override { ModuleState::ResetAll(); }

  void ToTheFirstQuestion(ScriptedPc& pc) {
    pc.When("Choose the Notes to Practice").Enter();
    pc.When("Choose the octave the notes will be played in").Enter();
    pc.When("Play the note, or press <Space>");
  }

  tonaril::test::ScratchDirectory Dir;
};

TEST_F(MidiTraffic, AFloodFasterThanTheWireNeverBacksUpAndTheNextAnswerCounts) {
  ScriptedPc pc;
  ToTheFirstQuestion(pc);

  uint16_t highestCount = 0;
  bool answeredDuringFlood = false;
  const auto watch = [&](ScriptedPc&) {
    highestCount = std::max(highestCount, Mpu.QueueCount);
    if (Practice.Score.AnswerCount != 0 || Practice.Score.QuestionNumber != 1)
      answeredDuringFlood = true;
  };
  pc.Do(QueueOverflowWatch::Install, "watch the receive queue");
  std::mt19937 random(20240601);
  for (size_t sent = 0; sent < FloodBytes; sent += ChunkBytes) {
    pc.After(1).Do(
        [&watch, chunk = FloodChunk(random)](ScriptedPc& p) {
          watch(p);
          p.Machine().FeedMidiIn(chunk.data(), chunk.size());
        },
        "flood");
  }
  // The flood is over once the wait has taken every byte that reached it.
  pc.WhenScreen(
      [&pc](const ScriptedPc&) { return Mpu.QueueCount == 0 && pc.Machine().Card.Waiting() == 0; },
      "the flood drained");
  uint8_t asked = 0;
  pc.Do(
      [&](ScriptedPc& p) {
        watch(p);
        asked = Practice.CurrentNote;
        const uint8_t answer[] = {0x90, OctaveAbove(asked), 64};
        p.Machine().FeedMidiIn(answer, sizeof answer);
      },
      "answer in another octave");
  pc.When("1 correct answers out of 1 (100 percent)").Esc();

  EXPECT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_TRUE(pc.ScriptDone());
  EXPECT_FALSE(answeredDuringFlood);
  // Between two chunks the wait takes all that came: the queue holds no more than one chunk.
  EXPECT_LE(highestCount, ChunkBytes);
  EXPECT_EQ(QueueOverflowWatch::Overflows, 0);
  EXPECT_EQ(pc.Machine().MidiInDroppedBytes(), 0u);
  EXPECT_EQ(Practice.Score.AnswerCount, 1);
  EXPECT_EQ(Practice.Score.CorrectCount, 1);
  EXPECT_NE(asked, 0);
}

TEST_F(MidiTraffic, AnAnswerBehindAThousandAftertouchMessagesCountsAtOnceAndNothingIsDropped) {
  constexpr size_t Messages = 1000;
  ScriptedPc pc;
  ToTheFirstQuestion(pc);
  uint64_t burstAt = 0;
  size_t outBefore = 0;
  pc.Do(
      [&](ScriptedPc& p) {
        QueueOverflowWatch::Install(p);
        std::vector<uint8_t> burst;
        for (size_t i = 0; i < Messages; ++i) burst.insert(burst.end(), {0xA0, 0x3C, 0x40});
        burst.insert(burst.end(), {0x90, OctaveAbove(Practice.CurrentNote), 64});
        burstAt = p.NowMicros();
        outBefore = p.MidiOutBytes.size();
        p.Machine().FeedMidiIn(burst.data(), burst.size());
      },
      "a thousand aftertouch messages and the answer in one piece");
  pc.When("1 correct answers out of 1 (100 percent)").Esc();

  EXPECT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_TRUE(pc.ScriptDone());
  EXPECT_EQ(Practice.Score.AnswerCount, 1);
  EXPECT_EQ(Practice.Score.CorrectCount, 1);
  EXPECT_EQ(QueueOverflowWatch::Overflows, 0);
  EXPECT_EQ(pc.Machine().MidiInDroppedBytes(), 0u);
  // Counted when the wait's clean-up sends its first byte (the reset of MIDI OUT), on the virtual
  // clock: the wait read all 3003 bytes without sleeping once, so no time passed.
  ASSERT_GT(pc.MidiOutBytes.size(), outBefore);
  EXPECT_EQ(pc.MidiOutTimes[outBefore], burstAt);
}

}  // namespace
