// What the history costs as it grows: histories of 1 k to 1 M answers in the program's own schema
// (sessions of a hundred answers, a day after another), and on each, in rounds taken in turn:
//
//   --stats                 the report, from just before the spawn to its end, and its peak RSS,
//                           beside the sqlite3 shell's query on the same file (its floor):
//                           select question_note % 12, count(*), sum(correct), avg(response_ms)
//                           from answers group by 1
//   --stats --format=csv    every answer as CSV: its time and peak RSS
//   the drill's readings    in this process: what --focus and --goal read (each pitch class's last
//                           answers, the last session on each set), beside the whole history read
//                           as they read it before
//   title box               the binary in a pseudo-terminal, exec to the title box, plain and with
//                           --focus --goal=20
//   the drill's memory      RSS of the binary at its first question (where --focus reads), plain
//                           and with --focus --goal=20
//   the step to version 2   the same history written as the first version, then opened
//
// With --first-version every run is on the history as the first version has it, for a Tonaril
// from before the step (which leaves a later version alone).
//
// Usage: tonaril_growth_bench [--max ANSWERS] [--rounds N] [--tonaril PATH] [--first-version]
//        tonaril_growth_bench --measure COMMAND...   (one run measured, as the bench runs each)
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/records/history/history_database.h"
#include "host/records/history/history_reading.h"
#include "host/records/history/history_recent.h"
#include "host/records/history/history_schema.h"
#include "host/records/history/stats_tables.h"
#include "jack/footprint.h"
#include "jack/pty_subject.h"

