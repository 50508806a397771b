// A flood of MIDI IN bytes during the wait for an answer: a million bytes that hold no answer
// arrive in chunks while the question waits. The receive queue never holds more than its size, no
// byte of the flood is taken as an answer, and once it is over a played note answers as usual.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "midi/mpu401_driver.h"
#include "practice/practice_loop.h"
#include "practice/program.h"
#include "support/scratch_directory.h"
#include "support/scripted_pc.h"
#include "toolkit/module_state.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::ScriptedPc;

constexpr size_t FloodBytes = 1'000'000;
constexpr size_t ChunkBytes = 32;  // one chunk per poll of the answer wait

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

class MidiFlood : public ::testing::Test {
 protected:
  void SetUp() override { ModuleState::ResetAll(); }

  tonaril::test::ScratchDirectory Dir;
};

TEST_F(MidiFlood, QueueStaysWithinItsSizeAndTheNextAnswerCounts) {
  ScriptedPc pc;
  pc.When("Choose the Notes to Practice").Enter();
  pc.When("Choose the octave the notes will be played in").Enter();
  pc.When("Play the note, or press <Space>");

  uint16_t highestCount = 0;
  bool answeredDuringFlood = false;
  const auto watch = [&](ScriptedPc&) {
    if (Mpu.QueueCount > MpuQueueSize && highestCount <= MpuQueueSize) {
      ADD_FAILURE() << "the receive queue holds " << Mpu.QueueCount << " bytes";
    }
    if (Mpu.QueueCount > highestCount) highestCount = Mpu.QueueCount;
    if (Practice.Score.AnswerCount != 0 || Practice.Score.QuestionNumber != 1) answeredDuringFlood = true;
  };
  std::mt19937 random(20240601);
  for (size_t sent = 0; sent < FloodBytes; sent += ChunkBytes) {
    pc.Do(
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
        const uint8_t answer[] = {0x90, static_cast<uint8_t>(asked + (asked + 12 <= 127 ? 12 : -12)), 64};
        p.Machine().FeedMidiIn(answer, sizeof answer);
      },
      "answer in another octave");
  pc.When("1 correct answers out of 1 (100 percent)").Esc();

  EXPECT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_TRUE(pc.ScriptDone());
  EXPECT_FALSE(answeredDuringFlood);
  // Never past full; and filled up to it, so the flood did reach the full-queue path (the steps see
  // the count between polls, after the wait has taken a few of the bytes that arrived).
  EXPECT_LE(highestCount, MpuQueueSize);
  EXPECT_GE(highestCount, MpuQueueSize - ChunkBytes);
  EXPECT_EQ(Practice.Score.AnswerCount, 1);
  EXPECT_EQ(Practice.Score.CorrectCount, 1);
  EXPECT_NE(asked, 0);
}

}  // namespace
