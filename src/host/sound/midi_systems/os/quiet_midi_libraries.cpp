/*
 * Routes the diagnostics of alsa-lib and libjack into one process-wide function pointer, which the
 * installed handlers load anew for each message, dropping it when the pointer is null.
 */
#include "host/sound/midi_systems/os/quiet_midi_libraries.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

using Keep = void (*)(const char* source, const char* text);
// Read on whatever thread a library speaks on.
std::atomic<Keep> KeepMessage{nullptr};

void KeepAlsaMessage(const char*, int, const char*, int error, const char* format, ...) {
  const Keep keep = KeepMessage.load();
  if (!keep) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (error) {
    // At most 511 characters precede the terminator, so at least one byte is left and a long
    // message merely loses its error text.
    const size_t n = std::strlen(text);
    std::snprintf(text + n, sizeof text - n, ": %s", snd_strerror(error));
  }
  keep("ALSA", text);
}

void KeepJackMessage(const char* text) {
  if (const Keep keep = KeepMessage.load()) keep("JACK", text);
}

}  // namespace

void SendMidiLibraryMessagesTo(Keep keep) {
  // Stored before the handlers go in, so their first message already finds it.
  KeepMessage.store(keep);
  snd_lib_error_set_handler(&KeepAlsaMessage);
  jack_set_error_function(&KeepJackMessage);
  jack_set_info_function(&KeepJackMessage);
}

}  // namespace host
