/*
 * Measures what a process costs from outside it: memory from the kernel's per-process totals, and
 * run time by spawning a command repeatedly and waiting for each run to end. Two lookups supply
 * the measurements with program and soundfont paths. Nothing is kept between calls.
 */
#include "footprint.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pty_subject.h"

extern char** environ;

namespace jackbench {

Memory MemoryOf(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  Memory memory;
  while (std::getline(rollup, line)) {
    // A line such as "Private_Dirty: 2048 kB" splits into key and number and gives 2 MB; lines
    // with other keys are passed over.
    std::istringstream words(line);
    std::string key;
    double kb = 0;
    words >> key >> kb;
    if (key == "Rss:") memory.RssMb = kb / 1024;
    if (key == "Private_Clean:") memory.CleanMb = kb / 1024;
    if (key == "Private_Dirty:") memory.DirtyMb = kb / 1024;
  }
  return memory;
}

std::vector<double> RunTimes(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env, int runs) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> all;
  for (char** e = environ; *e; ++e) all.push_back(*e);
  all.insert(all.end(), env.begin(), env.end());
  std::vector<char*> envp;
  // The pointers are taken only once all is complete, since its growth could move the strings they
  // point into.
  for (auto& e : all) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    // The clock brackets both spawn and waitpid, so process creation and teardown count too.
    const uint64_t start = NowMicros();
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) continue;
    int status = 0;
    waitpid(pid, &status, 0);
    const uint64_t end = NowMicros();
    // A non-zero exit code still counts as a run; 12500 µs is stored as 12.5.
    if (WIFEXITED(status)) times.push_back((end - start) / 1000.0);
  }
  posix_spawn_file_actions_destroy(&actions);
  return times;
}

std::string PathOf(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return program;
}

std::vector<InstalledSoundFont> InstalledSoundFonts() {
  std::vector<InstalledSoundFont> found;
  for (const char* name : {"TimGM6mb", "FluidR3_GM"}) {
    for (const char* dir : {"/usr/share/sounds/sf2", "/usr/share/soundfonts"}) {
      const std::string path = std::string(dir) + "/" + name + ".sf2";
      // The error_code overload makes a missing directory a plain "no" instead of an exception.
      std::error_code error;
      if (!std::filesystem::is_regular_file(path, error)) continue;
      found.push_back({name, path});
      // Leaves only the directory loop, so a font present in both directories is listed once, from
      // the first.
      break;
    }
  }
  return found;
}

}  // namespace jackbench
