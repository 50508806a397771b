#include "host/quiet_libraries.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <jack/jack.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace host {
namespace {

void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
void DropJackMessage(const char*) {}
void DropFluidMessage(int, const char*, void*) {}

}  // namespace

void QuietSoundLibraries() {
  snd_lib_error_set_handler(&DropAlsaMessage);
  jack_set_error_function(&DropJackMessage);
  jack_set_info_function(&DropJackMessage);
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
    fluid_set_log_function(level, &DropFluidMessage, nullptr);
  // Any library that opens a JACK client (the synthesizer's audio driver among them) joins a server
  // that already runs and never starts one of its own.
  setenv("JACK_NO_START_SERVER", "1", 1);
}

StderrMuted::StderrMuted() {
  std::cerr.flush();
  std::fflush(stderr);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  Saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (Saved >= 0) dup2(null, STDERR_FILENO);
  close(null);
}

StderrMuted::~StderrMuted() {
  if (Saved < 0) return;
  std::cerr.flush();
  std::fflush(stderr);
  dup2(Saved, STDERR_FILENO);
  close(Saved);
}

}  // namespace host
