#pragma once
// The options form: menu colours, note length, MIDI channel, patch and volume.
void OptionsMenu();
