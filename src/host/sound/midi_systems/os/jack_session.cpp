#include "host/sound/midi_systems/os/jack_session.h"

namespace host::jack {

bool RegisterMidiPorts(Link& link, Session& session) {
  jack_port_t* in =
      jack_port_register(session.Client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  jack_port_t* out =
      jack_port_register(session.Client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (!in || !out) {
    // Half a pair is no MIDI system: the one that was made goes again.
    if (in) jack_port_unregister(session.Client, in);
    if (out) jack_port_unregister(session.Client, out);
    return false;
  }
  // Kept as text: the status line asks for them after the server may have gone.
  std::lock_guard names(link.NamesLock);
  link.InputName = jack_port_name(in);
  link.OutputName = jack_port_name(out);
  session.Out.store(out, std::memory_order_release);
  session.In.store(in, std::memory_order_release);
  return true;
}

// With link.Lock held. The sound's two outputs, connected to the first two playback ports of the
// system, as an audio program on JACK does by default.
void RegisterAudioPorts(Session& session) {
  if (session.Left.load()) return;
  jack_port_t* left = jack_port_register(session.Client, "synth_left", JACK_DEFAULT_AUDIO_TYPE,
                                         JackPortIsOutput, 0);
  jack_port_t* right = jack_port_register(session.Client, "synth_right", JACK_DEFAULT_AUDIO_TYPE,
                                          JackPortIsOutput, 0);
  if (!left || !right) return;
  session.Right.store(right, std::memory_order_release);
  session.Left.store(left, std::memory_order_release);
  if (const char** playback = jack_get_ports(session.Client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                             JackPortIsInput | JackPortIsPhysical)) {
    if (playback[0]) {
      jack_connect(session.Client, jack_port_name(left), playback[0]);
      jack_connect(session.Client, jack_port_name(right), playback[1] ? playback[1] : playback[0]);
    }
    jack_free(playback);
  }
}

}  // namespace host::jack
