#include "practice/settings.h"

#include "toolkit/module_state.h"

SettingsRecord Settings;
static ModuleState SettingsReset([] { Settings = {}; });
