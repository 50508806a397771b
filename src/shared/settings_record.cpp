/*
 * Holds the one settings record, which starts with the header's defaults.
 */
#include "shared/settings_record.h"

SettingsRecord Settings;
