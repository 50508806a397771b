/*
 * Reads a terminal's abilities from its terminfo entry, in two stages. CanAddressCursor loads the
 * entry itself, tests it and frees it, so it needs no running ncurses. ReadCapabilities queries
 * the entry ncurses has already loaded and, through DepthOfTerminal, starts the colours. The
 * lookups in both go through terminfo's global current entry.
 */
#include "host/console/terminal/terminal_capabilities.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

#include "host/console/text/utf8_locale.h"

namespace host {
namespace {

// tigetstr gives null for an absent capability and -1 for a name that is no string capability;
// both become "", so results can be joined or tested with empty().
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (!value || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

ColorDepth DepthOfTerminal() {
  if (!has_colors() || start_color() != OK) return ColorDepth::None;
  // Colours and pairs must both suffice: 16 colours with too few pairs fall through to the test
  // for eight.
  if (COLORS >= 16 && COLOR_PAIRS >= ColorPairsNeeded(ColorDepth::Sixteen))
    return ColorDepth::Sixteen;
  if (COLORS >= 8 && COLOR_PAIRS >= ColorPairsNeeded(ColorDepth::Eight)) return ColorDepth::Eight;
  return ColorDepth::None;
}

}  // namespace

bool CanAddressCursor(std::string& error) {
  const char* term = std::getenv("TERM");
  const std::string name = term ? term : "";
  const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int status = 0;
  // With a null status pointer setupterm would print a message and exit the program instead of
  // returning an error.
  const bool known = setupterm(nullptr, sink, &status) == OK;
  if (sink >= 0) close(sink);
  if (!known) {
    error = name.empty() ? "TERM is not set: the terminal type is not known"
                         : "cannot drive the terminal type \"" + name + "\"";
    return false;
  }
  const char* cup = tigetstr("cup");
  const bool addressable =
      cup && cup != reinterpret_cast<const char*>(-1) && *cup && tigetflag("hc") <= 0;
  // cup points into this entry, so it is tested before the entry is freed.
  del_curterm(cur_term);
  if (!addressable) {
    error = "the terminal type \"" + name +
            "\" cannot move the cursor; Tonaril needs a terminal that can (xterm, tmux, the Linux "
            "console ...)";
  }
  return addressable;
}

void UseUtf8Locale() {
  if (!LocaleIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

TerminalCapabilities ReadCapabilities() {
  TerminalCapabilities capabilities;
  const char* noColor = std::getenv("NO_COLOR");
  // With NO_COLOR set, start_color is never called.
  capabilities.Colors = noColor && *noColor ? ColorDepth::None : DepthOfTerminal();
  capabilities.MouseReports = !Capability("kmous").empty();
  capabilities.ShapeSet = Capability("Ss");
  capabilities.ShapeReset = Capability("Se");
  if (capabilities.ShapeReset.empty() && !capabilities.ShapeSet.empty())
    capabilities.ShapeReset = tiparm(capabilities.ShapeSet.c_str(), 0);
  capabilities.Restore = Capability("cnorm") + Capability("sgr0") + Capability("rmcup");
  return capabilities;
}

}  // namespace host
