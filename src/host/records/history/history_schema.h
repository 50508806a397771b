#pragma once
// The history's schema and the one way it moves on. A new file gets the first version's tables
// (version 1); then each step of SchemaSteps takes a file from its version N to N + 1, the first
// step from 1 to 2. A step adds columns (ALTER TABLE ... ADD COLUMN, with a default for the rows
// there) and indexes; it is one transaction under the write lock that keeps every row and sets
// user_version at its end, so that a file whose step did not end (killed, a full disk, a statement
// that failed) is still version N with all its rows, and the next run takes the step again. A file
// of a version past the last step is newer (history_checks): left exactly as it is.
//
// A new step is one entry at the end of SchemaSteps; a step once released is never changed.
#include <sqlite3.h>

#include <cstdint>
#include <iterator>
#include <span>

namespace host {

struct SchemaStep {
  const char* Sql;  // one or more statements
};

// The version of a file that holds the first tables and has taken no step.
inline constexpr int BaseSchemaVersion = 1;

inline constexpr SchemaStep SchemaSteps[] = {
    // 2: the indexes of the drill's bounded readings (history_recent): the last answers on each
    // pitch class, and the sessions with answers on a practice set of so many notes.
    {"CREATE INDEX answers_by_pitch_class ON answers (question_note % 12);"
     "CREATE INDEX answers_by_set ON answers (note_count, session);"},
    // 3: the course's level each answer was asked at (NULL for a drill outside the course), and
    // the index of the course's answers, newest first.
    {"ALTER TABLE answers ADD COLUMN course_level INTEGER;"
     "CREATE INDEX answers_in_course ON answers (course_level, id)"
     " WHERE course_level IS NOT NULL;"},
    // 4: the key each answer was asked in, its tonic on the line of fifths from C (G 1, F -1, as
    // the tonic was spelled) and its mode (1 minor), and the note played before the question for
    // reference (all NULL for a drill outside a key, and for every older row); the index of the
    // keyed answers by degree (the semitones from the tonic up to the question's pitch class),
    // and that of the plain ones by pitch class, for --focus; and that of the course's answers
    // by level, kind (in a key or not) and age, the course in a key kept apart.
    {"ALTER TABLE answers ADD COLUMN key_fifths INTEGER;"
     "ALTER TABLE answers ADD COLUMN key_minor INTEGER;"
     "ALTER TABLE answers ADD COLUMN reference_note INTEGER;"
     "CREATE INDEX answers_by_degree ON answers ((question_note - 7 * key_fifths + 120) % 12)"
     " WHERE key_fifths IS NOT NULL;"
     "CREATE INDEX answers_plain_by_pitch_class ON answers (question_note % 12)"
     " WHERE key_fifths IS NULL;"
     "CREATE INDEX answers_in_course_by_kind ON answers (course_level, key_fifths IS NULL, id)"
     " WHERE course_level IS NOT NULL;"},
};

// The version this Tonaril writes and reads; a later one is newer.
inline constexpr int SchemaVersion = BaseSchemaVersion + static_cast<int>(std::size(SchemaSteps));

// Brings the open file to the version at the end of steps: the first tables into a new, empty
// file, then each step it has not taken, a transaction each (another run may take a step at the
// same time: the version is read again under the lock). version gives the file's version at the
// end. False when a statement failed, with its extended result code in failure (SQLITE_CONSTRAINT
// for a file of version 0 that is not empty), the file as the last step that ended left it; or,
// with failure SQLITE_OK, when the file is past the steps' end (newer), left as it is.
bool PrepareSchema(sqlite3* db, std::span<const SchemaStep> steps, int& failure, int64_t& version);

}  // namespace host
