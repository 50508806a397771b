// The real path, measured: the tonaril binary in a pseudo-terminal on a JACK dummy server of the
// bench's own, answered by the bench's JACK client, beside the echo floor (echo_client.h) measured
// with the same probe in the same run.
//
//   answer -> MIDI reply      from the frame the answer was written at to the frame of the first
//                             message the program sends back (Tonaril: the reset after the answer;
//                             the floor: its echo), period 64;
//   answer -> "Correct!"      from the process callback that wrote the answer to the read of
//                             "Correct!" from the terminal, period 64;
//   burst -> MIDI reply       the same, for an answer behind a burst of channel aftertouch written
//                             as fast as the port's buffer takes it, from the cycle of its last
//                             message (the answer);
//   note length error         |frames from note-on to note-off / rate - 500 ms|, period 256;
//   idle CPU and wakeups      CPU time and context switches of all the process's threads while it
//                             waits (Tonaril for an answer, with its built-in synthesizer), period
//                             256;
//   start-up                  from just before the fork to the read of the title from the terminal
//                             (Tonaril: its title box; `less`: the first line of a file), with
//                             the JACK server running;
//   --version, --help, --stats  from just before the spawn to the end, beside `less --version`;
//   private dirty memory      what the process alone costs (its written pages) waiting for the
//                             first answer, Tonaril with each installed soundfont, and again after
//                             8 and 32 patch changes through the options form;
//   soundfont load, program change → preset ready   the synthesizer alone in this process;
//   the synthesizer's memory  its private dirty memory in this process, loaded, then with the
//                             course's instruments each held on a channel of its own.
//
// Every figure is printed beside its floor with the excess over it (stable from machine to machine)
// and the ratio (which moves with the floor).
//
// Usage: tonaril_jack_bench [--answers N] [--bursts N] [--notes N] [--idle SECONDS] [--startups N]
//                           [--server NAME] [--tonaril PATH] [--tonaril-arg ARGUMENT]...
//        tonaril_jack_bench --echo [--note-ms MS]   (the floor itself, as the bench runs it)
//        tonaril_jack_bench --synth-memory   (the synthesizer's memory alone, no JACK server)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "echo_client.h"
#include "footprint.h"
#include "jack_server.h"
#include "probe_client.h"
#include "pty_subject.h"
#include "subjects.h"
#include "synth_timing.h"

