// The colours a terminal is actually given for the PC's attributes: the terminal opened by ncurses
// on a pseudo-terminal of a known type, a row of attributes drawn, and each cell's colour pair,
// video attributes and glyph read back from ncurses' screen, the pair's colours by pair_content.
// The PC numbers its colours blue 1, red 4, the terminal red 1, blue 4; bit 7 blinks; a bright
// foreground is its own colour with 16 colours and bold with 8.
#include <curses.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/console/terminal/terminal.h"

namespace host {
namespace {

struct Expected {
  uint8_t Attribute;
  short Foreground;  // the terminal's numbers
  short Background;
  attr_t Video = A_NORMAL;  // of A_BOLD, A_DIM, A_BLINK, A_UNDERLINE, A_REVERSE
  wchar_t Glyph = L'A';     // a blank where the attribute hides the character
};

struct Seen {
  uint8_t Attribute = 0;
  short Pair = -1;
  short Foreground = -1;
  short Background = -1;
  attr_t Video = A_NORMAL;
  wchar_t Glyph = 0;
};

constexpr attr_t VideoBits = A_BOLD | A_DIM | A_BLINK | A_UNDERLINE | A_REVERSE;

// The terminal on a pseudo-terminal of the given type as stdin and stdout, its output read away by
// a thread of its own; everything put back before the test checks anything, as its messages go to
// stdout.
class OnPseudoTerminal {
 public:
  explicit OnPseudoTerminal(const char* term) {
    const char* savedTerm = std::getenv("TERM");
    const char* noColor = std::getenv("NO_COLOR");
    SavedTerm = savedTerm ? std::optional<std::string>(savedTerm) : std::nullopt;
    SavedNoColor = noColor ? std::optional<std::string>(noColor) : std::nullopt;
    setenv("TERM", term, 1);
    unsetenv("NO_COLOR");
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    if (openpty(&Master, &Slave, nullptr, nullptr, &size) != 0) return;
    Reader = std::thread([this] {
      char buffer[4096];
      while (read(Master, buffer, sizeof buffer) > 0) {
      }
    });
    std::fflush(stdout);
    SavedIn = dup(STDIN_FILENO);
    SavedOut = dup(STDOUT_FILENO);
    dup2(Slave, STDIN_FILENO);
    dup2(Slave, STDOUT_FILENO);
  }
  ~OnPseudoTerminal() { PutBack(); }

  bool Made() const { return Master >= 0; }

