/*
 * Sends and records MIDI through a JACK process callback, which trades data with the bench's side
 * through three rings. Play fills OutRing; Cycle empties it into the "keys" port and reports each
 * write in PlayedRing, and it puts what arrives at "listen" into HeardRing. Open must succeed
 * before the other calls, since they need the client and its running callback.
 */
#include "probe_client.h"

#include <jack/midiport.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "pty_subject.h"

namespace jackbench {
namespace {

// The condition is tested before the deadline, so a timeout of 0 still gives one look; NextHeard
// relies on this.
bool Waited(int timeoutMs, const auto& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

}  // namespace

ProbeClient::~ProbeClient() {
  if (Client) {
    jack_deactivate(Client);
    jack_client_close(Client);
  }
}

bool ProbeClient::Open(std::string& error) {
  jack_status_t status;
  Client = jack_client_open("bench", JackNoStartServer, &status);
  if (!Client) {
    error = "the bench's JACK client could not join the server";
    return false;
  }
  Keys = jack_port_register(Client, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  Listen = jack_port_register(Client, "listen", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  // Callback and ports are set up before jack_activate, because Cycle may run from then on and
  // uses both ports.
  jack_set_process_callback(Client, &Process, this);
  if (!Keys || !Listen || jack_activate(Client) != 0) {
    error = "the bench's JACK ports could not be made";
    return false;
  }
  return true;
}

// The timeout applies to each of the two waits, so with 1000 ms the call can take about 2000 ms.
bool ProbeClient::ConnectTo(const std::string& client, int timeoutMs) {
  const std::string in = client + ":midi_in";
  const std::string out = client + ":midi_out";
  const bool present = Waited(timeoutMs, [&] {
    return jack_port_by_name(Client, in.c_str()) && jack_port_by_name(Client, out.c_str());
  });
  if (!present) return false;
  const auto connected = [this](const char* from, const char* to) {
    const int result = jack_connect(Client, from, to);
    // A retry after only the first connection succeeded meets EEXIST for it, which has to count as
    // connected.
    return result == 0 || result == EEXIST;
  };
  const bool both = Waited(timeoutMs, [&] {
    return connected(jack_port_name(Keys), in.c_str()) &&
           connected(out.c_str(), jack_port_name(Listen));
  });
  if (!both) return false;
  ConnectedClient = client;
  return true;
}

void ProbeClient::Disconnect() {
  if (ConnectedClient.empty()) return;
  jack_port_disconnect(Client, Keys);
  jack_port_disconnect(Client, Listen);
  ConnectedClient.clear();
}

bool ProbeClient::Play(const uint8_t* bytes, uint8_t size, uint32_t tag) {
  Out out;
  out.Tag = tag;
  out.Size = size;
  for (uint8_t i = 0; i < size && i < 3; ++i) out.Bytes[i] = bytes[i];
  return OutRing.Push(out);
}

// Reports with other tags are popped and lost, so wait for tags in the order they were played.
// After playing 1, 2 and 3, waiting for 3 discards 1 and 2, and a later wait for 1 runs to its
// timeout.
std::optional<Played> ProbeClient::WaitPlayed(uint32_t tag, int timeoutMs) {
  std::optional<Played> found;
  Waited(timeoutMs, [&] {
    while (auto played = PlayedRing.Pop()) {
      if (played->Tag == tag) {
        found = played;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::optional<Heard> ProbeClient::NextHeard(int timeoutMs) {
  std::optional<Heard> heard;
  Waited(timeoutMs, [&] { return (heard = HeardRing.Pop()).has_value(); });
  return heard;
}

void ProbeClient::DropHeard() {
  while (HeardRing.Pop()) {
  }
}

int ProbeClient::Process(jack_nframes_t frames, void* self) {
  static_cast<ProbeClient*>(self)->Cycle(frames);
  return 0;
}

void ProbeClient::Cycle(jack_nframes_t frames) {
  const uint64_t now = NowMicros();
  const jack_nframes_t cycleStart = jack_last_frame_time(Client);
  void* in = jack_port_get_buffer(Listen, frames);
  const uint32_t count = jack_midi_get_event_count(in);
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, in, i) != 0 || event.size == 0) continue;
    Heard heard;
    heard.Micros = now;
    // An event's time is its offset within the cycle: a cycle starting at frame 48000 with an
    // event at 17 gives 48017. Micros is the same for all events of one cycle.
    heard.Frame = cycleStart + event.time;
    heard.Size = static_cast<uint8_t>(event.size < 3 ? event.size : 3);
    for (uint8_t b = 0; b < heard.Size; ++b) heard.Bytes[b] = event.buffer[b];
    HeardRing.Push(heard);
  }
  void* out = jack_port_get_buffer(Keys, frames);
  // The buffer must be cleared in every cycle before anything is reserved, even when nothing is
  // queued.
  jack_midi_clear_buffer(out);
  uint32_t written = 0;
  // The message is only looked at here and popped after it is written, so one that finds no room
  // stays first in line and the order holds.
  while (const Out* next = OutRing.Front()) {
    jack_midi_data_t* room = jack_midi_event_reserve(out, 0, next->Size);
    if (!room) break;  // the port's buffer is full: the rest goes in the next cycle
    for (uint8_t b = 0; b < next->Size; ++b) room[b] = next->Bytes[b];
    PlayedRing.Push({next->Tag, now, cycleStart});
    OutRing.Pop();
    ++written;
  }
  if (written > MostPerCycle.load(std::memory_order_relaxed))
    MostPerCycle.store(written, std::memory_order_relaxed);
}

}  // namespace jackbench
