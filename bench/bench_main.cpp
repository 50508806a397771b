// Tonaril's benchmarks, on the real clock:
//   answer latency  a host note-on entering the card's MIDI IN to the verdict in text memory,
//                   through the driver, its interrupt path and the practice loop;
//   note timing     the length of a played note against NoteLength;
//   idle load       CPU time per second of wall time while the program waits for an answer, against
//                   a busy loop measured in the same run;
//   MIDI IN burst   an answer behind a thousand aftertouch messages handed over at once, against
//                   the answer alone, and the drain rate (midi_in_bench.h);
//   MIDI IN stream  aftertouch and pitch bend at the MIDI wire's full rate with an answer about
//                   every second, for --wire SECONDS (default 60; 0 leaves it out).
// Usage: tonaril_bench [answers] [--wire SECONDS]   (default 1000 answers)
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_host.h"
#include "midi_in_bench.h"
#include "midi/midi_messages.h"
#include "midi/mpu401_driver.h"
#include "pc/services/exit_chain.h"
#include "practice/program_midi.h"
#include "practice/program.h"
#include "practice/settings.h"
#include "shared/module_state.h"

namespace {

using bench::BenchHost;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}


struct Timing {
  std::vector<double> ErrorsMicros;
};

Timing MeasureNoteTiming() {
  BenchHost host;
  std::vector<uint64_t> onTimes, offTimes;
  host.Pc.AddMidiOutListener([&](const pc::MidiMessage& m) {
    if (m.size() == 3 && (m[0] & 0xF0) == 0x90)
      (m[2] ? onTimes : offTimes).push_back(host.NowMicros());
  });
  Timing result;
  const int lengths[] = {100, 150, 250, 400, 1000};
  pc::RunProgram([&] {
    ModuleState::ResetAll();
    MpuOpen(MpuBasePort, MpuDetectIrq(MpuBasePort));
    MpuCommand(0x3F);
    for (int round = 0; round < 4; ++round) {
      for (int length : lengths) {
        Settings.NoteLength = static_cast<int16_t>(length);
        const size_t before = onTimes.size();
        PlayNote(60);
        if (onTimes.size() == before + 1 && offTimes.size() == before + 1) {
          const double held = static_cast<double>(offTimes.back() - onTimes.back());
          result.ErrorsMicros.push_back(std::abs(held - length * 1000.0));
        }
      }
    }
    MpuClose();
  });
  return result;
}

struct Load {
  double ProgramCpuPerSecond = 0;
  double BusyCpuPerSecond = 0;
};

Load MeasureIdleLoad(double seconds) {
  Load load;
  {
    BenchHost host;
    std::optional<double> cpuStart, wallStart;
    host.OnWait = [&](pc::WaitKind) {
      // Once the answer wait runs, only the clock is read here, so the figure is the program's own.
      if (!wallStart && !ThroughMenus(host, host.Screen())) return false;
      const double wall = host.NowMicros() / 1e6;
      if (!wallStart) {
        wallStart = wall;
        cpuStart = CpuSeconds();
      } else if (wall - *wallStart >= seconds) {
        load.ProgramCpuPerSecond = (CpuSeconds() - *cpuStart) / (wall - *wallStart);
        host.Pc.Keys.Push({27, 0x01});
        return true;
      }
      return false;
    };
    pc::RunProgram(RunTonaril);
  }
  const double cpu0 = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  volatile uint64_t spins = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds))
    spins = spins + 1;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  load.BusyCpuPerSecond = (CpuSeconds() - cpu0) / wall;
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  int answers = 1000;
  double wireSeconds = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--wire" && i + 1 < argc) {
      wireSeconds = std::atof(argv[++i]);
    } else {
      answers = std::atoi(argv[i]);
    }
  }
  // The program reads and writes its settings file in the current directory: use a scratch one.
  const auto dir =
      std::filesystem::temp_directory_path() / ("tonaril-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  // Short question notes, so that a thousand answers take minutes rather than an hour.
  std::FILE* ini = std::fopen("Tonaril.ini", "wb");
  std::fputs("15\r\n1\r\n100\r\n1\r\n2\r\n0\r\n127\r\n2\r\n", ini);
  std::fclose(ini);

  std::vector<double> latency = bench::AnswerLatencies(answers);
  std::printf(
      "answer latency over %zu answers: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n",
      latency.size(), bench::Percentile(latency, 0.5) / 1000,
      bench::Percentile(latency, 0.99) / 1000, bench::Percentile(latency, 1.0) / 1000);

  Timing timing = MeasureNoteTiming();
  std::printf("note timing over %zu notes of 100..1000 ms: median error %.3f ms, worst %.3f ms\n",
              timing.ErrorsMicros.size(), bench::Percentile(timing.ErrorsMicros, 0.5) / 1000,
              bench::Percentile(timing.ErrorsMicros, 1.0) / 1000);

  Load load = MeasureIdleLoad(3.0);
  std::printf(
      "idle load while waiting for an answer: %.2f %% of a core (busy loop: %.1f %%), ratio %.4f\n",
      load.ProgramCpuPerSecond * 100, load.BusyCpuPerSecond * 100,
      load.BusyCpuPerSecond > 0 ? load.ProgramCpuPerSecond / load.BusyCpuPerSecond : 0);
  constexpr int BurstMessages = 1000;
  bench::BurstFigures burst = bench::MeasureBurst(20, BurstMessages);
  std::printf(
      "answer behind %d aftertouch messages (%d bytes at once): median %.3f ms, worst %.3f ms; "
      "alone: median %.3f ms, worst %.3f ms\n",
      BurstMessages, BurstMessages * 3, bench::Percentile(burst.BehindMicros, 0.5) / 1000,
      bench::Percentile(burst.BehindMicros, 1.0) / 1000,
      bench::Percentile(burst.AloneMicros, 0.5) / 1000,
      bench::Percentile(burst.AloneMicros, 1.0) / 1000);
  std::printf(
      "  drain rate %.0f bytes/s (the MIDI wire: 3125); %d of %d answers counted; %llu bytes "
      "dropped\n",
      burst.DrainBytesPerSecond, burst.Counted, burst.Answers,
      static_cast<unsigned long long>(burst.Dropped));

  if (wireSeconds > 0) {
    bench::StreamFigures stream = bench::MeasureWireStream(wireSeconds);
    std::printf(
        "MIDI wire's full rate for %.0f s (%llu bytes of aftertouch and pitch bend): %d answers, "
        "%d counted, %d correct; %llu bytes dropped; answer median %.3f ms, worst %.3f ms\n",
        stream.Seconds, static_cast<unsigned long long>(stream.Bytes), stream.Answers,
        stream.Counted, stream.Correct, static_cast<unsigned long long>(stream.Dropped),
        bench::Percentile(stream.AnswerMicros, 0.5) / 1000,
        bench::Percentile(stream.AnswerMicros, 1.0) / 1000);
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
