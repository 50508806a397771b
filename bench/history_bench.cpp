// What keeping the history costs the drill, on the real clock: the time from a note-on handed to
// the card's MIDI IN by another thread to "Correct!" in the text memory, with the history off (no
// answer sink), on (answers into an SQLite file on the writer thread), and on with the file held by
// another connection the whole time (as a long sqlite3 session or a stuck disk would), in blocks
// taken in turn in one run; and the time the program's thread spends handing one answer over. As in
// the real binary, the writer is woken once the screen shows the answer.
// Usage: tonaril_history_bench [answers per way]   (default 150)
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_host.h"
#include "host/records/history/history_session.h"
#include "practice/answer_history.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Way { Off, On, Held };
constexpr const char* WayNames[] = {"history off", "history on", "history on, file held"};
constexpr int BlockAnswers = 25;

struct Figures {
  std::vector<double> LatencyMicros[3];
  std::vector<double> HandOverNanos;
  int Rows[3] = {0, 0, 0};
  int Given[3] = {0, 0, 0};
};

// The session's sink, timed.
struct TimedSink {
  host::HistorySession* Session;
  std::vector<double>* Nanos;
  static void Sink(void* context, AnswerEvent event, const AnswerRecord& record) {
    auto* self = static_cast<TimedSink*>(context);
    const auto start = Clock::now();
    host::HistorySession::Sink(self->Session, event, record);
    self->Nanos->push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
};

int CountRows(const std::string& file) {
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM answers", -1, &query, nullptr);
    if (query && sqlite3_step(query) == SQLITE_ROW) count = sqlite3_column_int(query, 0);
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return count;
}

void RunBlock(Way way, const std::string& file, Figures& figures) {
  const int index = static_cast<int>(way);
  if (way == Way::Off) {
    SetAnswerSink(nullptr, nullptr);
    auto latencies = bench::AnswerLatencies(BlockAnswers);
    figures.LatencyMicros[index].insert(figures.LatencyMicros[index].end(), latencies.begin(),
                                        latencies.end());
    return;
  }
  std::filesystem::remove(file);
  std::filesystem::remove(file + "-wal");
  std::filesystem::remove(file + "-shm");
  sqlite3* holder = nullptr;
  if (way == Way::Held) {
    // A history that exists, then held by a write transaction for the whole block.
    {
      host::HistorySession prepare({true, file, {}}, {2024, 1, 1});
      prepare.Finish();
    }
    sqlite3_open(file.c_str(), &holder);
    sqlite3_exec(holder,
                 "BEGIN IMMEDIATE; INSERT INTO sessions (started, version) VALUES ('', 'holder')",
                 nullptr, nullptr, nullptr);
  }
  {
    host::HistorySession session({true, file, {}}, {2024, 1, 1});
    TimedSink timed{&session, &figures.HandOverNanos};
    SetAnswerSink(&TimedSink::Sink, &timed);
    // As the real binary does: the writer is woken once the screen shows the answer.
    session.HoldWakes();
    auto latencies = bench::AnswerLatencies(BlockAnswers, [&session] { session.WakeWriter(); });
    SetAnswerSink(nullptr, nullptr);
    figures.LatencyMicros[index].insert(figures.LatencyMicros[index].end(), latencies.begin(),
                                        latencies.end());
    figures.Given[index] += static_cast<int>(latencies.size());
    if (holder) {
      sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(holder);
    }
    const std::string told = session.Writer()->Finish(std::chrono::seconds(30));
    if (!told.empty()) std::fprintf(stderr, "%s", told.c_str());
  }
  figures.Rows[index] += CountRows(file);
}

}  // namespace

int main(int argc, char** argv) {
  const int perWay = argc > 1 ? std::max(BlockAnswers, std::atoi(argv[1])) : 150;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tonaril-history-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  std::FILE* ini = std::fopen("Tonaril.ini", "wb");
  std::fputs("15\r\n1\r\n100\r\n1\r\n2\r\n0\r\n127\r\n2\r\n", ini);
  std::fclose(ini);
  const std::string file = (dir / "history.db").string();

  Figures figures;
  for (int block = 0; block < perWay / BlockAnswers; ++block) {
    for (Way way : {Way::Off, Way::On, Way::Held}) RunBlock(way, file, figures);
  }
  std::printf("note-on to \"Correct!\", %d answers each way, taken in turn in blocks of %d:\n",
              perWay, BlockAnswers);
  for (int way = 0; way < 3; ++way) {
    auto& micros = figures.LatencyMicros[way];
    std::printf("  %-22s median %.3f ms, 99th percentile %.3f ms, worst %.3f ms", WayNames[way],
                bench::Percentile(micros, 0.5) / 1000, bench::Percentile(micros, 0.99) / 1000,
                bench::Percentile(micros, 1.0) / 1000);
    if (way > 0) std::printf("  (rows written %d of %d)", figures.Rows[way], figures.Given[way]);
    std::printf("\n");
  }
  std::printf(
      "hand-over of one answer on the program's thread: median %.0f ns, worst %.0f ns (%zu "
      "calls)\n",
      bench::Percentile(figures.HandOverNanos, 0.5), bench::Percentile(figures.HandOverNanos, 1.0),
      figures.HandOverNanos.size());
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
