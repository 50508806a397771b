/*
 * Builds key tables by adding terminfo's sequences to the common ones. Both functions read through
 * the global cur_term, which SequencesOfTerminal switches to the named entry and then back.
 */
#include "host/console/terminal/terminfo_keys.h"

#include <fcntl.h>
#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace host {
namespace {

const char* CapabilityString(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

}  // namespace

KeySequences SequencesOfCurrentTerminal() {
  KeySequences sequences = KeySequences::Common();
  if (cur_term) sequences.AddTerminfo(CapabilityString);
  return sequences;
}

std::optional<KeySequences> SequencesOfTerminal(const char* name) {
  TERMINAL* const previous = cur_term;
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int error = 0;
  const bool found = setupterm(name, fd, &error) == OK;
  if (fd >= 0) close(fd);
  if (!found) {
    // A failed setupterm may still have replaced the current entry.
    if (cur_term != previous) set_curterm(previous);
    return std::nullopt;
  }
  KeySequences sequences = SequencesOfCurrentTerminal();
  // set_curterm returns the entry it replaces, here the one just loaded, which is then freed.
  TERMINAL* const loaded = set_curterm(previous);
  if (loaded != previous) del_curterm(loaded);
  return sequences;
}

}  // namespace host
