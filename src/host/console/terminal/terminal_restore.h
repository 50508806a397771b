#pragma once
// Puts the terminal back as it was found, without ncurses: for a crash, a signal that cannot wait
// for the program's end, or an exception that escapes everything. Safe in a signal handler.
#include <termios.h>

#include <string_view>

namespace host {

// The terminal's modes from before it was taken over, and the bytes that undo what the host sent
// (mouse tracking, cursor shape and visibility, colours, the alternate screen).
void PrepareEmergencyRestore(const termios& modes, std::string_view undo);
// Writes the bytes and sets the modes, once; later calls do nothing.
void EmergencyRestore();
// The terminal was put back the ordinary way: EmergencyRestore does nothing from now on.
void DisarmEmergencyRestore();

}  // namespace host
