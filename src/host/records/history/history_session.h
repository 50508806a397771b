#pragma once
// One run's history: every answer the program hands over goes into this run's summary and, unless
// the user keeps no history, to the writer of the history file.
//
// The program's entry installs Sink<AnswerEvent> as the program's answer sink, with the
// session as its context.
#include <functional>
#include <memory>
#include <string>

#include "host/records/places/civil_date.h"
#include "host/records/history/history_writer.h"
#include "host/records/history/session_summary.h"
#include "shared/answer_record.h"

namespace host {

class HistorySession {
 public:
  struct Choice {
    bool Keep = true;
    std::string File;  // "" for the default place
    // Called on the writer's thread when the hint changes (the history goes off), so that the
    // status line shows it at once: the real clock's Wake.
    std::function<void()> HintChanged;
    // The file is opened once the host's first screen is up (WakeWriter), not during the start-up.
    bool OpenOnFirstWake = false;
  };

  // day: the date the PC clock's midnight began (StartDate of the machine's start).
  HistorySession(const Choice& choice, const CivilDate& day);
  ~HistorySession();
  HistorySession(const HistorySession&) = delete;
  HistorySession& operator=(const HistorySession&) = delete;

  // Program thread, at once.
  void Answered(const AnswerRecord& row);
  void ComparisonDone(const AnswerRecord& row);
  // Program thread: the writer's HoldWakes and WakeWriter.
  void HoldWakes() {
    if (Keeper) Keeper->HoldWakes();
  }
  void WakeWriter() {
    if (Keeper) Keeper->WakeWriter();
  }

  // Any thread: "" while all is well, else a few words for the status line.
  std::string Hint() const;
  // After the program's end: the lines that follow "Bye", and, once the history is written, what
  // the user must be told (lines for stderr; "" when nothing).
  std::string Summary() const { return Answers.Text(); }
  std::string Finish();

  HistoryWriter* Writer() { return Keeper.get(); }
  const std::string& File() const { return Place; }

  template <class Event>
  static void Sink(void* context, Event event, const AnswerRecord& record) {
    auto* session = static_cast<HistorySession*>(context);
    if (event == Event::Answered) {
      session->Answered(record);
    } else {
      session->ComparisonDone(record);
    }
  }

 private:
  std::string Place;
  std::string NoPlace;  // why there is no file to keep it in, when there is none
  SessionSummary Answers;
  std::unique_ptr<HistoryWriter> Keeper;
};

}  // namespace host