namespace jackbench {
namespace {

namespace fs = std::filesystem;

struct Options {
  int Answers = 200;
  int Bursts = 10;
  int BurstMessages = 1000;
  int Notes = 10;
  int IdleSeconds = 30;
  int Startups = 10;
  int NoteMs = 500;
  std::string Tonaril = TONARIL_BINARY;
  std::vector<std::string> TonarilArguments;  // --tonaril-arg, each passed on
  std::string Self;
  bool KeepServer = false;  // for looking at it after a run: the server is left running
};

// A sample of figures in milliseconds.
struct Sample {
  std::vector<double> Ms;
  double Quantile(double q) const {
    if (Ms.empty()) return NAN;
    std::vector<double> sorted = Ms;
    std::sort(sorted.begin(), sorted.end());
    const size_t at =
        std::min(sorted.size() - 1, static_cast<size_t>(std::ceil(q * sorted.size())) - (q > 0));
    return sorted[at];
  }
};

struct IdleCost {
  double CpuPercent = NAN;
  double WakeupsPerSecond = NAN;
  std::vector<std::pair<std::string, ThreadCost>> Threads;  // the busiest first
  double Seconds = 0;
};

// What one program gave under the probe.
struct Figures {
  Sample Reply, Correct, BurstReply, NoteError, Startup;
  IdleCost Idle;
  Memory Waiting;  // waiting for the first answer (Tonaril: with the default soundfont)
  int BurstPerCycle = 0;  // the most messages the probe's port took in one cycle
  int Lost = 0, BurstLost = 0;  // answers that got no reply
  int Failures = 0;
};

constexpr const char* LessTitle = "The floor: less showing this line";

// Tonaril's memory with one soundfont: waiting for its first answer, and after patch changes.
struct FontMemory {
  InstalledSoundFont Font;
  Memory Start;
  std::vector<std::pair<int, Memory>> AfterChanges;  // after so many patch changes
};

// N answers (behind burstMessages of aftertouch each) and their replies. An answer that gets no
// reply is counted lost, and the answer is played again alone so that the run goes on.
void MeasureAnswers(Subject& subject, ProbeClient& probe, int answers, int burstMessages,
                    Figures& figures) {
  const auto fail = [&](const char* why) {
    std::fprintf(stderr, "tonaril_jack_bench: %s: no %s %s\n", subject.Name(), why,
                 subject.Why.c_str());
    ++figures.Failures;
    const std::string tail = subject.Pty->Tail(600);
    std::fprintf(stderr, "  the terminal's last output: %s\n", tail.c_str());
  };
  uint32_t tag = 0;
  for (int i = 0; i < answers; ++i) {
    auto played = subject.Answer(probe, burstMessages, ++tag);
    if (!played) return fail("answer played");
    auto reply = probe.NextHeard(3000);
    if (!reply) {
      ++(burstMessages > 0 ? figures.BurstLost : figures.Lost);
      played = subject.Answer(probe, 0, ++tag);
      reply = played ? probe.NextHeard(3000) : std::nullopt;
      if (!reply) return fail("reply to an answer played again");
      if (!subject.Pty->WaitFor("Correct!", subject.Mark, 3000) || !subject.Next(probe))
        return fail("next question");
      continue;
    }
    const auto correct = subject.Pty->WaitFor("Correct!", subject.Mark, 3000);
    if (!correct) return fail("\"Correct!\"");
    const double replyMs = FramesToMs(static_cast<int32_t>(reply->Frame - played->Frame));
    if (burstMessages > 0) {
      figures.BurstReply.Ms.push_back(replyMs);
    } else {
      figures.Reply.Ms.push_back(replyMs);
      figures.Correct.Ms.push_back((correct->Micros - played->Micros) / 1000.0);
    }
    subject.Mark = correct->End;
    if (!subject.Next(probe)) return fail("next question:");
  }
}

void MeasureNotes(Subject& subject, ProbeClient& probe, int notes, int noteMs, Figures& figures) {
  for (int i = 0; i < notes; ++i) {
    subject.StartNote(probe);
    const auto on = HearUntil(probe, IsNoteOn, 10000);
    const auto off = on ? HearUntil(probe, IsNoteEnd, 10000) : std::nullopt;
    if (!off) {
      ++figures.Failures;
      return;
    }
    const double lengthMs = FramesToMs(static_cast<int32_t>(off->Frame - on->Frame));
    figures.NoteError.Ms.push_back(std::abs(lengthMs - noteMs));
    subject.AfterNote();
  }
}

IdleCost MeasureIdle(Subject& subject, int seconds) {
  // The last note and the synthesizer's tail after it (reverb, 1.5 s) die away first: what is
  // measured is the wait itself. (The subject is the server's only client by then: of two clients
  // the server wakes at once, the second is moved to another core nearly every cycle, and pays.)
  std::this_thread::sleep_for(std::chrono::seconds(3));
  IdleCost idle;
  const ProcessCost before = CostOf(subject.Pty->Pid());
  const uint64_t start = NowMicros();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const ProcessCost after = CostOf(subject.Pty->Pid());
  idle.Seconds = (NowMicros() - start) / 1e6;
  uint64_t run = 0, switches = 0;
  for (const auto& [tid, cost] : CostBetween(before, after)) {
    run += cost.RunNanos;
    switches += cost.Switches;
    idle.Threads.emplace_back(cost.Name + " (" + std::to_string(tid) + ")", cost);
  }
  std::sort(idle.Threads.begin(), idle.Threads.end(),
            [](const auto& a, const auto& b) { return a.second.Switches > b.second.Switches; });
  idle.CpuPercent = run / 1e9 / idle.Seconds * 100;
  idle.WakeupsPerSecond = switches / idle.Seconds;
  return idle;
}

void MeasureStartups(const std::vector<std::string>& command, const char* title, const Scratch& dir,
                     int runs, Sample& startups, int& failures) {
  for (int i = 0; i < runs; ++i) {
    dir.Settings(100);
    PtySubject run(command, Environment(dir), dir.Path());
    const auto seen = run.WaitFor(title, 0, 10000);
    if (seen) {
      startups.Ms.push_back((seen->Micros - run.StartMicros()) / 1000.0);
    } else {
      ++failures;
    }
    // Lets it finish starting (ports, synthesizer) before it is ended, as a user would.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.Terminate();
  }
}

// A row: Tonaril's figure, the floor's, the excess over it in µs (stable across machines) and the
// ratio (which moves with the floor from machine to machine).
void Report(const char* what, const Sample& tonaril, const Sample& floor, bool withP99) {
  if (withP99) {
    const double t50 = tonaril.Quantile(0.5), t99 = tonaril.Quantile(0.99);
    const double f50 = floor.Quantile(0.5), f99 = floor.Quantile(0.99);
    std::printf(
        "| %s, median / p99 | %.2f / %.2f ms | %.2f / %.2f ms | %.0f / %.0f µs | %.2f / %.2f |\n",
        what, t50, t99, f50, f99, (t50 - f50) * 1000, (t99 - f99) * 1000, t50 / f50, t99 / f99);
  } else {
    const double t = tonaril.Quantile(0.5), f = floor.Quantile(0.5);
    const double tw = tonaril.Quantile(1.0), fw = floor.Quantile(1.0);
    // A floor of (near) nothing, as the floor's note lengths are, has no ratio worth printing.
    char ratio[16] = "-";
    if (f >= 0.01) std::snprintf(ratio, sizeof ratio, "%.2f", t / f);
    std::printf("| %s, median (worst) | %.2f (%.2f) ms | %.2f (%.2f) ms | %.0f µs | %s |\n", what,
                t, tw, f, fw, (t - f) * 1000, ratio);
  }
}

void ReportMemory(const std::string& what, const Memory& tonaril, const Memory& floor) {
  std::printf(
      "| private dirty memory waiting for an answer, %s (private clean; RSS) | %.1f MB (%.1f; "
      "%.1f) |"
      " %.1f MB (%.1f; %.1f) | %.1f MB | %.2f |\n",
      what.c_str(), tonaril.DirtyMb, tonaril.CleanMb, tonaril.RssMb, floor.DirtyMb, floor.CleanMb,
      floor.RssMb, tonaril.DirtyMb - floor.DirtyMb, tonaril.DirtyMb / floor.DirtyMb);
}

void ReportThreads(const char* who, const IdleCost& idle) {
  std::printf("  %s, per thread (CPU %%, wakeups/s):", who);
  for (const auto& [name, cost] : idle.Threads) {
    if (cost.Switches == 0 && cost.RunNanos == 0) continue;
    std::printf(" %s %.2f %% %.1f;", name.c_str(), cost.RunNanos / 1e9 / idle.Seconds * 100,
                cost.Switches / idle.Seconds);
  }
  std::printf("\n");
}

// The memory waiting for an answer after patch changes through the options form, each followed
// by a right answer to the question after it, as a drill goes on: instruments of every family in
// turn, none of them the piano Tonaril starts with. Both counts end on the same patch, so that what
// they differ by is what stays behind.
constexpr int PatchCycle[] = {6, 13, 19, 24, 33, 40, 48, 56, 65, 73, 80, 104};
constexpr int PatchChangeCounts[] = {8, 32};

bool MeasurePatchChanges(TonarilSubject& subject, ProbeClient& probe, FontMemory& measured) {
  int changes = 0;
  uint32_t tag = 0;
  for (const int count : PatchChangeCounts) {
    for (; changes < count; ++changes) {
      const int patch = PatchCycle[changes % std::size(PatchCycle)];
      if (!subject.ChangePatch(probe, patch)) return false;
      const auto played = subject.Answer(probe, 0, ++tag);
      if (!played || !probe.NextHeard(3000)) return subject.Failed("reply to an answer");
      const auto correct = subject.Pty->WaitFor("Correct!", subject.Mark, 3000);
      if (!correct) return subject.Failed("\"Correct!\" after a patch change");
      subject.Mark = correct->End;
      if (!subject.Next(probe)) return false;
    }
    // The last notes and the synthesizer's tail die away, as before the figure at the start.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    measured.AfterChanges.emplace_back(count, MemoryOf(subject.Pty->Pid()));
  }
  return true;
}

std::vector<std::pair<std::string, SynthMemory>> CourseSynthMemories() {
  std::vector<std::pair<std::string, SynthMemory>> memories;
  for (const InstalledSoundFont& font : InstalledSoundFonts())
    memories.emplace_back(font.Name, CourseSynthMemory(font.Path));
  return memories;
}

// The synthesizer's own: this process's private dirty memory over what it was before the
// synthesizer, loaded and with the course's instruments held.
void ReportSynthMemories(const std::vector<std::pair<std::string, SynthMemory>>& memories) {
  for (const auto& [name, memory] : memories) {
    const double loaded = memory.Loaded.DirtyMb - memory.Before.DirtyMb;
    const double timbres = memory.WithCourseTimbres.DirtyMb - memory.Before.DirtyMb;
    std::printf(
        "| %s: the synthesizer's private dirty memory, loaded / with the course's %zu instruments "
        "held | %.1f MB / %.1f MB | - | - | - |\n",
        name.c_str(), memory.Timbres, loaded, timbres);
  }
}

bool Session(JackServer& server, int period, std::string& error) {
  server.Stop();
  return server.Start(period, error);
}

int RunBench(const Options& options) {
  Scratch dir;
  JackServer server;
  std::string error;
  TonarilSubject tonaril(options.Tonaril, options.TonarilArguments);
  EchoSubject echo(options.Self);
  Figures t, f;
  struct Pair {
    Subject& S;
    Figures& F;
  };
  Pair both[] = {{tonaril, t}, {echo, f}};

  // Period 64: answers, then answers behind bursts.
  if (!Session(server, 64, error)) {
    std::fprintf(stderr, "tonaril_jack_bench: %s\n", error.c_str());
    return 1;
  }
  std::printf("JACK dummy server \"%s\" at %d Hz, %s; %u cores; %s\n", JackServer::Name.c_str(),
              JackServer::Rate, server.Realtime() ? "real-time" : "not real-time",
              std::thread::hardware_concurrency(), [] {
                static char date[32];
                const std::time_t now = std::time(nullptr);
                std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
                return date;
              }());
  for (auto& [subject, figures] : both) {
    if (options.KeepServer && &subject == &echo) break;
    ProbeClient probe;
    if (!probe.Open(error) || !subject.Start(probe, dir, 0)) {
      std::fprintf(stderr,
                   "tonaril_jack_bench: %s did not start (%s%s); the terminal's last output: %s\n",
                   subject.Name(), error.c_str(), subject.Why.c_str(),
                   subject.Pty ? subject.Pty->Tail(600).c_str() : "");
      return 1;
    }
    MeasureAnswers(subject, probe, options.Answers, 0, figures);
    MeasureAnswers(subject, probe, options.Bursts, options.BurstMessages, figures);
    figures.BurstPerCycle = static_cast<int>(probe.MostPerCycle.load());
    const uint64_t endAt = NowMicros();
    const bool ended = subject.Pty->Terminate();
    std::printf("  %s ended %s after %.0f ms\n", subject.Name(),
                ended ? "by SIGTERM" : "only by SIGKILL", (NowMicros() - endAt) / 1000.0);
    subject.Pty.reset();
  }
  if (options.KeepServer) {
    std::printf("server pid %d left running\n", server.Pid());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(120));
    return 0;
  }

