// Whole messages through the lock-free ring between two threads: they come out as they went in, in
// order and with their stamps, across the ring's wrap; a message that does not fit is refused whole
// and counted; a reader racing a writer never sees a message torn or out of order.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pc/message_ring.h"

namespace {

using Bytes = std::vector<uint8_t>;
using pc::MessageRing;

struct Taken {
  Bytes Message;
  uint32_t Stamp;
  bool operator==(const Taken&) const = default;
};

std::vector<Taken> TakeAll(MessageRing& ring) {
  std::vector<Taken> all;
  while (const auto head = ring.Peek()) {
    Bytes message(head->Count);
    EXPECT_EQ(ring.Copy(message.data(), message.size()), head->Count);
    ring.Pop();
    all.push_back({message, head->Stamp});
  }
  return all;
}

TEST(MessageRing, MessagesComeOutWholeInOrderWithTheirStampsAcrossTheWrap) {
  MessageRing ring(64);
  const std::vector<Taken> messages = {{{0xC1, 0x05}, 1},
                                       {{0xB1, 0x07, 0x64}, 0xFFFFFFFF},
                                       {{0xF8}, 0},
                                       {{0x91, 0x3C, 0x50}, 0x01020304},
                                       {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, 77}};
  // Rounds of pushing and taking move the positions past the ring's end again and again, so that
  // headers and bytes straddle the wrap at every offset.
  for (int round = 0; round < 40; ++round) {
    for (const auto& m : messages)
      ASSERT_TRUE(ring.Push(m.Message.data(), m.Message.size(), m.Stamp)) << round;
    ASSERT_EQ(TakeAll(ring), messages) << round;
    const uint8_t odd[] = {0xFE};  // shifts the next round's start by seven bytes
    ASSERT_TRUE(ring.Push(odd, 1, round));
    ASSERT_EQ(TakeAll(ring), (std::vector<Taken>{{{0xFE}, uint32_t(round)}}));
  }
  EXPECT_EQ(ring.DroppedMessages(), 0u);
}

TEST(MessageRing, MessageThatDoesNotFitIsRefusedWholeAndCounted) {
  MessageRing ring(64);
  EXPECT_EQ(ring.Capacity(), 64u);
  const Bytes big(40, 0x11);  // 46 of the 64 with its header: a second has no room
  ASSERT_TRUE(ring.Push(big.data(), big.size()));
  EXPECT_FALSE(ring.Push(big.data(), big.size()));
  // What fits still goes in after the refused one, and nothing of the refused one came in.
  const Bytes note = {0x90, 0x3C, 0x40};
  EXPECT_TRUE(ring.Push(note.data(), note.size(), 9));
  EXPECT_EQ(TakeAll(ring), (std::vector<Taken>{{big, 0}, {note, 9}}));
  EXPECT_EQ(ring.DroppedMessages(), 1u);
  EXPECT_EQ(ring.DroppedBytes(), 40u);

  // Empty and overlong messages are refused (and counted) too.
  EXPECT_FALSE(ring.Push(note.data(), 0));
  MessageRing large(2 * MessageRing::MaxMessage);
  const Bytes tooLong(MessageRing::MaxMessage + 1, 0x22);
  EXPECT_FALSE(large.Push(tooLong.data(), tooLong.size()));
  EXPECT_TRUE(large.Empty());
  const Bytes longest(MessageRing::MaxMessage, 0x33);
  EXPECT_TRUE(large.Push(longest.data(), longest.size()));
  EXPECT_EQ(TakeAll(large), (std::vector<Taken>{{longest, 0}}));
  EXPECT_EQ(large.DroppedMessages(), 1u);
}

TEST(MessageRing, CopyLeavesTheMessageAndClearEmpties) {
  MessageRing ring(32);
  const Bytes note = {0x90, 0x3C, 0x40};
  ASSERT_TRUE(ring.Push(note.data(), note.size(), 5));
  uint8_t two[2] = {};
  EXPECT_EQ(ring.Copy(two, 2), 2u);  // as much as there is room for
  EXPECT_EQ(two[1], 0x3C);
  ASSERT_TRUE(ring.Peek());
  EXPECT_EQ(ring.Peek()->Count, 3u);
  ring.Clear();
  EXPECT_TRUE(ring.Empty());
  EXPECT_EQ(ring.Copy(two, 2), 0u);
  ring.Pop();  // nothing to take: no effect
  EXPECT_TRUE(ring.Empty());
}

// A writer thread pushes as fast as it can into a small ring that the reader drains at its own
// pace: everything that was accepted comes out intact and in order, and accepted plus refused is
// everything that was offered.
TEST(MessageRing, ReaderRacingAWriterSeesEveryAcceptedMessageIntact) {
  MessageRing ring(256);
  constexpr uint32_t Offered = 200'000;
  uint32_t accepted = 0;
  std::thread writer([&] {
    uint8_t message[24];
    for (uint32_t n = 0; n < Offered; ++n) {
      const size_t count = 1 + n % sizeof message;
      for (size_t i = 0; i < count; ++i) message[i] = static_cast<uint8_t>(n + i);
      if (ring.Push(message, count, n)) ++accepted;
    }
  });
  uint32_t received = 0;
  int64_t lastStamp = -1;
  bool writerDone = false;
  for (;;) {
    const auto head = ring.Peek();
    if (!head) {
      if (writerDone) break;
      // one more look, then stop
      if (ring.DroppedMessages() + received >= Offered) writerDone = true;
      std::this_thread::yield();
      continue;
    }
    uint8_t message[24];
    ASSERT_EQ(ring.Copy(message, sizeof message), head->Count);
    const uint32_t n = head->Stamp;
    ASSERT_GT(int64_t{n}, lastStamp);
    ASSERT_EQ(head->Count, 1 + n % sizeof message);
    for (size_t i = 0; i < head->Count; ++i)
      ASSERT_EQ(message[i], static_cast<uint8_t>(n + i)) << n;
    lastStamp = n;
    ring.Pop();
    ++received;
  }
  writer.join();
  EXPECT_EQ(received, accepted);
  EXPECT_EQ(accepted + ring.DroppedMessages(), Offered);
  EXPECT_GT(received, 0u);
}

}  // namespace
