/*
 * Plays a drill session against the real program and times its answers. The program runs on the
 * calling thread, and its waits call OnWait, which reads the screen, steps through the menus and
 * decides when an answer is due. A second thread then feeds the note in. The two share
 * questionNote, wantAnswer and sentAt as atomics, while the verdict state belongs to the callback
 * alone.
 */
#include "bench_host.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "pc/services/exit_chain.h"
#include "practice/program.h"

namespace bench {

bool ThroughMenus(BenchHost& host, const std::string& screen) {
  if (screen.find("Choose the") != std::string::npos) {
    // Several waits can pass on one menu, so Enter is pushed only when no key is pending; extras
    // could spill into later screens.
    if (!host.Pc.Keys.Waiting()) host.Pc.Keys.Push({13, 0x1C});
    return false;
  }
  return screen.find("Play the note") != std::string::npos;
}

std::vector<double> AnswerLatencies(int answers, const std::function<void()>& atEachWait) {
  BenchHost host;
  std::atomic<int> questionNote{-1};
  host.Pc.AddMidiOutListener([&](const pc::MidiMessage& m) {
    if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] != 0) questionNote = m[1];
  });
  std::vector<double> micros;
  std::atomic<uint64_t> sentAt{0};
  std::atomic<bool> wantAnswer{false};
  int answered = 0;
  bool waitingVerdict = false;
  std::string answeredQuestion;  // the "Note Number" row of the question last answered
  host.OnWait = [&](pc::WaitKind) {
    const std::string screen = host.Screen();
    if (atEachWait) atEachWait();
    if (waitingVerdict) {
      if (screen.find("Correct!") == std::string::npos) return false;
      micros.push_back(static_cast<double>(host.NowMicros() - sentAt.load()));
      waitingVerdict = false;
      ++answered;
      return false;
    }
    if (!ThroughMenus(host, screen) || screen.find("Correct!") != std::string::npos) return false;
    // A row takes 81 characters with its newline, so row 6, counted from 0, starts at 486.
    const std::string question = screen.substr(6 * 81, 80);
    if (question == answeredQuestion) return false;
    if (answered >= answers) {
      if (!host.Pc.Keys.Waiting()) host.Pc.Keys.Push({'q', 0x10});
      return true;
    }
    answeredQuestion = question;
    waitingVerdict = true;
    wantAnswer = true;
    return false;
  };
  // The MIDI keyboard: answers from its own thread, as a MIDI callback would.
  std::atomic<bool> done{false};
  std::thread keyboard([&] {
    while (!done) {
      // The exchange reads and clears the request in one step, so one request yields one note.
      if (!wantAnswer.exchange(false)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      // the program is in its answer wait
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      sentAt = host.NowMicros();
      host.Feed({0x90, static_cast<uint8_t>(questionNote.load() + 12), 64});
    }
  });
  pc::RunProgram(RunTonaril);
  done = true;
  keyboard.join();
  return micros;
}

double Percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Nearest rank: 10 values at 0.5 give ceil(5) - 1 = index 4. At fraction 0 the subtraction wraps
  // around, so the return picks index 0 itself.
  const size_t index =
      std::min(values.size() - 1, static_cast<size_t>(std::ceil(fraction * values.size())) - 1);
  return values[fraction <= 0 ? 0 : index];
}

}  // namespace bench
