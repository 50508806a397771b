#include "practice/practice_set.h"

#include "pc/services/exit_chain.h"
#include "practice/credits.h"
#include "practice/options_menu.h"
#include "practice/question_source.h"
#include "practice/settings.h"
#include "toolkit/boxes.h"
#include "toolkit/console.h"
#include "toolkit/menu_record.h"
#include "toolkit/pick_list.h"

// Indexed by pitch class, that is, the MIDI note modulo 12.
const std::array<std::string, 12> NoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                               "F#", "G",  "G#", "A",  "A#", "B"};
// Pitch classes in the order they join the set: the seven naturals, then the sharps. A set of n
// notes is the first n entries, so NoteCount must not exceed 12.
const std::array<uint8_t, 12> PracticeOrder = {0, 2, 4, 5, 7, 9, 11, 6, 1, 8, 3, 10};

// Indexed directly by the menu's choice, which is why entry 0 is a filler. The last two values are
// LowOctave and OctaveCount: 3 and 4 in entry 1 give notes 36 to 83.
const std::array<OctaveRange, 9> OctaveRanges = {{
    {' ', "", 0, 0},
    {'1', "Middle four octaves on the keyboard", 3, 4},
    {'2', "Middle six octaves on the keyboard", 2, 6},
    {'3', "Full piano keyboard (seven octaves)", 2, 7},
    {'4', "Middle two octaves on the keyboard", 4, 2},
    {'5', "Two octaves below middle c", 3, 2},
    {'6', "Two octaves above middle c", 5, 2},
    {'7', "Three octaves below middle c", 2, 3},
    {'8', "Three octaves above middle c", 5, 3},
}};

namespace {

constexpr int NoteSetItems = 12;
constexpr int OptionsItem = 12;
constexpr const char* MenuHint = "<Enter> accepts, <Esc> ends";
constexpr const char* Indent = "     ";

// Every field the next window relies on is filled in again: the display operations change the
// record.
void StartRecord(MenuRecord& menu, std::string title, std::string hint, int itemCount) {
  // Width, Top and DefaultItem are not touched here and keep the previous window's values until
  // the caller sets them.
  menu.Title = std::move(title);
  menu.Hint = std::move(hint);
  menu.ItemCount = static_cast<int16_t>(itemCount);
  for (auto& item : menu.Items) item.clear();
  menu.HotKeys.fill(' ');
  menu.ForeColor = Settings.MenuForeColor;
  menu.BackColor = Settings.MenuBackColor;
}

// Stays on the screen in rows 1 to 7, above the note-set menu.
void DrawTitleBox(MenuRecord& menu) {
  StartRecord(menu, "", "", 6);
  menu.Items[1] = "Tonaril";
  // The credits follow the name in item 1 and fill items 2 to 4; items 5 and 6 stay blank.
  for (size_t i = 0; i < TitleCredits.size(); ++i) menu.Items[i + 2] = TitleCredits[i];
  menu.Width = 70;
  menu.Top = 1;
  CentreMenu(menu);
  DrawBox(menu);
}

// Item n lists the first n + 1 pitch classes of the practice order; the last item opens the
// options.
int PickNoteSet(MenuRecord& menu) {
  StartRecord(menu, "Choose the Notes to Practice", MenuHint, NoteSetItems);
  // Undoes the choice + 1 of ChoosePracticeSet: a set of 2 notes highlights item 1, a set of 12
  // item 11.
  menu.DefaultItem = static_cast<uint8_t>(Settings.NoteCount - 1);
  for (int item = 1; item < OptionsItem; ++item) {
    std::string line = Indent;
    // Item 1 reads C D and item 11 lists all twelve, so a set of one note is not offered.
    for (int n = 0; n <= item; ++n) {
      if (n > 0) line += ' ';
      line += NoteNames[PracticeOrder[n]];
    }
    menu.Items[item] = line;
  }
  menu.Items[OptionsItem - 1] += Indent;  // widens the menu
  menu.Items[OptionsItem] = std::string(Indent) + "Go to Options menu";
  ClearHotKeys(menu);
  FitMenuWidth(menu);
  CentreMenu(menu);
  // Places the menu below the title box, which stays in view.
  menu.Top = 9;
  return PickFromMenu(menu);
}

// Centred on the screen; below the title box (the note-set menu's place) when it shows.
int PickOctaveRange(MenuRecord& menu, bool belowTitle) {
  StartRecord(menu, "Choose the octave the notes will be played in", MenuHint, 8);
  menu.DefaultItem = static_cast<uint8_t>(Settings.OctaveChoice);
  for (int item = 1; item <= 8; ++item) {
    menu.Items[item] = OctaveRanges[item].Text;
    menu.HotKeys[item] = OctaveRanges[item].HotKey;
  }
  FitMenuWidth(menu);
  CentreMenu(menu);
  if (belowTitle)
    menu.Top = 9;
  else
    CentreVertically(menu);
  return PickFromMenu(menu);
}

}  // namespace

void ChoosePracticeSet() {
  MenuRecord menu;
  // The host's note source chooses the pitch classes: only the range is asked, under the title.
  const bool hostsNotes = HostChoosesNotes();
  while (!hostsNotes) {
    SetTextMode();
    DrawTitleBox(menu);
    const int choice = PickNoteSet(menu);
    if (choice == 0) pc::Halt(0);  // the settings file is left as it is
    if (choice != OptionsItem) {
      Settings.NoteCount = static_cast<int16_t>(choice + 1);
      break;
    }
    OptionsMenu();
  }

  SetTextMode();
  if (hostsNotes) DrawTitleBox(menu);
  Settings.OctaveChoice = static_cast<int16_t>(PickOctaveRange(menu, hostsNotes));
  if (Settings.OctaveChoice == 0) pc::Halt(0);
  Settings.LowOctave = OctaveRanges[Settings.OctaveChoice].LowOctave;
  Settings.OctaveCount = OctaveRanges[Settings.OctaveChoice].OctaveCount;
}
