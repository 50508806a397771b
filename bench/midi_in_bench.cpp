#include "midi_in_bench.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "bench_host.h"
#include "midi/mpu401_driver.h"
#include "pc/services/exit_chain.h"
#include "practice/practice_loop.h"
#include "practice/program.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// In front of the driver's interrupt handler: a byte that arrives while the receive queue is full
// is dropped by the driver.
pc::InterruptHandler DriverHandler = nullptr;
uint64_t QueueOverflows = 0;

void OverflowWatch() {
  if (Mpu.ReceiveHandler == ReceiveRoutine::Queue && Mpu.QueueCount >= MpuQueueSize)
    ++QueueOverflows;
  DriverHandler();
}

// The program's side of a run, seen from its waits: steps through the start-up menus with Enter,
// installs the overflow watch once the interface is open, and tells when the program waits for the
// answer to a question not yet answered. Ends the program with Q once told to.
class ProgramWatch {
 public:
  explicit ProgramWatch(BenchHost& host) : Host(host) {
    QueueOverflows = 0;
    Host.Pc.AddMidiOutListener([this](const pc::MidiMessage& m) {
      if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] != 0) QuestionNote = m[1];
    });
    Host.Pc.AddMidiOutByteListener([this](uint8_t) {
      if (AwaitingCount) {
        CountedAt = Host.NowMicros();
        AwaitingCount = false;
      }
    });
    Host.OnWait = [this](pc::WaitKind) { return OnWait(); };
  }

  // Any thread.
  std::atomic<bool> WaitsForAnswer{false};  // set once per question, taken by the feeder
  std::atomic<int> QuestionNote{-1};
  std::atomic<bool> Finish{false};
  // Program thread, read by the feeder once the count has come.
  std::atomic<bool> AwaitingCount{false};
  std::atomic<uint64_t> CountedAt{0};

 private:
  bool OnWait() {
    const std::string screen = Host.Screen();
    if (screen.find("Choose the") != std::string::npos) {
      if (!Host.Pc.Keys.Waiting()) Host.Pc.Keys.Push({13, 0x1C});
      return false;
    }
    if (screen.find("Play the note") == std::string::npos ||
        screen.find("Correct!") != std::string::npos) {
      return false;
    }
    if (!DriverHandler && Mpu.MpuIsOpen) {
      DriverHandler = Host.Pc.Vectors[Mpu.IrqVector];
      Host.Pc.Vectors[Mpu.IrqVector] = &OverflowWatch;
    }
    if (Finish) {
      if (!Host.Pc.Keys.Waiting()) Host.Pc.Keys.Push({'q', 0x10});
      return true;
    }
    const std::string question = screen.substr(6 * 81, 80);  // "Note Number n"
    if (question != LastQuestion) {
      LastQuestion = question;
      WaitsForAnswer = true;
    }
    return false;
  }

  BenchHost& Host;
  std::string LastQuestion;
};

uint8_t AnswerTo(int questionNote) {
  const int note = questionNote + 12 <= 127 ? questionNote + 12 : questionNote - 12;
  return static_cast<uint8_t>(note);
}

// Waits, bounded, for the flag; false when the bound passed.
bool WaitFor(const std::atomic<bool>& flag, bool value, std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  while (flag.load() != value) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

uint64_t Dropped(const BenchHost& host) { return host.Pc.MidiInDroppedBytes() + QueueOverflows; }

}  // namespace

