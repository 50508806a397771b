#include "practice/options_menu.h"

#include <cstdint>

#include "midi/midi_messages.h"
#include "midi/mpu401_driver.h"
#include "practice/settings.h"
#include "toolkit/boxes.h"
#include "toolkit/console.h"
#include "toolkit/form.h"
#include "toolkit/keyboard.h"
#include "toolkit/menu_record.h"
#include "toolkit/numeric_fields.h"

namespace {

constexpr int FieldCount = 6;
// Colors up to 63 are taken here; the range rules then bring those above 15 down to 15.
constexpr Real ColorLimit = 64;

enum Field {
  ForeColorField = 1,
  BackColorField,
  NoteLengthField,
  ChannelField,
  PatchField,
  VolumeField
};

const char* const Labels[FieldCount + 1] = {
    "",
    "Text Foreground Color For Menus",
    "Text backcolor Color For Menus",
    "Length to hold each note (in milliseconds)",
    "MIDI channel to send data (1-16)",
    "MIDI patch (0-127; may be offset by 1 from your MIDI display)",
    "MIDI channel volume (0-127)",
};

int16_t Low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }
uint8_t Low8(int32_t value) { return static_cast<uint8_t>(value); }

void TakeColor(Real value, int16_t& colour) {
  if (value >= 0 && value < ColorLimit) colour = Low16(RoundToLongInt(value));
}

}  // namespace

void OptionsMenu() {
  SetTextMode();

  MenuRecord menu;
  menu.Title = "Options Menu";
  menu.Hint = "<Enter> accept, <Esc> abort, <F1> help";
  menu.ItemCount = FieldCount;
  menu.DefaultItem = 1;
  for (int i = 1; i <= FieldCount; ++i) menu.Items[i] = Labels[i];
  menu.BackColor = Settings.MenuBackColor;
  menu.ForeColor = Settings.MenuForeColor;

  FormFields fields;
  SetFieldKinds(fields, 0);
  fields.Values[ForeColorField] = Settings.MenuForeColor;
  fields.Values[BackColorField] = Settings.MenuBackColor;
  fields.Values[NoteLengthField] = Settings.NoteLength;
  fields.Values[ChannelField] = Settings.MidiChannel;
  fields.Values[PatchField] = Settings.Patch;
  fields.Values[VolumeField] = Settings.Volume;
  for (int i = 1; i <= FieldCount; ++i) fields.Decimals[i] = 0;
  fields.HelpProc = EditHelp;

  FitFormWidths(menu, fields);
  CentreForm(menu);
  CentreVertically(menu);
  RunForm(menu, fields);
  if (Keyboard.LastKey == KeyEsc) return;

  TakeColor(fields.Values[ForeColorField], Settings.MenuForeColor);
  TakeColor(fields.Values[BackColorField], Settings.MenuBackColor);
  Settings.NoteLength = Low16(RoundToLongInt(fields.Values[NoteLengthField]));
  Settings.MidiChannel = Low16(RoundToLongInt(fields.Values[ChannelField]));
  Settings.Patch = Low8(RoundToLongInt(fields.Values[PatchField]));
  Settings.Volume = Low8(RoundToLongInt(fields.Values[VolumeField]));

  // Reading the file back brings the new values into range. When the save did not complete, the
  // file holds older values (or none), so the accepted values are brought into range in place
  // instead of being replaced by what the file holds.
  if (SaveSettings(SettingsFileName)) {
    LoadSettings(SettingsFileName);
  } else {
    ApplySettingsRanges();
  }

  // At start-up the interface is not open yet; start-up sends the patch and volume once it is.
  if (Mpu.MpuIsOpen) SendPatchAndVolume(Settings.MidiChannel, Settings.Patch, Settings.Volume);
}
