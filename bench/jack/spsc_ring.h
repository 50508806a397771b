#pragma once
// A fixed-size ring of values from one thread to one other, without a lock, an allocation or a
// wait: what a JACK process callback may use. Push fails when the ring is full.
#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace jackbench {

template <typename T, size_t Size>
class SpscRing {
  static_assert((Size & (Size - 1)) == 0, "a power of two");

 public:
  bool Push(const T& value) {
    const size_t write = WriteAt.load(std::memory_order_relaxed);
    if (write - ReadAt.load(std::memory_order_acquire) >= Size) return false;
    Slots[write & (Size - 1)] = value;
    WriteAt.store(write + 1, std::memory_order_release);
    return true;
  }

  std::optional<T> Pop() {
    const size_t read = ReadAt.load(std::memory_order_relaxed);
    if (read == WriteAt.load(std::memory_order_acquire)) return std::nullopt;
    T value = Slots[read & (Size - 1)];
    ReadAt.store(read + 1, std::memory_order_release);
    return value;
  }

  // The next value without taking it (reader only).
  const T* Front() const {
    const size_t read = ReadAt.load(std::memory_order_relaxed);
    if (read == WriteAt.load(std::memory_order_acquire)) return nullptr;
    return &Slots[read & (Size - 1)];
  }

 private:
  std::array<T, Size> Slots{};
  alignas(64) std::atomic<size_t> WriteAt{0};
  alignas(64) std::atomic<size_t> ReadAt{0};
};

}  // namespace jackbench
