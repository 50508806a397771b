#pragma once
// The course in --stats: its section of the report (when the history has answers at the course),
// its table alone (--table=course) as text, and as CSV (--format=csv --table=course).
#include <string>

#include "host/records/history/course_stats.h"

namespace host {

// The days the report's section lists, the last ones; the table alone lists every day.
constexpr int CourseSectionDays = 14;

// The section, "" without answers at the course; every day with days 0, else the last of them.
std::string CourseSectionText(const CourseStats& stats, bool unicode, int days);
// One table: a row per day (its highest level), per pitch class asked (its last answers, those
// right and quick, mastered or not) and per instrument (its answers and those right); the header
// alone without answers at the course.
extern const char* const CourseCsvHeader;
std::string CourseCsv(const CourseStats& stats);

}  // namespace host
