// What the host keeps per answer over a long run: the answers handed over as the program hands
// them (the answer, then a wrong one's comparison) to what follows the drill, the history session
// (its summary and its writer, into a file of its own), the status line's account with a goal and
// --focus's source, each answer written before the next comes. At checkpoints it prints the
// process's resident memory, the heap in use, SQLite's part of it (the history's page cache,
// bounded by SQLite's cache size) and the rest; the growth per answer of the rest is what the host
// keeps.
// Usage: tonaril_soak_bench [answers]   (default 20000)
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/records/history/answer_fan_out.h"
#include "practice/answer_history.h"

namespace {

struct Memory {
  long long Resident = 0;  // bytes
  long long Heap = 0;      // in use, small blocks and mapped ones
  long long Sqlite = 0;    // SQLite's own, within Heap
};

Memory Now() {
  Memory memory;
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  memory.Resident = resident * ::sysconf(_SC_PAGESIZE);
  const struct mallinfo2 info = ::mallinfo2();
  memory.Heap = static_cast<long long>(info.uordblks + info.hblkhd);
  memory.Sqlite = sqlite3_memory_used();
  return memory;
}

}  // namespace

int main(int argc, char** argv) {
  const int total = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 20000;
  const auto dir =
      std::filesystem::temp_directory_path() / ("tonaril-soak-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "history.db").string();

  std::vector<int> checkpoints;
  for (int at = 1000; at < total; at *= 2) checkpoints.push_back(at);
  checkpoints.push_back(total);
  std::vector<Memory> seen;
  {
    host::HistorySession session({true, file, {}}, {2024, 1, 1});
    host::DrillStatus drill({20, true, {}});
    host::FocusSource focus(std::vector<host::StoredAnswer>{}, 1);
    uint64_t clock = 0;
    host::AnswerFanOut fan{&session, &drill, &focus, [&clock] { return clock; }, {}, {}, {}};
    SetAnswerSink(&host::AnswerFanOut::Sink<AnswerEvent>, &fan);
    std::mt19937 random(20240101);
    std::uniform_int_distribution<int> pitch(0, 11);
    std::lognormal_distribution<double> seconds(0.0, 0.5);  // a person's times, most near 1 s
    const uint8_t set[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    uint64_t changes = 0;
    size_t next = 0;
    for (int answer = 1; answer <= total; ++answer) {
      AnswerRecord row;
      row.Answer = static_cast<uint32_t>(answer);
      row.QuestionNumber = static_cast<int16_t>(answer % 32000);
      row.QuestionNote = static_cast<uint8_t>(48 + set[focus.Pick(set, 12)]);
      row.AnswerNote =
          static_cast<uint8_t>(random() % 4 == 0 ? 48 + pitch(random) : row.QuestionNote);
      row.Correct = row.QuestionNote % 12 == row.AnswerNote % 12;
      row.ResponseMs = static_cast<uint32_t>(1000 * seconds(random));
      row.AnsweredAtMs = 1000ull * static_cast<uint64_t>(answer) * 3;
      row.NoteCount = 12;
      row.LowOctave = 3;
      row.OctaveCount = 3;
      row.ComparisonPlays = row.Correct ? 0 : -1;
      clock += 3'000'000;
      host::AnswerFanOut::Sink<AnswerEvent>(&fan, AnswerEvent::Answered, row);
      ++changes;
      if (!row.Correct) {
        row.ComparisonPlays = 7;
        host::AnswerFanOut::Sink<AnswerEvent>(&fan, AnswerEvent::ComparisonDone, row);
        ++changes;
      }
      session.Writer()->WaitHandled(changes, std::chrono::seconds(30));
      if (next < checkpoints.size() && answer == checkpoints[next]) {
        seen.push_back(Now());
        ++next;
      }
    }
    SetAnswerSink(nullptr, nullptr);
    const std::string told = session.Finish();
    if (!told.empty()) std::fprintf(stderr, "%s", told.c_str());
  }
  std::printf(
      "memory over %d answers handed to the history session, the drill status and the "
      "focus source:\n",
      total);
  std::printf("  %8s %12s %12s %14s %12s\n", "answers", "resident", "heap", "SQLite's", "the rest");
  for (size_t i = 0; i < seen.size(); ++i)
    std::printf("  %8d %9.2f MB %9.2f MB %11.2f MB %9.1f kB\n", checkpoints[i],
                seen[i].Resident / 1e6, seen[i].Heap / 1e6, seen[i].Sqlite / 1e6,
                (seen[i].Heap - seen[i].Sqlite) / 1e3);
  // From the first checkpoint, and over the last doubling, once SQLite's cache is full.
  for (const size_t from : {size_t{0}, seen.size() > 1 ? seen.size() - 2 : 0}) {
    const Memory& first = seen[from];
    const Memory& last = seen.back();
    const double answers = checkpoints.back() - checkpoints[from];
    if (answers <= 0) continue;
    std::printf(
        "  per answer from %d to %d: resident %.1f bytes, heap beyond SQLite's %.1f bytes\n",
        checkpoints[from], checkpoints.back(), (last.Resident - first.Resident) / answers,
        ((last.Heap - last.Sqlite) - (first.Heap - first.Sqlite)) / answers);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
