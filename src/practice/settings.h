#pragma once
// The settings file that keeps the user's settings from one run to the next.
#include <string>

#include "shared/settings_record.h"

inline const std::string SettingsFileName = "Tonaril.ini";

// Reads the file into Settings and applies the range rules; a file that cannot be opened changes
// nothing. Failures are silent.
void LoadSettings(const std::string& fileName);
// Writes Settings to the file, replacing it whole or not at all. True when the new file is in place;
// callers that only need the silence of the original may ignore it.
bool SaveSettings(const std::string& fileName);
// The range rules and the colour rule, in their order, as LoadSettings applies them after reading.
void ApplySettingsRanges();
