/*
 * Keeps messages, each behind a small header, in a ring of bytes. Push checks the free space,
 * writes header and bytes, then moves WriteAt; the reader looks with Peek, fetches with Copy and
 * frees the space with Pop. Each position is stored by one side alone, and its release store pairs
 * with the other side's acquire load.
 */
#include "pc/message_ring.h"

#include <bit>
#include <cstring>

namespace pc {
namespace {

size_t RoundedCapacity(size_t bytes) {
  // The floor of 12 bytes makes 16 the smallest capacity; 1000 becomes 1024. Only with a power of
  // two does Mask turn a position into an index.
  return std::bit_ceil(bytes < 2 * MessageRing::HeaderBytes ? 2 * MessageRing::HeaderBytes : bytes);
}

}  // namespace

MessageRing::MessageRing(size_t capacityBytes)
    : Bytes(new uint8_t[RoundedCapacity(capacityBytes)]),
      Mask(RoundedCapacity(capacityBytes) - 1) {}

void MessageRing::Write(size_t at, const uint8_t* data, size_t count) {
  const size_t start = at & Mask;
  // With capacity 16, at 30 and count 6, start is 14: 2 bytes go to the end and 4 to the front.
  const size_t first = count < Capacity() - start ? count : Capacity() - start;
  std::memcpy(&Bytes[start], data, first);
  std::memcpy(&Bytes[0], data + first, count - first);
}

void MessageRing::Read(size_t at, uint8_t* data, size_t count) const {
  const size_t start = at & Mask;
  const size_t first = count < Capacity() - start ? count : Capacity() - start;
  std::memcpy(data, &Bytes[start], first);
  std::memcpy(data + first, &Bytes[0], count - first);
}

bool MessageRing::Push(const uint8_t* data, size_t count, uint32_t stamp) {
  const uint64_t write = WriteAt.load(std::memory_order_relaxed);
  // Acquire pairs with the release in Pop: the reader has finished with the old bytes before they
  // are overwritten.
  const uint64_t read = ReadAt.load(std::memory_order_acquire);
  // With 11 bytes free a message of 5 just fits, as its header takes 6.
  if (count == 0 || count > MaxMessage || HeaderBytes + count > Capacity() - (write - read)) {
    // One writer: a plain read-modify-write of its own counters is enough.
    Dropped.store(Dropped.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    DroppedByteCount.store(DroppedByteCount.load(std::memory_order_relaxed) + count,
                           std::memory_order_relaxed);
    return false;
  }
  const uint8_t header[HeaderBytes] = {
      static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
      static_cast<uint8_t>(stamp), static_cast<uint8_t>(stamp >> 8),
      static_cast<uint8_t>(stamp >> 16), static_cast<uint8_t>(stamp >> 24)};
  Write(write, header, HeaderBytes);
  Write(write + HeaderBytes, data, count);
  // Published only now: the reader never sees a message half written.
  WriteAt.store(write + HeaderBytes + count, std::memory_order_release);
  return true;
}

std::optional<MessageRing::Head> MessageRing::Peek() const {
  const uint64_t read = ReadAt.load(std::memory_order_relaxed);
  const uint64_t write = WriteAt.load(std::memory_order_acquire);
  if (write == read) return std::nullopt;
  uint8_t header[HeaderBytes];
  Read(read, header, HeaderBytes);
  return Head{header[0] | static_cast<size_t>(header[1]) << 8,
              header[2] | static_cast<uint32_t>(header[3]) << 8 |
                  static_cast<uint32_t>(header[4]) << 16 | static_cast<uint32_t>(header[5]) << 24};
}

// When room is too small the tail is lost at Pop, which steps over the whole message.
size_t MessageRing::Copy(uint8_t* data, size_t room) const {
  const auto head = Peek();
  if (!head) return 0;
  const size_t count = head->Count < room ? head->Count : room;
  Read(ReadAt.load(std::memory_order_relaxed) + HeaderBytes, data, count);
  return count;
}

void MessageRing::Pop() {
  if (const auto head = Peek())
    ReadAt.store(ReadAt.load(std::memory_order_relaxed) + HeaderBytes + head->Count,
                 std::memory_order_release);
}

// Messages pushed after WriteAt is read here stay in the ring; those skipped do not count as
// dropped.
void MessageRing::Clear() {
  ReadAt.store(WriteAt.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace pc
