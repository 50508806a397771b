#pragma once
// The key sequence table of a terminal: the common sequences, with what its terminfo entry names.
#include <optional>

#include "host/console/terminal/key_sequences.h"

namespace host {

// For the terminal ncurses has set up.
KeySequences SequencesOfCurrentTerminal();
// For a terminfo entry by name; none when the database has no such entry. Leaves the current
// terminal as it was.
std::optional<KeySequences> SequencesOfTerminal(const char* name);

}  // namespace host