  void PutBack() {
    if (Master < 0) return;
    std::fflush(stdout);
    dup2(SavedIn, STDIN_FILENO);
    dup2(SavedOut, STDOUT_FILENO);
    close(SavedIn);
    close(SavedOut);
    close(Slave);  // the last of the slave's descriptors: the reader's read ends
    Reader.join();
    close(Master);
    Master = -1;
    if (SavedTerm) {
      setenv("TERM", SavedTerm->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
    if (SavedNoColor) setenv("NO_COLOR", SavedNoColor->c_str(), 1);
  }

 private:
  int Master = -1;
  int Slave = -1;
  int SavedIn = -1;
  int SavedOut = -1;
  std::thread Reader;
  std::optional<std::string> SavedTerm;
  std::optional<std::string> SavedNoColor;
};

// Draws the attributes along the screen's top row, each on an 'A', and reads the cells back.
std::vector<Seen> DrawnCells(const char* term, const std::vector<Expected>& table,
                             ColorDepth& depth, std::string& error) {
  std::vector<Seen> seen;
  OnPseudoTerminal tty(term);
  if (!tty.Made()) {
    error = "no pseudo-terminal";
    return seen;
  }
  Terminal terminal;
  if (!terminal.Open(error)) return seen;
  depth = terminal.Depth();
  std::vector<uint8_t> frame(pc::TextBytes);
  for (int cell = 0; cell < pc::TextColumns * pc::TextRows; ++cell) {
    frame[cell * 2] = ' ';
    frame[cell * 2 + 1] = 0x07;
  }
  for (size_t i = 0; i < table.size(); ++i) {
    frame[i * 2] = 'A';
    frame[i * 2 + 1] = table[i].Attribute;
  }
  terminal.Draw(frame.data(), pc::CursorState{0, 1, 6, 7}, nullptr);
  for (size_t i = 0; i < table.size(); ++i) {
    Seen cell;
    cell.Attribute = table[i].Attribute;
    cchar_t drawn;
    wchar_t text[CCHARW_MAX + 1] = {};
    attr_t video = A_NORMAL;
    if (mvwin_wch(stdscr, 0, static_cast<int>(i), &drawn) == OK &&
        getcchar(&drawn, text, &video, &cell.Pair, nullptr) != ERR) {
      cell.Glyph = text[0];
      cell.Video = video & VideoBits;
      pair_content(cell.Pair, &cell.Foreground, &cell.Background);
    }
    seen.push_back(cell);
  }
  terminal.Close();
  return seen;
}

void ExpectColors(const char* term, ColorDepth depth, const std::vector<Expected>& table) {
  ColorDepth opened = ColorDepth::None;
  std::string error;
  const std::vector<Seen> seen = DrawnCells(term, table, opened, error);
  ASSERT_EQ(seen.size(), table.size()) << term << ": " << error;
  ASSERT_EQ(opened, depth) << term;
  for (size_t i = 0; i < table.size(); ++i) {
    const Expected& want = table[i];
    const Seen& got = seen[i];
    char what[64];
    std::snprintf(what, sizeof what, "%s, attribute %02X (pair %d)", term, want.Attribute,
                  got.Pair);
    EXPECT_EQ(got.Foreground, want.Foreground) << what;
    EXPECT_EQ(got.Background, want.Background) << what;
    EXPECT_EQ(got.Video, want.Video) << what;
    EXPECT_EQ(got.Glyph, want.Glyph) << what;
  }
}

// Terminal colours: black 0, red 1, green 2, yellow (brown) 3, blue 4, magenta 5, cyan 6, grey 7,
// and 8..15 the bright ones.
TEST(TerminalPairs, SixteenColorsEachTheirOwn) {
  ExpectColors("xterm-256color", ColorDepth::Sixteen,
               {
                   {0x07, 7, 0},                  // light grey on black
                   {0x17, 7, 4},                  // light grey on blue
                   {0x71, 4, 7},                  // blue on light grey
                   {0x1E, 11, 4},                 // yellow on blue
                   {0x4F, 15, 1},                 // white on red
                   {0x30, 0, 6},                  // black on cyan
                   {0x2C, 9, 2},                  // light red on green
                   {0x5A, 10, 5},                 // light green on magenta
                   {0x61, 4, 3},                  // blue on brown
                   {0x6D, 13, 3},                 // light magenta on brown
                   {0x08, 8, 0},                  // dark grey on black
                   {0x00, 7, 0, A_NORMAL, L' '},  // black on black: a blank
                   {0x9E, 11, 4, A_BLINK},        // blinking yellow on blue
                   {0xF0, 0, 7, A_BLINK},         // blinking black on light grey
                   {0xCF, 15, 1, A_BLINK},        // blinking white on red
                   {0x80, 7, 0, A_BLINK, L' '},   // blinking black on black
               });
}

TEST(TerminalPairs, EightColorsWithTheBrightOnesBold) {
  ExpectColors("xterm", ColorDepth::Eight,
               {
                   {0x07, 7, 0},
                   {0x17, 7, 4},
                   {0x71, 4, 7},
                   {0x1E, 3, 4, A_BOLD},
                   {0x4F, 7, 1, A_BOLD},
                   {0x30, 0, 6},
                   {0x2C, 1, 2, A_BOLD},
                   {0x61, 4, 3},
                   {0x08, 7, 0, A_DIM},           // dark grey on black: light grey dimmed
                   {0x00, 7, 0, A_NORMAL, L' '},  // black on black: a blank
                   {0x9E, 3, 4, A_BOLD | A_BLINK},
                   {0xF0, 0, 7, A_BLINK},
               });
}

}  // namespace
}  // namespace host