namespace {

namespace fs = std::filesystem;
using jackbench::NowMicros;

constexpr const char* ShellQuery =
    "select question_note % 12, count(*), sum(correct), avg(response_ms) from answers group by 1";

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Figure {
  std::vector<double> Ms, RssMb;
  void Add(double ms, double rssMb) {
    Ms.push_back(ms);
    RssMb.push_back(rssMb);
  }
};

// The run of argv that --measure makes: forked from this small process (a child's peak RSS counts
// what it had before its exec, and so a fork of the bench, which holds whole histories, would
// count those), its output to /dev/null; prints its wall time in ms and its peak RSS in kB, and
// exits 0 when it exited 0.
int Measure(char** argv) {
  const uint64_t start = NowMicros();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 1;
  std::printf("%.3f %ld\n", (NowMicros() - start) / 1000.0, usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

// A run of argv to its end through --measure: its wall time and peak RSS; false when it did not
// exit 0.
bool Run(const std::vector<std::string>& argv, Figure& figure) {
  std::vector<std::string> all = {fs::read_symlink("/proc/self/exe").string(), "--measure"};
  all.insert(all.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (auto& a : all) args.push_back(a.data());
  args.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  const bool spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; spawned && (n = read(out[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (!spawned || waitpid(pid, &status, 0) != pid) return false;
  double ms = 0, kb = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(said.c_str(), "%lf %lf", &ms, &kb) != 2)
    return false;
  figure.Add(ms, kb / 1024);
  return true;
}

// A history of answers in sessions of a hundred, a session every six hours, on sets of 3 to 7
// notes that grow now and then, three answers in four right, written in one transaction: first
// the first version's tables (the step to version 2 is timed on it), then the copy the rest runs
// on, brought to this version by an open as a run's.
struct History {
  std::string File, FirstVersion;
  double StepMs = 0;
};

bool Write(const std::string& file, int answers, bool firstVersion) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  int failure = SQLITE_OK;
  int64_t version = 0;
  const std::span<const host::SchemaStep> steps =
      firstVersion ? std::span<const host::SchemaStep>() : host::SchemaSteps;
  if (!host::PrepareSchema(db, steps, failure, version)) return false;
  sqlite3_exec(db, "PRAGMA journal_mode = WAL; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* session = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO sessions (id, started, version) VALUES (?, ?, '1.0')", -1,
                     &session, nullptr);
  sqlite3_stmt* answer = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO answers (session, answer, question, answered_at, question_note, "
                     "answer_note, correct, response_ms, note_count, low_octave, octave_count, "
                     "patch, replays, comparison_plays) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 3, 3, "
                     "0, ?, ?)",
                     -1, &answer, nullptr);
  std::mt19937 random(20240601);
  const int order[12] = {0, 2, 4, 5, 7, 9, 11, 6, 1, 8, 3, 10};
  std::lognormal_distribution<double> seconds(0.3, 0.5);
  int set = 3;
  for (int a = 0; a < answers; ++a) {
    const int id = a / 100 + 1;
    // A session every six hours, an answer every five seconds in it.
    const int second = 6 * 3600 * (id - 1) + a % 100 * 5;
    const host::CivilDate date = host::AddDays({2020, 1, 1}, second / 86400);
    if (a % 100 == 0) {
      if (random() % 8 == 0) set = 3 + static_cast<int>(random() % 5);
      char started[32];
      std::snprintf(started, sizeof started, "%04d-%02d-%02d %02d:00:00", date.Year, date.Month,
                    date.Day, second / 3600 % 24);
      sqlite3_reset(session);
      sqlite3_bind_int(session, 1, id);
      sqlite3_bind_text(session, 2, started, -1, SQLITE_TRANSIENT);
      if (sqlite3_step(session) != SQLITE_DONE) return false;
    }
    const int asked = 48 + 12 * static_cast<int>(random() % 3) + order[random() % set];
    const bool right = random() % 4 != 0;
    const int played = right ? asked : 48 + order[random() % set];
    char at[40];
    std::snprintf(at, sizeof at, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.Year, date.Month,
                  date.Day, second / 3600 % 24, second / 60 % 60, second % 60,
                  static_cast<int>(random() % 1000));
    sqlite3_reset(answer);
    sqlite3_bind_int(answer, 1, id);
    sqlite3_bind_int(answer, 2, a % 100 + 1);
    sqlite3_bind_int(answer, 3, a % 100 + 1);
    sqlite3_bind_text(answer, 4, at, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(answer, 5, asked);
    sqlite3_bind_int(answer, 6, played);
    sqlite3_bind_int(answer, 7, right && asked % 12 == played % 12);
    sqlite3_bind_int(answer, 8, static_cast<int>(1000 * seconds(random)));
    sqlite3_bind_int(answer, 9, set);
    sqlite3_bind_int(answer, 10, static_cast<int>(random() % 3));
    sqlite3_bind_int(answer, 11, right ? 0 : 7);
    if (sqlite3_step(answer) != SQLITE_DONE) return false;
  }
  sqlite3_finalize(session);
  sqlite3_finalize(answer);
  const bool done = sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr,
                                 nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return done;
}

bool MakeHistory(const fs::path& dir, int answers, History& history) {
  history.FirstVersion = (dir / ("first-" + std::to_string(answers) + ".db")).string();
  history.File = (dir / ("history-" + std::to_string(answers) + ".db")).string();
  if (!Write(history.FirstVersion, answers, true)) return false;
  fs::copy_file(history.FirstVersion, history.File);
  const uint64_t start = NowMicros();
  host::HistoryDatabase db;
  if (!db.Open(history.File, "2030-01-01 00:00:00", "bench", [] { return false; })) return false;
  db.Close();
  history.StepMs = (NowMicros() - start) / 1000.0;
  // The session the open started goes again: the file holds the answers alone.
  sqlite3* raw = nullptr;
  sqlite3_open(history.File.c_str(), &raw);
  sqlite3_exec(raw, "DELETE FROM sessions WHERE version = 'bench'; PRAGMA wal_checkpoint(TRUNCATE)",
               nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  return true;
}

// The drill's readings, in this process: each pitch class's last answers as --focus reads them,
// the last session on a set as --goal does (the slowest of the sets 2 to 12), and the whole
// reading they both took before.
void TimeReadings(const std::string& file, Figure& focus, Figure& goal, Figure& whole) {
  const host::RecentHistory history(file, [] { return int64_t{0}; });
  uint64_t start = NowMicros();
  const host::FocusTally tally = history.LastAnswers();
  focus.Add((NowMicros() - start) / 1000.0, 0);
  double slowest = 0;
  int found = 0;
  for (int set = 2; set <= 12; ++set) {
    start = NowMicros();
    found += history.LastSessionOn(set).has_value();
    slowest = std::max(slowest, (NowMicros() - start) / 1000.0);
  }
  goal.Add(slowest, 0);
  start = NowMicros();
  const host::HistoryReading reading = host::ReadHistory(file, "", 0);
  const host::HistoryStats stats = host::Tabulate(reading.Answers);
  whole.Add((NowMicros() - start) / 1000.0, 0);
  if (found == 0 || tally.Answers(0) == 0 || stats.PerSession.empty())
    std::fprintf(stderr, "the readings of %s found nothing\n", file.c_str());
}

// The binary in a pseudo-terminal in dir, on the history: exec to the title box, and with drill,
// on to its first question, where its memory is taken.
struct Drill {
  Figure Title, Memory;
  int Failures = 0;
};

void RunDrill(const std::string& tonaril, const std::string& file, const fs::path& dir, bool focus,
              Drill& drill) {
  std::ofstream(dir / "Tonaril.ini", std::ios::binary)
      << "15\r\n1\r\n100\r\n1\r\n2\r\n0\r\n127\r\n2\r\n";
  std::vector<std::string> command = {tonaril, "--history=" + file, "--no-synth"};
  if (focus) {
    command.push_back("--focus");
    command.push_back("--goal=20");
  }
  const std::vector<std::string> env = {"TERM=xterm-256color", "JACK_NO_START_SERVER=1",
                                        "LC_ALL=C.UTF-8", "XDG_STATE_HOME=" + dir.string()};
  jackbench::PtySubject run(command, env, dir.string());
  const auto title = run.WaitFor("absolute pitch", 0, 10000);
  const auto notes = title ? run.WaitFor("Choose the Notes", 0, 10000) : std::nullopt;
  if (notes) run.Type("\r");
  const auto octave = notes ? run.WaitFor("Choose the octave", 0, 10000) : std::nullopt;
  if (octave) run.Type("\r");
  const auto question = octave ? run.WaitFor("Play the note", octave->End, 10000) : std::nullopt;
  if (!question) {
    ++drill.Failures;
    std::fprintf(stderr, "the drill on %s did not reach its first question: %s\n", file.c_str(),
                 run.Tail(200).c_str());
    return;
  }
  // The first question's reading done and the screen drawn: a little after the prompt.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  drill.Title.Add((title->Micros - run.StartMicros()) / 1000.0, 0);
  drill.Memory.Add(0, jackbench::MemoryOf(run.Pid()).RssMb);
  run.Type("q");
  run.Terminate();
}

// The targets are the largest history's: a smaller one's figures are mostly the start-up's.
const char* Within(bool largest, bool holds) {
  if (!largest) return "-";
  return holds ? "holds" : "MISSED";
}

std::string Count(int answers) {
  if (answers >= 1'000'000) return std::to_string(answers / 1'000'000) + " M";
  if (answers >= 1000) return std::to_string(answers / 1000) + " k";
  return std::to_string(answers);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--measure") return Measure(argv + 2);
  int most = 1'000'000;
  int rounds = 5;
  std::string tonaril = TONARIL_BINARY;
  bool firstVersion = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--first-version") firstVersion = true;
    if (arg == "--max") most = std::atoi(value), ++i;
    if (arg == "--rounds") rounds = std::max(1, std::atoi(value)), ++i;
    if (arg == "--tonaril") tonaril = value, ++i;
  }
  std::string why;
  if (!host::LoadSqlite(why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  const std::string shell = jackbench::PathOf("sqlite3");
  const fs::path dir =
      fs::temp_directory_path() / ("tonaril-growth-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);

  std::printf(
      "History growth, medians of %d rounds taken in turn; the floor of --stats is the "
      "sqlite3 shell's\n`%s` on the same file in the same rounds.\n\n",
      rounds, ShellQuery);
  std::printf(
      "| answers | file | step to v2 | --stats (peak RSS) | sqlite3 shell | ratio, target 1.5 | "
      "CSV (peak RSS), target 30 MB | focus reading | goal reading | whole reading before |\n"
      "|---|---|---|---|---|---|---|---|---|---|\n");
  std::vector<std::string> drillRows;
  for (int answers = 1000; answers <= most; answers *= 10) {
    History history;
    if (!MakeHistory(dir, answers, history)) {
      std::fprintf(stderr, "the history of %d answers could not be made\n", answers);
      return 1;
    }
    const std::string& file = firstVersion ? history.FirstVersion : history.File;
    const double megabytes = static_cast<double>(fs::file_size(file)) / 1e6;
    Figure stats, csv, floor, focus, goal, whole;
    Drill plain, focused;
    int failures = 0;
    // Each file read once first, so that every round finds it in the page cache.
    Figure warm;
    Run({shell, file, ShellQuery}, warm);
    for (int round = 0; round < rounds; ++round) {
      failures += !Run({shell, file, ShellQuery}, floor);
      failures += !Run({tonaril, "--stats", "--history=" + file}, stats);
      failures += !Run({tonaril, "--stats", "--format=csv", "--history=" + file}, csv);
      TimeReadings(file, focus, goal, whole);
      RunDrill(tonaril, file, dir, false, plain);
      RunDrill(tonaril, file, dir, true, focused);
    }
    const bool largest = answers * 10 > most;
    const double ratio = Median(stats.Ms) / Median(floor.Ms);
    std::printf(
        "| %s | %.1f MB | %.0f ms | %.1f ms (%.1f MB) | %.1f ms | %.2f, %s | %.1f ms "
        "(%.1f MB), %s | %.2f ms | %.2f ms | %.1f ms |\n",
        Count(answers).c_str(), megabytes, history.StepMs, Median(stats.Ms), Median(stats.RssMb),
        Median(floor.Ms), ratio, Within(largest, ratio <= 1.5), Median(csv.Ms), Median(csv.RssMb),
        Within(largest, Median(csv.RssMb) < 30 && Median(stats.RssMb) < 30), Median(focus.Ms),
        Median(goal.Ms), Median(whole.Ms));
    std::fflush(stdout);
    const double titleRatio = Median(focused.Title.Ms) / Median(plain.Title.Ms);
    const double more = Median(focused.Memory.RssMb) - Median(plain.Memory.RssMb);
    char row[512];
    std::snprintf(row, sizeof row,
                  "| %s | %.1f ms | %.1f ms | %.2f, %s | %.1f MB | %.1f MB | %+.1f MB, %s |",
                  Count(answers).c_str(), Median(plain.Title.Ms), Median(focused.Title.Ms),
                  titleRatio, Within(largest, titleRatio <= 1.5), Median(plain.Memory.RssMb),
                  Median(focused.Memory.RssMb), more, Within(largest, more <= 5));
    drillRows.push_back(row);
    if (failures + plain.Failures + focused.Failures > 0)
      std::fprintf(stderr, "%d runs failed at %d answers\n",
                   failures + plain.Failures + focused.Failures, answers);
    for (const std::string& file : {history.File, history.FirstVersion})
      for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file + suffix);
  }
  std::printf(
      "\nThe drill in a pseudo-terminal (no synthesizer, no MIDI system): exec to the title box, "
      "and its RSS at\nthe first question, plain and with --focus --goal=20.\n\n"
      "| answers | title box, plain | with --focus --goal=20 | ratio, target 1.5 | RSS at the "
      "first question, plain | with --focus --goal=20 | more, target 5 MB |\n"
      "|---|---|---|---|---|---|---|\n");
  for (const std::string& row : drillRows) std::printf("%s\n", row.c_str());
  fs::remove_all(dir);
  return 0;
}
