#include "host/midi_systems/os/quiet_midi_libraries.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/library_messages/quiet_libraries.h"

namespace host {
namespace {

void KeepAlsaMessage(const char*, int, const char*, int error, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (error) {
    const size_t n = std::strlen(text);
    std::snprintf(text + n, sizeof text - n, ": %s", snd_strerror(error));
  }
  KeepLibraryMessage("ALSA", text);
}

void KeepJackMessage(const char* text) { KeepLibraryMessage("JACK", text); }

}  // namespace

void QuietMidiLibraries() {
  snd_lib_error_set_handler(&KeepAlsaMessage);
  jack_set_error_function(&KeepJackMessage);
  jack_set_info_function(&KeepJackMessage);
  // Any library that opens a JACK client (the synthesizer's audio driver among them) joins a server
  // that already runs and never starts one of its own. Set only while unset: a second call, with
  // other threads running, must not write the environment.
  if (!getenv("JACK_NO_START_SERVER")) setenv("JACK_NO_START_SERVER", "1", 1);
}

}  // namespace host
