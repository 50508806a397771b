#pragma once
// Whole messages from one thread to one other through a ring of fixed size, without a lock, an
// allocation or a wait on either side: what a real-time thread (a JACK process callback) may use.
// Each message is its length, a 32-bit stamp its writer gives it (a frame time, or 0) and its
// bytes. A message goes in whole or not at all, and the reader sees it only once all of it is
// written.
//
// One writer thread and one reader thread at a time; either side may pass to another thread only
// with a happens-before between the two (a join, or an atomic handed over with release/acquire).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace pc {

class MessageRing {
 public:
  static constexpr size_t HeaderBytes = 6;      // length (2 bytes) and stamp (4)
  static constexpr size_t MaxMessage = 0xFFFF;  // the longest message; the ring may hold less

  struct Head {
    size_t Count = 0;
    uint32_t Stamp = 0;
  };

  // Room for capacityBytes of headers and messages, rounded up to a power of two.
  explicit MessageRing(size_t capacityBytes);
  MessageRing(const MessageRing&) = delete;
  MessageRing& operator=(const MessageRing&) = delete;

  size_t Capacity() const { return Mask + 1; }

  // Writer. False, with nothing written and the drop counted, when the ring has no room for the
  // whole message (or it is empty or longer than MaxMessage).
  bool Push(const uint8_t* data, size_t count, uint32_t stamp = 0);
  uint64_t DroppedMessages() const { return Dropped.load(std::memory_order_relaxed); }
  uint64_t DroppedBytes() const { return DroppedByteCount.load(std::memory_order_relaxed); }

  // Reader. The next whole message's length and stamp, nothing when there is none.
  std::optional<Head> Peek() const;
  // Copies the next message's bytes (at most room of them) without taking it; gives the count.
  size_t Copy(uint8_t* data, size_t room) const;
  // Takes the next message out.
  void Pop();
  // Takes every message out.
  void Clear();
  // Any thread: whether the ring held nothing at the moment it looked.
  bool Empty() const {
    return ReadAt.load(std::memory_order_acquire) == WriteAt.load(std::memory_order_acquire);
  }

 private:
  void Write(size_t at, const uint8_t* data, size_t count);
  void Read(size_t at, uint8_t* data, size_t count) const;

  std::unique_ptr<uint8_t[]> Bytes;
  size_t Mask;
  // Positions count up without wrapping (64 bits); the index in Bytes is position & Mask.
  alignas(64) std::atomic<uint64_t> ReadAt{0};   // written by the reader
  alignas(64) std::atomic<uint64_t> WriteAt{0};  // written by the writer
  std::atomic<uint64_t> Dropped{0};              // the writer's
  std::atomic<uint64_t> DroppedByteCount{0};
};

}  // namespace pc
