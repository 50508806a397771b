/*
 * Finds a module's path from where the running binary lies, and wraps dlopen, dlsym and dlclose
 * for the template that checks a module's version.
 */
#include "host/base/modules/module_file.h"

#include <dlfcn.h>

#include <filesystem>

namespace host {

std::string ModulePath(const char* fileName) {
  std::error_code error;
  const auto self = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return "";
  return (self.parent_path().parent_path() / "lib" / "tonaril" / fileName).string();
}

namespace detail {

void* OpenSharedObject(const std::string& path, std::string& loaderSays) {
  // RTLD_NOW makes an unresolved symbol fail here, not at a later call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* error = dlerror();
    loaderSays = error ? error : "";
  }
  return library;
}

void* EntryOf(void* library, const char* entryName) { return dlsym(library, entryName); }

void CloseSharedObject(void* library) { dlclose(library); }

}  // namespace detail
}  // namespace host
