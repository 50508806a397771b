#pragma once
// The records: what Tonaril keeps of the user's, and where. What it offers the wiring above it:
#include "host/records/course/course_run.h"        // --course: its run, its note source
#include "host/records/cues/question_cues.h"       // the cadence, the reference, the course's part
#include "host/records/history/answer_fan_out.h"   // each answer to the history and the status
#include "host/records/history/history_recent.h"   // the history read back (--focus, --goal)
#include "host/records/history/history_session.h"  // one run's answers into the history
#include "host/records/history/stats_csv.h"        // the tables --table names
#include "host/records/history/stats_report.h"     // --stats
#include "host/records/keys/key_source.h"          // --key: its note source
#include "host/records/keys/musical_key.h"         // keys, their degrees and names
#include "host/records/places/civil_date.h"        // dates, the time of day to the hundredth
#include "host/records/places/settings_place.h"    // where the settings live
#include "host/records/places/user_folders.h"      // the XDG folders
#include "host/records/run_log/run_log.h"          // the log of the last run, the lines after Bye
