#pragma once
// Every answer the program hands over, to each part of the host that follows the drill: the history
// session, the status line's account of the drill and, with --focus, the question source.
//
// The program's entry installs Sink<AnswerEvent> as the program's answer sink, with the
// fan-out as its context. Program thread.
#include <cstdint>
#include <functional>
#include <string>

#include "host/records/history/drill_status.h"
#include "host/records/history/focus_source.h"
#include "host/records/history/history_session.h"
#include "shared/answer_record.h"

namespace host {

struct AnswerFanOut {
  HistorySession* History = nullptr;
  DrillStatus* Drill = nullptr;
  FocusSource* Focus = nullptr;         // null without --focus
  std::function<uint64_t()> NowMicros;  // the host's clock
  // With --course: the level the question was asked at, kept with the answer, and the course's
  // own account of each answer.
  std::function<int()> CourseLevel;
  std::function<void(const AnswerRecord&)> Course;
  // The instrument the question sounded on when the host gave it one, for the verdict; "" for the
  // settings' patch.
  std::function<std::string()> Instrument;

  void Answered(const AnswerRecord& row) {
    if (Drill)
      Drill->Answered(row.QuestionNote, row.AnswerNote, row.Correct, row.NoteCount,
                      NowMicros ? NowMicros() : 0, Instrument ? Instrument() : "");
    if (Focus) Focus->Answered(row.QuestionNote, row.Correct);
    if (Course) Course(row);
  }

  template <class Event>
  static void Sink(void* context, Event event, const AnswerRecord& record) {
    auto* fan = static_cast<AnswerFanOut*>(context);
    AnswerRecord row = record;
    if (fan->CourseLevel) row.CourseLevel = static_cast<int16_t>(fan->CourseLevel());
    if (fan->History) HistorySession::Sink<Event>(fan->History, event, row);
    if (event == Event::Answered) fan->Answered(row);
  }
};

}  // namespace host
