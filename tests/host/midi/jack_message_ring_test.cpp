// Whole MIDI messages through the ring between the program thread and the JACK process callback:
// they come out as they went in, in order, across the ring's wrap; a message that does not fit is
// refused whole, and one whose bytes are not all there yet is not taken.
#include <gtest/gtest.h>

#include <memory>

#include "host/midi/jack_message_ring.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct RingDeleter {
  void operator()(jack_ringbuffer_t* ring) const { jack_ringbuffer_free(ring); }
};
using Ring = std::unique_ptr<jack_ringbuffer_t, RingDeleter>;

// jack_ringbuffer rounds its size up to a power of two and keeps one byte free: 63 usable here.
Ring SmallRing() { return Ring(jack_ringbuffer_create(64)); }

bool Push(jack_ringbuffer_t* ring, const Bytes& message) {
  return host::PushMessage(ring, message.data(), message.size());
}

// Every whole message in the ring, taken out.
std::vector<Bytes> TakeAll(jack_ringbuffer_t* ring) {
  std::vector<Bytes> messages;
  while (const size_t count = host::NextMessageSize(ring)) {
    Bytes message(count);
    host::PeekMessage(ring, message.data(), count);
    host::DropMessage(ring);
    messages.push_back(message);
  }
  return messages;
}

TEST(JackMessageRing, MessagesComeOutWholeAndInOrderAcrossTheWrap) {
  Ring ring = SmallRing();
  const std::vector<Bytes> messages = {
      {0xC1, 0x05}, {0xB1, 0x07, 0x64}, {0xF8}, {0x91, 0x3C, 0x50},
      {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0x81, 0x3C, 0x40}};
  // Rounds of pushing and taking move the read and write positions past the ring's end and back,
  // so messages straddle the wrap, their length bytes as well as their data.
  for (int round = 0; round < 20; ++round) {
    for (const auto& message : messages) ASSERT_TRUE(Push(ring.get(), message)) << round;
    ASSERT_EQ(TakeAll(ring.get()), messages) << round;
    ASSERT_TRUE(Push(ring.get(), {0xFE}));  // an odd byte count shifts the next round's start
    ASSERT_EQ(TakeAll(ring.get()), std::vector<Bytes>{{0xFE}});
  }
}

TEST(JackMessageRing, PeekLeavesTheMessageForTheNextCycle) {
  Ring ring = SmallRing();
  ASSERT_TRUE(Push(ring.get(), {0x90, 0x3C, 0x40}));
  Bytes first(3);
  ASSERT_EQ(host::NextMessageSize(ring.get()), 3u);
  host::PeekMessage(ring.get(), first.data(), first.size());
  EXPECT_EQ(first, (Bytes{0x90, 0x3C, 0x40}));
  EXPECT_EQ(TakeAll(ring.get()), std::vector<Bytes>{first});
}

TEST(JackMessageRing, MessageThatDoesNotFitIsRefusedWhole) {
  Ring ring = SmallRing();
  // 40 data bytes and their length: 42 of the 63; a second one has no room.
  const Bytes big(40, 0x11);
  ASSERT_TRUE(Push(ring.get(), big));
  EXPECT_FALSE(Push(ring.get(), big));
  // What fits still goes in after the refused one, and nothing of the refused one came in.
  EXPECT_TRUE(Push(ring.get(), {0x90, 0x3C, 0x40}));
  EXPECT_EQ(TakeAll(ring.get()), (std::vector<Bytes>{big, {0x90, 0x3C, 0x40}}));

  const Bytes nothing;
  EXPECT_FALSE(Push(ring.get(), nothing));
  const Bytes tooLong(host::MaxRingMessage + 1, 0x22);
  Ring large(jack_ringbuffer_create(2 * host::MaxRingMessage + 16));
  EXPECT_FALSE(Push(large.get(), tooLong));
  EXPECT_EQ(host::NextMessageSize(large.get()), 0u);
}

TEST(JackMessageRing, MessageHalfWrittenIsNotTaken) {
  Ring ring = SmallRing();
  // The writer's length is in the ring, its bytes not yet: what the reader may see mid-push.
  const char length[2] = {3, 0};
  jack_ringbuffer_write(ring.get(), length, 2);
  jack_ringbuffer_write(ring.get(), "\x90\x3C", 2);
  EXPECT_EQ(host::NextMessageSize(ring.get()), 0u);
  jack_ringbuffer_write(ring.get(), "\x40", 1);
  EXPECT_EQ(TakeAll(ring.get()), std::vector<Bytes>{(Bytes{0x90, 0x3C, 0x40})});
}

}  // namespace
