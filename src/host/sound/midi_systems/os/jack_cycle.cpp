#include "host/sound/midi_systems/os/jack_cycle.h"

#include <jack/midiport.h>

#include <cstring>

#include "host/sound/midi_systems/os/jack_session.h"

namespace host::jack {
namespace {

constexpr uint32_t ShiftCycles = 1024;

void EmptyCycle(Session& session, jack_nframes_t frames) {
  if (jack_port_t* out = session.Out.load(std::memory_order_acquire))
    jack_midi_clear_buffer(jack_port_get_buffer(out, frames));
  for (jack_port_t* port : {session.Left.load(std::memory_order_acquire),
                            session.Right.load(std::memory_order_acquire)})
    if (port) std::memset(jack_port_get_buffer(port, frames), 0, frames * sizeof(float));
}

// The real-time cycle: MIDI IN to the receiver, the out ring to midi_out at the offsets its stamps
// give, and the sound into the audio outputs. No lock, allocation or wait.
void Cycle(Link& link, Session& session, jack_nframes_t frames) {
  jack_nframes_t start = 0;
  jack_time_t now = 0, next = 0;
  float periodMicros = 0;
  if (jack_get_cycle_times(session.Client, &start, &now, &next, &periodMicros) == 0) {
    // JACK's times moved onto the steady clock the stamps read.
    if (session.CyclesSinceShift >= ShiftCycles) {
      session.ClockShift = static_cast<int64_t>(jack_get_time() - MonotonicMicros());
      session.CyclesSinceShift = 0;
    }
    ++session.CyclesSinceShift;
    const int64_t shift = session.ClockShift;
    link.Clock.Publish({start, now - shift, next - shift, frames});
  } else {
    start = jack_last_frame_time(session.Client);
  }

  if (jack_port_t* in = session.In.load(std::memory_order_acquire)) {
    void* buffer = jack_port_get_buffer(in, frames);
    const uint32_t events = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < events; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) == 0 && event.size > 0)
        link.Receiver(event.buffer, event.size);
    }
  }
  if (jack_port_t* out = session.Out.load(std::memory_order_acquire)) {
    void* buffer = jack_port_get_buffer(out, frames);
    jack_midi_clear_buffer(buffer);
    uint32_t at = 0;
    while (const auto head = link.Out.Peek()) {
      const auto offset = OffsetInCycle(head->Stamp, start, frames, at);
      if (!offset) break;  // handed over in this cycle: the next one writes it
      jack_midi_data_t* room = jack_midi_event_reserve(buffer, *offset, head->Count);
      if (!room) break;  // the port's buffer is full: the rest goes in the next cycle
      link.Out.Copy(room, head->Count);
      link.Out.Pop();
      at = *offset;
    }
  }
  jack_port_t* leftPort = session.Left.load(std::memory_order_acquire);
  jack_port_t* rightPort = session.Right.load(std::memory_order_acquire);
  if (leftPort && rightPort) {
    auto* left = static_cast<float*>(jack_port_get_buffer(leftPort, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(rightPort, frames));
    if (CycleSound* sound = link.Sound.load()) {
      sound->RenderCycle(left, right, frames, start);
    } else {
      std::memset(left, 0, frames * sizeof(float));
      std::memset(right, 0, frames * sizeof(float));
    }
  }
}

}  // namespace

int Process(jack_nframes_t frames, void* arg) {
  auto& session = *static_cast<Session*>(arg);
  Link& link = *session.Shared;
  // Paired with the back end's end: either this cycle sees Detached, or the end waits for it.
  link.InCycle.store(true);
  if (link.Detached.load())
    EmptyCycle(session, frames);
  else
    Cycle(link, session, frames);
  link.InCycle.store(false);
  return 0;
}

}  // namespace host::jack
