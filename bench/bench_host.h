#pragma once
// A host for benchmarks: the real clock, no terminal. The benchmark plays the user from the
// program's own waits (OnWait sees the screen whenever the program waits) and can feed MIDI IN from
// another thread, as a real MIDI callback would.
#include <functional>
#include <string>
#include <vector>

#include "host/real_clock.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace bench {

class BenchHost : public pc::Host {
 public:
  explicit BenchHost(pc::MachineConfig config = {}) : Pc(*this, config) {}

  uint64_t NowMicros() override { return Clock.NowMicros(); }
  void Wait(uint64_t deadlineMicros, pc::WaitKind kind) override {
    if (OnWait && OnWait(kind)) return;
    Clock.SleepUntil(deadlineMicros, -1, kind == pc::WaitKind::Delay);
  }

  // The shown screen as 25 rows of 80 characters.
  std::string Screen() const {
    const uint8_t* memory = Pc.Display.Shown();
    std::string text;
    for (int i = 0; i < pc::TextColumns * pc::TextRows; ++i) {
      text += static_cast<char>(memory[i * 2]);
      if (i % pc::TextColumns == pc::TextColumns - 1) text += '\n';
    }
    return text;
  }

  // MIDI IN from a host thread: the bytes enter the card and the program's thread wakes.
  void Feed(std::initializer_list<uint8_t> bytes) {
    const std::vector<uint8_t> data(bytes);
    Pc.FeedMidiIn(data.data(), data.size());
    Clock.Wake();
  }

  // Returns true when it did something the program should see at once (the wait then ends early).
  std::function<bool(pc::WaitKind)> OnWait;
  host::RealClock Clock;
  pc::Machine Pc;
};

// From a wait: steps through the start-up menus (Enter); true once the answer prompt shows.
bool ThroughMenus(BenchHost& host, const std::string& screen);

// The program answering `answers` questions right, each from another thread 2 ms after it is
// asked, as a MIDI callback would: the microseconds from each note-on handed over to "Correct!" in
// the text memory. atEachWait runs at every wait once the screen was read, where the real host
// draws.
std::vector<double> AnswerLatencies(int answers, const std::function<void()>& atEachWait = {});

// Median and percentile of a sample, in place.
double Percentile(std::vector<double>& values, double fraction);

}  // namespace bench
