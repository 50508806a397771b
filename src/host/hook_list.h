#pragma once
// A list of functions that a host part calls, each added where what it serves is wired and kept
// while the handle its Add gave lives; they are called in the order they were added. The real host
// has two: the listeners to the screen shown at each of the program's waits, and the sources of
// its own deadlines that end the program's idle sleep early.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace host {

template <class Signature>
class HookList;

template <class Result, class... Args>
class HookList<Result(Args...)> {
 public:
  using Hook = std::function<Result(Args...)>;

  // Keeps its hook in the list until it is dropped, destroyed or given another; the list outlives
  // it.
  class Handle {
   public:
    Handle() = default;
    Handle(Handle&& other) noexcept
        : List(std::exchange(other.List, nullptr)), Id(other.Id) {}
    Handle& operator=(Handle&& other) noexcept {
      if (this != &other) {
        Drop();
        List = std::exchange(other.List, nullptr);
        Id = other.Id;
      }
      return *this;
    }
    ~Handle() { Drop(); }
    void Drop() {
      if (List) List->Remove(Id);
      List = nullptr;
    }

   private:
    friend class HookList;
    Handle(HookList* list, uint64_t id) : List(list), Id(id) {}
    HookList* List = nullptr;
    uint64_t Id = 0;
  };

  HookList() = default;
  HookList(const HookList&) = delete;
  HookList& operator=(const HookList&) = delete;

  [[nodiscard]] Handle Add(Hook hook) {
    Hooks.push_back({++LastId, std::move(hook)});
    return Handle(this, LastId);
  }
  // visit(hook) for each hook, in the order they were added. A hook adds or drops none meanwhile.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (const Entry& entry : Hooks) visit(entry.Call);
  }

 private:
  struct Entry {
    uint64_t Id;
    Hook Call;
  };
  void Remove(uint64_t id) {
    std::erase_if(Hooks, [id](const Entry& entry) { return entry.Id == id; });
  }

  std::vector<Entry> Hooks;
  uint64_t LastId = 0;
};

using Listeners = HookList<void()>;
inline void CallAll(const Listeners& listeners) {
  listeners.ForEach([](const Listeners::Hook& listener) { listener(); });
}

// Each source gives the time (the host's clock, in microseconds) it must be woken at, if any.
using DeadlineSources = HookList<std::optional<uint64_t>()>;
// The earliest of bound and the sources' deadlines.
inline uint64_t Earliest(const DeadlineSources& sources, uint64_t bound) {
  sources.ForEach([&bound](const DeadlineSources::Hook& source) {
    if (const auto deadline = source()) bound = std::min(bound, *deadline);
  });
  return bound;
}

}  // namespace host
