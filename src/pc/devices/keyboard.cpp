/*
 * Keeps keys in arrival order behind one mutex, so that host threads can add them while the
 * program takes them.
 */
#include "pc/devices/keyboard.h"

namespace pc {

bool Keyboard::Push(KeyPair key) {
  std::lock_guard guard(Lock);
  if (Keys.size() >= Capacity) return false;
  Keys.push_back(key);
  return true;
}

bool Keyboard::Waiting() const {
  std::lock_guard guard(Lock);
  return !Keys.empty();
}

std::optional<KeyPair> Keyboard::Pop() {
  std::lock_guard guard(Lock);
  // Tested again under this lock, as a key that Waiting reported may have been taken or flushed
  // since.
  if (Keys.empty()) return std::nullopt;
  KeyPair key = Keys.front();
  Keys.pop_front();
  return key;
}

void Keyboard::Flush() {
  std::lock_guard guard(Lock);
  Keys.clear();
}

size_t Keyboard::Count() const {
  std::lock_guard guard(Lock);
  return Keys.size();
}

}  // namespace pc
