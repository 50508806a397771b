/*
 * Maps shared objects with dlopen and turns each failure into a one-line reason for the user. A
 * module passes through stages that can each refuse it: a path, the opening, the entry, the tag;
 * only then does it get the sink and is its table handed out. A system library is just opened, its
 * symbols looked up by name through FindSymbol.
 */
#include "host/base/modules/opener.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

namespace host {
namespace {

// dlopen's handle; null with the loader's reason in loaderSays ("" when it gives none).
void* Open(const char* file, std::string& loaderSays) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = dlerror();
    loaderSays = error ? error : "";
  }
  return library;
}

OpenedModule Refused(ModuleTrouble trouble, std::string why) {
  OpenedModule opened;
  opened.Trouble = trouble;
  opened.Why = std::move(why);
  return opened;
}

}  // namespace

std::string ModulePath(const char* fileName) {
  std::error_code error;
  const auto self = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return "";
  // Two parents up: /opt/t/bin/tonaril gives /opt/t/lib/tonaril/fileName.
  return (self.parent_path().parent_path() / "lib" / "tonaril" / fileName).string();
}

OpenedModule OpenModule(const ModuleRequest& request) {
  const std::string what = request.What;
  void* library = nullptr;
  // A linked-in entry skips the path and dlopen, so library stays null, which later means nothing
  // to close.
  ModuleEntry entry = request.LinkedIn;
  if (!entry) {
    if (request.Path.empty())
      return Refused(ModuleTrouble::NoFolder,
                     "the " + what + " cannot be found: the program's own folder is not known");
    std::string loaderSays;
    library = Open(request.Path.c_str(), loaderSays);
    if (!library) {
      const std::string why = loaderSays.empty() ? request.Path : loaderSays;
      return Refused(ModuleTrouble::NotOpened, "the " + what + " cannot be opened: " + why);
    }
    entry = reinterpret_cast<ModuleEntry>(dlsym(library, request.EntryName));
  }
  // A missing symbol and an entry that returns null both end as NoEntry.
  const ModuleHead* head = entry ? entry() : nullptr;
  ModuleTrouble trouble = ModuleTrouble::None;
  if (!head)
    trouble = ModuleTrouble::NoEntry;
  else if (!head->Tag || std::strcmp(head->Tag, request.Tag) != 0)
    trouble = ModuleTrouble::OtherTag;
  if (trouble != ModuleTrouble::None) {
    // dlclose leaves the pointer's value alone, so the next line can still tell a file from a
    // linked-in module.
    if (library) dlclose(library);
    const std::string where = library ? request.Path : "the linked-in module";
    return Refused(trouble, where + " is not this version's " + what);
  }
  if (request.Sink && head->SendMessagesTo) head->SendMessagesTo(request.Sink);
  OpenedModule opened;
  opened.Table = head->Table;
  return opened;
}

OpenedLibrary OpenLibrary(const char* what, const char* soname) {
  OpenedLibrary opened;
  std::string loaderSays;
  opened.Handle = Open(soname, loaderSays);
  if (!opened.Handle)
    opened.Why =
        std::string(what) + " cannot be loaded: " + (loaderSays.empty() ? soname : loaderSays);
  return opened;
}

void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace host
