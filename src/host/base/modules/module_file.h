#pragma once
// The host's own shared objects (the synthesizer's engine, the OS's MIDI systems): each one
// installed in lib/tonaril/ beside the binary's bin/ (in the build tree as well), opened with
// dlopen by the room that uses it and never closed. A module gives one entry, a function of no
// arguments that returns its table of functions; the table's first member is its Version.
#include <string>

namespace host {

// <the executable's folder>/../lib/tonaril/fileName; "" when the executable's own folder is not
// known (never a path relative to the current folder).
std::string ModulePath(const char* fileName);

enum class ModuleTrouble { None, NotOpened, NotThisVersion };

namespace detail {
void* OpenSharedObject(const std::string& path, std::string& loaderSays);
void* EntryOf(void* library, const char* entryName);
void CloseSharedObject(void* library);
}  // namespace detail

// The table of the module at path, from its entry named entryName, when that is of Module's
// CurrentVersion; otherwise null, with why: NotOpened (loaderSays has the dynamic loader's reason,
// "" when it gives none) or NotThisVersion (no such entry, or a table of another version).
template <class Module>
const Module* OpenModuleFile(const std::string& path, const char* entryName, ModuleTrouble& trouble,
                             std::string& loaderSays) {
  void* library = detail::OpenSharedObject(path, loaderSays);
  if (!library) {
    trouble = ModuleTrouble::NotOpened;
    return nullptr;
  }
  using Entry = const Module* (*)();
  const auto entry = reinterpret_cast<Entry>(detail::EntryOf(library, entryName));
  const Module* module = entry ? entry() : nullptr;
  if (!module || module->Version != Module::CurrentVersion) {
    trouble = ModuleTrouble::NotThisVersion;
    detail::CloseSharedObject(library);
    return nullptr;
  }
  trouble = ModuleTrouble::None;
  return module;
}

}  // namespace host
