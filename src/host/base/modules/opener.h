#pragma once
// The opening of what the host maps only once it needs it: its own modules (the MIDI systems', the
// synthesizer's engine), each a file in lib/tonaril/ beside the binary's bin/ (in the build tree as
// well), and a system library by its soname (SQLite). Each opened with dlopen, at most once per
// process (opened_once.h), and never closed; what does not open gives a one-line reason, for the
// user.
#include <string>

#include "host/base/modules/module_head.h"

namespace host {

// <the executable's folder>/../lib/tonaril/fileName; "" when the executable's own folder is not
// known (never a path relative to the current folder).
std::string ModulePath(const char* fileName);

struct ModuleRequest {
  const char* What;                // as the reasons name it: "MIDI module"
  std::string Path;                // ModulePath's; "" when the program's own folder is not known
  const char* EntryName;           // the entry's name: "TonarilMidiModule"
  const char* Tag;                 // the tag of the interface headers this binary was built with
  MessageSink Sink = nullptr;      // handed to the module once it is open
  ModuleEntry LinkedIn = nullptr;  // the module linked into the program (a test's), if any
};

enum class ModuleTrouble { None, NoFolder, NotOpened, NoEntry, OtherTag };

struct OpenedModule {
  const void* Table = nullptr;  // the module's, of the type its interface declares; null: not open
  ModuleTrouble Trouble = ModuleTrouble::None;
  // Why it did not open, one line: "the MIDI module cannot be found: the program's own folder is
  // not known" (NoFolder), "the MIDI module cannot be opened: " and the dynamic loader's reason
  // (NotOpened), "PATH is not this version's MIDI module" (NoEntry, OtherTag).
  std::string Why;
};

// The module linked in, else the one at request.Path, once its entry's tag is request.Tag; then it
// has request.Sink. A file of another tag, or without the entry, is closed again, its table never
// read.
OpenedModule OpenModule(const ModuleRequest& request);

struct OpenedLibrary {
  void* Handle = nullptr;  // null when it did not open
  std::string Why;         // "SQLite cannot be loaded: " and the dynamic loader's reason
};

// The system library by its soname (where the dynamic loader finds it), as what names it.
OpenedLibrary OpenLibrary(const char* what, const char* soname);
// What the library names name; null when it names nothing so.
void* FindSymbol(void* library, const char* name);

}  // namespace host
