// A drill with many answers on the scripted PC, kept in the history file named on the command line,
// at a person's pace: each answer waits until the history has taken the one before (so at most one
// is in flight). It prints "session ID" once the file is open (ID 0 when another program holds it
// locked: the answers go to the journal), then "answer N QUESTION ANSWER" as each answer is handed
// over, and "done" at the end.
// Usage: history_drill_process FILE ANSWERS [locked]   (FILE an absolute path; locked: the drill
// goes on once the file is found locked, else it waits for the file to open, five seconds at most)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/records/history/history_session.h"
#include "practice/answer_history.h"
#include "practice/program.h"
#include "support/known_drill.h"
#include "support/scripted_pc.h"
#include "shared/module_state.h"

namespace {

struct Paced {
  host::HistorySession* Session = nullptr;
  uint64_t Changes = 0;  // handed to the history so far

  static void Sink(void* context, AnswerEvent event, const AnswerRecord& record) {
    auto* self = static_cast<Paced*>(context);
    self->Session->Writer()->WaitHandled(self->Changes, std::chrono::seconds(10));
    host::HistorySession::Sink(self->Session, event, record);
    ++self->Changes;
    if (event == AnswerEvent::Answered) {
      std::printf("answer %u %d %d\n", record.Answer, record.QuestionNote, record.AnswerNote);
      std::fflush(stdout);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "locked")) return 2;
  const std::string file = argv[1];
  const int count = std::atoi(argv[2]);
  const bool locked = argc == 4;
  // The settings file goes into a directory of its own beside the history, which whoever made that
  // directory removes (a killed run cannot).
  std::string directory = file.substr(0, file.find_last_of('/') + 1) + "drill-XXXXXX";
  if (!::mkdtemp(directory.data()) || ::chdir(directory.c_str()) != 0) return 3;

  host::HistorySession session({true, file, {}}, {2024, 3, 5});
  // The other run may hold the file a while (the hint then says the answers wait): only a history
  // that is off ends the wait early, or, when the drill may start locked out, one that waits.
  const auto waiting = [&session] { return session.Hint() == "history waiting: file locked"; };
  const auto opening = [&] {
    return session.Hint().rfind("history off", 0) != 0 && !(locked && waiting());
  };
  for (int i = 0; i < 5000 && session.Writer()->Session() == 0 && opening(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (session.Writer()->Session() == 0 && !(locked && waiting())) {
    std::fprintf(stderr, "not opened: %s", session.Finish().c_str());
    return 4;
  }
  std::printf("session %lld\n", static_cast<long long>(session.Writer()->Session()));
  std::fflush(stdout);

  Paced paced{&session};
  SetAnswerSink(&Paced::Sink, &paced);
  std::vector<tonaril::test::DrillAnswer> answers;
  for (int i = 0; i < count; ++i) {
    answers.push_back({.Shift = i % 3 == 2 ? 1 : 0,
                       .ResponseMs = 300u + 37u * (i % 11),
                       .EscAfterPlay = i % 3 == 2 ? 1 : 0});
  }
  std::vector<tonaril::test::PlayedAnswer> played;
  int code = 0;
  {
    tonaril::test::ScriptedPc pc;
    tonaril::test::ScriptKnownDrill(pc, answers, played);
    code = pc.Run(RunTonaril);
  }
  const std::string told = session.Finish();
  std::printf("done\n");
  std::fputs(told.c_str(), stderr);
  ::unlink((directory + "/Tonaril.ini").c_str());
  ::rmdir(directory.c_str());
  return code == 0 && told.empty() ? 0 : 1;
}
