/*
 * Keeps a copy of the terminal's modes and undo bytes, and replays them at most once. Armed ties
 * the three functions together: preparing sets it last, while restoring or disarming clears it.
 */
#include "host/console/terminal/terminal_restore.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace host {
namespace {

// Static storage only: the handler may run at any moment, in the middle of anything.
char UndoBytes[512];
size_t UndoLength = 0;
termios SavedModes;
std::atomic<bool> Armed{false};

}  // namespace

void PrepareEmergencyRestore(const termios& modes, std::string_view undo) {
  // Disarmed while the copies change, so a signal arriving midway finds nothing half written to
  // send.
  Armed.store(false);
  SavedModes = modes;
  UndoLength = std::min(undo.size(), sizeof UndoBytes);
  std::memcpy(UndoBytes, undo.data(), UndoLength);
  Armed.store(true);
}

void EmergencyRestore() {
  if (!Armed.exchange(false)) return;
  // The interrupted code may be about to read errno.
  const int saved = errno;
  size_t done = 0;
  while (done < UndoLength) {
    const ssize_t n = write(STDOUT_FILENO, UndoBytes + done, UndoLength - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  // TCSAFLUSH also discards unread input.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedModes);
  errno = saved;
}

void DisarmEmergencyRestore() { Armed.store(false); }

}  // namespace host
