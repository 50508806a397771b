#pragma once
// The files Tonaril writes in its folders (the history, its journal, the run's log): taken only at
// their own name, never through a symbolic link put in their place, never waiting on a FIFO or
// opening a device, and kept open only when they are regular files. The folders on the way may be
// links (a home on another disk).
#include <sys/types.h>

#include <string>

namespace host {

// What is at path when it is not a file to write: "a symbolic link, not followed", "not a regular
// file"; "" for a regular file or nothing. Looked at without opening anything.
std::string PlantedAt(const std::string& path);
// open(2) of path with flags (O_RDONLY, O_WRONLY | O_APPEND | O_CREAT, ...), mode for a file it
// creates: at its own name only (O_NOFOLLOW), not waiting (O_NONBLOCK, cleared once it is open),
// close-on-exec. The descriptor of a regular file, or -1 with why (PlantedAt's reason, or the
// system's) and errno the failure's (ENOENT: there is none).
int OpenOwnFile(const std::string& path, int flags, mode_t mode, std::string& why);
// The path with the links of the folders it is in resolved, its own name kept: for a check that
// refuses a link anywhere on the way (SQLite's SQLITE_OPEN_NOFOLLOW), so that only the file's own
// name counts. The path as it is when its folder cannot be resolved.
std::string InResolvedFolder(const std::string& path);

}  // namespace host
