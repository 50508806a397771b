#pragma once
// Every answer the program hands over, to each part of the host that follows the drill: the history
// session, the status line's account of the drill and, with --focus, the question source; with
// --key each with the key the question was asked in.
//
// The program's entry installs Sink<AnswerEvent> as the program's answer sink, with the
// fan-out as its context. Program thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/records/history/drill_status.h"
#include "host/records/history/focus_source.h"
#include "host/records/history/history_session.h"
#include "host/records/keys/musical_key.h"
#include "shared/answer_record.h"

namespace host {

struct AnswerFanOut {
  HistorySession* History = nullptr;
  DrillStatus* Drill = nullptr;
  FocusSource* Focus = nullptr;         // null without --focus
  std::function<uint64_t()> NowMicros;  // the host's clock
  // With --course: the level the question was asked at, kept with the answer; and the account of
  // each answer of the parts that follow the drill besides (the course's, the question's cues).
  std::function<int()> CourseLevel;
  std::function<void(const AnswerRecord&)> Course;
  // With --key: the key the question was asked in, kept with the answer.
  std::function<MusicalKey()> Key;
  // The instrument the question sounded on when the host gave it one, for the verdict; "" for the
  // settings' patch.
  std::function<std::string()> Instrument;
  // With --reference: the note played before the question for reference (-1: none yet), kept
  // with the answer.
  std::function<int()> Reference;

  // The key a record was asked in; none outside a key.
  static std::optional<MusicalKey> KeyOf(const AnswerRecord& row) {
    if (row.KeyFifths == AnswerRecord::NoKey) return std::nullopt;
    return MusicalKey{row.KeyFifths, row.KeyMinor ? KeyMode::Minor : KeyMode::Major};
  }

  void Answered(const AnswerRecord& row) {
    const std::optional<MusicalKey> key = KeyOf(row);
    if (Drill)
      Drill->Answered(row.QuestionNote, row.AnswerNote, row.Correct, row.NoteCount,
                      NowMicros ? NowMicros() : 0, key, Instrument ? Instrument() : "");
    // In a key, focus follows the degrees: the set's pitch class that stands for the one asked.
    if (Focus)
      Focus->Answered(key ? SetPitchClassFor(DegreeOf(*key, row.QuestionNote % 12), key->Mode)
                          : row.QuestionNote,
                      row.Correct);
    if (Course) Course(row);
  }

  template <class Event>
  static void Sink(void* context, Event event, const AnswerRecord& record) {
    auto* fan = static_cast<AnswerFanOut*>(context);
    AnswerRecord row = record;
    if (fan->CourseLevel) row.CourseLevel = static_cast<int16_t>(fan->CourseLevel());
    if (fan->Key) {
      const MusicalKey key = fan->Key();
      row.KeyFifths = static_cast<int8_t>(key.Fifths);
      row.KeyMinor = key.Mode == KeyMode::Minor;
    }
    if (fan->Reference) row.ReferenceNote = static_cast<int16_t>(fan->Reference());
    if (fan->History) HistorySession::Sink<Event>(fan->History, event, row);
    if (event == Event::Answered) fan->Answered(row);
  }
};

}  // namespace host