  // Period 256: note lengths, idle, start-up.
  if (!Session(server, 256, error)) {
    std::fprintf(stderr, "tonaril_jack_bench: %s\n", error.c_str());
    return 1;
  }
  for (auto& [subject, figures] : both) {
    {
      ProbeClient probe;
      if (!probe.Open(error) || !subject.Start(probe, dir, options.NoteMs)) {
        std::fprintf(
            stderr, "tonaril_jack_bench: %s did not start (%s%s); the terminal's last output: %s\n",
            subject.Name(), error.c_str(), subject.Why.c_str(),
            subject.Pty ? subject.Pty->Tail(600).c_str() : "");
        return 1;
      }
      MeasureNotes(subject, probe, options.Notes, options.NoteMs, figures);
    }  // the probe's client leaves the server: the subject waits there alone
    figures.Idle = MeasureIdle(subject, options.IdleSeconds);
    figures.Waiting = MemoryOf(subject.Pty->Pid());
    subject.Pty.reset();
    MeasureStartups(subject.Command(0), subject.Title(), dir, options.Startups, figures.Startup,
                    figures.Failures);
  }
  // `less` showing the first line of a file: the floor of a terminal program's start-up.
  Sample less;
  const std::string lessFile = dir.Path() + "/floor.txt";
  std::ofstream(lessFile) << LessTitle << "\n";
  MeasureStartups({PathOf("less"), lessFile}, LessTitle, dir, options.Startups, less, f.Failures);
  // Tonaril waiting for its first answer with each installed soundfont, and again after patch
  // changes.
  std::vector<FontMemory> fonts;
  for (const InstalledSoundFont& font : InstalledSoundFonts()) {
    std::vector<std::string> arguments = options.TonarilArguments;
    arguments.push_back("--soundfont=" + font.Path);
    TonarilSubject withFont(options.Tonaril, arguments);
    ProbeClient probe;
    if (!probe.Open(error) || !withFont.Start(probe, dir, 0)) {
      std::fprintf(stderr, "tonaril_jack_bench: Tonaril with %s did not start (%s%s)\n",
                   font.Name.c_str(), error.c_str(), withFont.Why.c_str());
      ++t.Failures;
      continue;
    }
    // The soundfont loads while the start-up menus show (a fraction of a second): long in by now.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    FontMemory measured{font, MemoryOf(withFont.Pty->Pid()), {}};
    if (!MeasurePatchChanges(withFont, probe, measured)) {
      std::fprintf(stderr,
                   "tonaril_jack_bench: Tonaril with %s: no %s; the terminal's last output: %s\n",
                   font.Name.c_str(), withFont.Why.c_str(), withFont.Pty->Tail(600).c_str());
      ++t.Failures;
    }
    fonts.push_back(measured);
  }
  server.Stop();
  // What only prints and ends, beside `less --version`.
  const std::vector<std::string> quiet = Environment(dir);
  const Sample lessVersion{RunTimes({"less", "--version"}, quiet, options.Startups * 3)};
  std::vector<std::pair<std::string, Sample>> prints;
  for (const char* option : {"--version", "--help", "--stats"})
    prints.emplace_back(option,
                        Sample{RunTimes({options.Tonaril, option}, quiet, options.Startups * 3)});
  // The synthesizer alone: each soundfont's load, and program changes to patches new to it.
  std::vector<std::pair<std::string, SynthTiming>> synths;
  for (const InstalledSoundFont& font : InstalledSoundFonts())
    synths.emplace_back(font.Name, TimeSynth(font.Path));
  const auto memories = CourseSynthMemories();

