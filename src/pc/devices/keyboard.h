#pragma once
// The BIOS type-ahead buffer of (character, scan code) pairs. The host feeds it, from any thread.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "pc/services/bios_keyboard.h"

namespace pc {

class Keyboard {
 public:
  static constexpr size_t Capacity = 64;  // keys beyond it are dropped, as a full BIOS buffer does

  bool Push(KeyPair key);
  bool Waiting() const;
  std::optional<KeyPair> Pop();
  void Flush();
  size_t Count() const;

 private:
  mutable std::mutex Lock;
  std::deque<KeyPair> Keys;
};

}  // namespace pc
