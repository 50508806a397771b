#pragma once
// What is opened once per process (a module, a library): opened by whichever thread asks first,
// the others waiting for that, and kept for good, as nothing opened is ever closed.
#include <atomic>
#include <mutex>

namespace host {

template <class Outcome>
class OpenedOnce {
 public:
  // open()'s outcome: called by the first call only, on its thread; a call while it runs waits.
  template <class Open>
  const Outcome& Get(Open&& open) {
    std::call_once(Once, [&] {
      Kept = open();
      Done.store(true, std::memory_order_release);
    });
    return Kept;
  }
  // The outcome once an opening has ended; null before and while it runs (waits for nothing).
  const Outcome* IfDone() const { return Done.load(std::memory_order_acquire) ? &Kept : nullptr; }

 private:
  std::once_flag Once;
  Outcome Kept{};
  std::atomic<bool> Done{false};
};

}  // namespace host