  std::printf(
      "\n| figure | Tonaril | floor (echo client unless named) | excess | ratio "
      "|\n|---|---|---|---|---|\n");
  Report("answer → MIDI reply, period 64", t.Reply, f.Reply, true);
  Report("answer → \"Correct!\" on the terminal, period 64", t.Correct, f.Correct, true);
  char burst[96];
  std::snprintf(burst, sizeof burst, "answer behind %d aftertouch → MIDI reply, period 64",
                options.BurstMessages);
  Report(burst, t.BurstReply, f.BurstReply, false);
  char notes[96];
  std::snprintf(notes, sizeof notes, "note length error, %d ms notes, period 256", options.NoteMs);
  Report(notes, t.NoteError, f.NoteError, false);
  std::printf(
      "| idle CPU waiting, JACK + built-in synth, %d s, period 256 | %.2f %% | %.2f %% | %.2f %% | "
      "%.2f |\n",
      options.IdleSeconds, t.Idle.CpuPercent, f.Idle.CpuPercent,
      t.Idle.CpuPercent - f.Idle.CpuPercent, t.Idle.CpuPercent / f.Idle.CpuPercent);
  std::printf("| wakeups per second, same | %.1f | %.1f | %.1f | %.2f |\n", t.Idle.WakeupsPerSecond,
              f.Idle.WakeupsPerSecond, t.Idle.WakeupsPerSecond - f.Idle.WakeupsPerSecond,
              t.Idle.WakeupsPerSecond / f.Idle.WakeupsPerSecond);
  Report("start-up, exec → title, JACK + soundfont", t.Startup, f.Startup, false);
  Report("start-up, exec → title box beside `less` showing a file", t.Startup, less, false);
  for (const auto& [option, times] : prints)
    Report(("tonaril " + option + " beside `less --version`").c_str(), times, lessVersion, false);
  ReportMemory("default soundfont", t.Waiting, f.Waiting);
  for (const FontMemory& font : fonts) {
    ReportMemory(font.Font.Name, font.Start, f.Waiting);
    for (const auto& [changes, memory] : font.AfterChanges)
      ReportMemory(font.Font.Name + ", after " + std::to_string(changes) +
                       " patch changes through the options form",
                   memory, f.Waiting);
  }
  for (const auto& [name, timing] : synths) {
    const Sample changes{timing.ProgramChangeMs};
    std::printf(
        "| %s: load (with the gain set) / program change → preset ready, median (worst) | %.0f ms "
        "/ %.2f (%.2f) ms | - | - | - |\n",
        name.c_str(), timing.LoadMs, changes.Quantile(0.5), changes.Quantile(1.0));
  }
  ReportSynthMemories(memories);
  std::printf("\n");
  ReportThreads("Tonaril idle", t.Idle);
  ReportThreads("echo floor idle", f.Idle);
  std::printf(
      "  answers lost: Tonaril %d alone, %d behind bursts; the floor %d alone, %d behind bursts\n",
      t.Lost, t.BurstLost, f.Lost, f.BurstLost);
  std::printf(
      "  the probe's port took at most %d messages a cycle (Tonaril's session), %d (the floor's)\n",
      t.BurstPerCycle, f.BurstPerCycle);
  std::printf(
      "  samples: %zu answers, %zu bursts, %zu notes, %zu start-ups (Tonaril); failures: Tonaril "
      "%d, floor %d\n",
      t.Reply.Ms.size(), t.BurstReply.Ms.size(), t.NoteError.Ms.size(), t.Startup.Ms.size(),
      t.Failures, f.Failures);
  return t.Failures + f.Failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace jackbench

int main(int argc, char** argv) {
  jackbench::Options options;
  options.Self = std::filesystem::canonical("/proc/self/exe").string();
  bool echo = false;
  bool synthOnly = false;  // the synthesizer's memory alone, without a JACK server
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto number = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (arg == "--echo") echo = true;
    else if (arg == "--synth-memory") synthOnly = true;
    else if (arg == "--note-ms") options.NoteMs = number();
    else if (arg == "--answers") options.Answers = number();
    else if (arg == "--bursts") options.Bursts = number();
    else if (arg == "--notes") options.Notes = number();
    else if (arg == "--idle") options.IdleSeconds = number();
    else if (arg == "--startups") options.Startups = number();
    else if (arg == "--tonaril" && i + 1 < argc) options.Tonaril = argv[++i];
    else if (arg == "--server" && i + 1 < argc) jackbench::JackServer::Name = argv[++i];
    else if (arg == "--tonaril-arg" && i + 1 < argc) options.TonarilArguments.push_back(argv[++i]);
    else if (arg == "--keep-server") options.KeepServer = true;
    else {
      std::fprintf(stderr, "tonaril_jack_bench: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (echo) return jackbench::RunEcho(options.NoteMs);
  if (synthOnly) {
    jackbench::ReportSynthMemories(jackbench::CourseSynthMemories());
    return 0;
  }
  jackbench::UseServer(jackbench::JackServer::Name);
  return jackbench::RunBench(options);
}
