#pragma once
// A drill with known answers on the scripted PC whose answers go into a history file through the
// host's history session, as the program's entry wires it.
#include <atomic>
#include <string>
#include <vector>

#include "host/records/history/history_session.h"
#include "practice/answer_history.h"
#include "practice/program.h"
#include "support/known_drill.h"
#include "support/scripted_pc.h"
#include "shared/module_state.h"

namespace tonaril::test {

// The scripted PC starts at noon; the history counts its clock from this day.
inline const host::CivilDate DrillDay{2024, 3, 5};

struct DrillOutcome {
  int ExitCode = -1;
  std::vector<PlayedAnswer> Played;
  std::string Hint;     // the status line's hint once the writer had every answer
  std::string Summary;  // the lines after "Bye"
  std::string Told;     // what Finish says for stderr
  int64_t Session = 0;
  int HintChanges = 0;  // calls of the session's HintChanged
};

inline DrillOutcome DrillInto(const std::string& file, const std::vector<DrillAnswer>& answers) {
  ModuleState::ResetAll();
  DrillOutcome outcome;
  std::atomic<int> hintChanges{0};
  host::HistorySession session({true, file, [&hintChanges] { ++hintChanges; }}, DrillDay);
  SetAnswerSink(&host::HistorySession::Sink<AnswerEvent>, &session);
  {
    ScriptedPc pc;
    ScriptKnownDrill(pc, answers, outcome.Played);
    outcome.ExitCode = pc.Run(RunTonaril);
  }
  SetAnswerSink(nullptr, nullptr);
  int changes = 0;
  for (const DrillAnswer& answer : answers) changes += answer.Shift % 12 == 0 ? 1 : 2;
  session.Writer()->WaitHandled(changes, std::chrono::seconds(10));
  outcome.Hint = session.Hint();
  outcome.Session = session.Writer()->Session();
  outcome.Summary = session.Summary();
  outcome.Told = session.Finish();
  outcome.HintChanges = hintChanges.load();
  return outcome;
}

}  // namespace tonaril::test
