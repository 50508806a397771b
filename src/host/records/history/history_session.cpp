/*
 * Settles once, in the constructor, whether the run has a writer, a reason for having none, or
 * neither; the other methods only branch on that. Each answer reaches the summary either way,
 * while a finished comparison matters to the writer alone.
 */
#include "host/records/history/history_session.h"

#include "host/records/places/user_folders.h"

namespace host {

HistorySession::HistorySession(const Choice& choice, const CivilDate& day) {
  // With Keep false, NoPlace and Keeper both stay empty, so Hint and Finish return "" instead of a
  // complaint.
  if (!choice.Keep) return;
  Place = choice.File.empty() ? DefaultHistoryFile() : choice.File;
  if (Place.empty()) {
    NoPlace = "history not kept: there is no home directory to keep it in (try --history=FILE)";
    return;
  }
  HistoryWriter::Place place;
  place.File = Place;
  // A path the user named gets no directories made for it.
  place.MakeDirectories = choice.File.empty();
  place.Day = day;
  place.StartedAt = LocalTimeNow();
  place.Version = TONARIL_VERSION;
  place.HintChanged = choice.HintChanged;
  place.OpenOnFirstWake = choice.OpenOnFirstWake;
  Keeper = std::make_unique<HistoryWriter>(std::move(place));
}

HistorySession::~HistorySession() = default;

void HistorySession::Answered(const AnswerRecord& row) {
  Answers.Add(row);
  if (Keeper) Keeper->Answered(row);
}

void HistorySession::ComparisonDone(const AnswerRecord& row) {
  if (Keeper) Keeper->ComparisonDone(row);
}

std::string HistorySession::Hint() const {
  if (!NoPlace.empty()) return "history off: no home";
  return Keeper ? Keeper->Hint() : "";
}

std::string HistorySession::Finish() {
  if (!NoPlace.empty()) return NoPlace + "\n";
  return Keeper ? Keeper->Finish() : "";
}

}  // namespace host
