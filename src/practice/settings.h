#pragma once
// The settings file that keeps the user's settings from one run to the next.
#include <string>

#include "shared/settings_record.h"

inline const std::string SettingsFileName = "Tonaril.ini";

// Reads the file into Settings and applies the range rules; a file that cannot be opened, or is no
// regular file, changes nothing. Failures are silent.
void LoadSettings(const std::string& fileName);
// Writes Settings to the file (to the file it links to, when it is a link), replacing it whole or
// not at all; where its directory allows no new file, in place. True when the new contents are in
// place; callers that only need the silence of the original may ignore it.
bool SaveSettings(const std::string& fileName);
// Why the latest save failed, for the user to be told after the program has ended; empty when the
// latest save succeeded or none has run.
const std::string& LastSettingsSaveFailure();
// The range rules and the colour rule, in their order, as LoadSettings applies them after reading.
void ApplySettingsRanges();
