#pragma once
// What a program costs beside its work: the memory it keeps to itself, and how long it takes to
// start, each beside a floor measured the same way in the same run.
#include <sys/types.h>

#include <string>
#include <vector>

namespace jackbench {

// Private dirty pages are what the process alone costs (written, kept in memory or swap); private
// clean ones are files only this process maps at the moment (its libraries' code, when no other
// process maps them), which the kernel may drop and read again.
struct Memory {
  double DirtyMb = 0;  // private dirty
  double CleanMb = 0;  // private clean
  double RssMb = 0;
};

// From /proc/PID/smaps_rollup; zeros when the process is gone.
Memory MemoryOf(pid_t pid);

// Milliseconds from just before the spawn to the program's end, for each of runs runs of argv
// (output to /dev/null); a run that fails to start or is killed is left out.
std::vector<double> RunTimes(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env, int runs);

// The program's file as the shell would find it on $PATH (the name itself when it is not there).
std::string PathOf(const std::string& program);

// The installed soundfonts the bench measures the memory of, by name: Debian's TimGM6mb and
// FluidR3_GM where they are.
struct InstalledSoundFont {
  std::string Name;
  std::string Path;
};
std::vector<InstalledSoundFont> InstalledSoundFonts();

}  // namespace jackbench