BurstFigures MeasureBurst(int rounds, int messages) {
  BurstFigures figures;
  figures.Messages = messages;
  BenchHost host;
  ProgramWatch watch(host);
  std::vector<double> drains;
  std::thread feeder([&] {
    for (int round = 0; round < 2 * rounds; ++round) {
      if (!WaitFor(watch.WaitsForAnswer, true, std::chrono::seconds(10))) break;
      watch.WaitsForAnswer = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the program sleeps in its wait
      const bool behind = round % 2 == 1;
      std::vector<uint8_t> bytes;
      if (behind) {
        for (int i = 0; i < messages; ++i) bytes.insert(bytes.end(), {0xA0, 0x3C, 0x40});
      }
      bytes.insert(bytes.end(), {0x90, AnswerTo(watch.QuestionNote), 64});
      watch.AwaitingCount = true;
      const uint64_t sentAt = host.NowMicros();
      host.Pc.FeedMidiIn(bytes.data(), bytes.size());
      host.Clock.Wake();
      ++figures.Answers;
      if (!WaitFor(watch.AwaitingCount, false, std::chrono::seconds(10))) break;
      const double micros = static_cast<double>(watch.CountedAt - sentAt);
      (behind ? figures.BehindMicros : figures.AloneMicros).push_back(micros);
      if (behind) drains.push_back(bytes.size() / (micros / 1e6));
    }
    watch.Finish = true;
    host.Clock.Wake();
  });
  pc::RunProgram(RunTonaril);
  feeder.join();
  figures.Counted =
      Practice.Score.CorrectCount == Practice.Score.AnswerCount ? Practice.Score.CorrectCount : -1;
  figures.DrainBytesPerSecond = Percentile(drains, 0.5);
  figures.Dropped = Dropped(host);
  DriverHandler = nullptr;
  return figures;
}

StreamFigures MeasureWireStream(double seconds) {
  // One three-byte message every 960 µs is 3125 bytes a second, the MIDI wire's 31,250 baud.
  constexpr auto MessageInterval = std::chrono::microseconds(960);
  constexpr int MessagesPerAnswer = 1042;  // about a second
  StreamFigures figures;
  figures.Seconds = seconds;
  BenchHost host;
  ProgramWatch watch(host);
  std::thread feeder([&] {
    if (!WaitFor(watch.WaitsForAnswer, true, std::chrono::seconds(10))) return;
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    uint64_t sentAt = 0;
    bool answerDue = false;
    for (int64_t k = 0;; ++k) {
      const auto slot = start + k * MessageInterval;
      if (slot >= end) break;
      std::this_thread::sleep_until(slot);
      if (k % MessagesPerAnswer == MessagesPerAnswer - 1) answerDue = true;
      // The count of the answer before: the feeder sees it once the program has sent its reset.
      if (sentAt && !watch.AwaitingCount) {
        figures.AnswerMicros.push_back(static_cast<double>(watch.CountedAt - sentAt));
        sentAt = 0;
      }
      uint8_t message[3];
      if (answerDue && watch.WaitsForAnswer.exchange(false)) {
        answerDue = false;
        message[0] = 0x90;
        message[1] = AnswerTo(watch.QuestionNote);
        message[2] = 64;
        watch.AwaitingCount = true;
        sentAt = host.NowMicros();
        ++figures.Answers;
      } else if (k % 2 == 0) {
        message[0] = 0xA0, message[1] = 0x3C, message[2] = 0x40;  // channel aftertouch
      } else {
        message[0] = 0xE0, message[1] = 0x00, message[2] = 0x40;  // pitch bend, centre
      }
      host.Pc.FeedMidiIn(message, sizeof message);
      host.Clock.Wake();
      figures.Bytes += sizeof message;
    }
    if (sentAt && WaitFor(watch.AwaitingCount, false, std::chrono::seconds(10))) {
      figures.AnswerMicros.push_back(static_cast<double>(watch.CountedAt - sentAt));
    }
    WaitFor(watch.WaitsForAnswer, true, std::chrono::seconds(10));
    watch.Finish = true;
    host.Clock.Wake();
  });
  pc::RunProgram(RunTonaril);
  feeder.join();
  figures.Counted = Practice.Score.AnswerCount;
  figures.Correct = Practice.Score.CorrectCount;
  figures.Dropped = Dropped(host);
  DriverHandler = nullptr;
  return figures;
}

}  // namespace bench
