/*
 * Echoes incoming note-ons through a JACK client split over two threads. The process callback puts
 * them into Arrived and signals an eventfd; the main loop wakes from poll, prints the verdict,
 * stamps the note and puts it into Leaving, from which a later callback writes it out. Each ring
 * thus has one producer and one consumer, and the callback never waits for the main thread.
 * Note-offs take the same way out, from a queue of due times.
 */
#include "echo_client.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>

#include "pty_subject.h"
#include "spsc_ring.h"

namespace jackbench {
namespace {

struct Message {
  uint32_t Stamp = 0;  // frame time when handed over
  uint8_t Bytes[3] = {};
};

struct Echo {
  jack_client_t* Client = nullptr;
  jack_port_t* In = nullptr;
  jack_port_t* Out = nullptr;
  int WakeFd = -1;
  SpscRing<Message, 1024> Arrived;
  SpscRing<Message, 1024> Leaving;
  std::atomic<bool> Ready{false};  // the ports are there
};

Echo State;
std::atomic<bool> Stop{false};

// Only a lock-free flag and write() are used, both allowed in a signal handler. The eventfd stays
// readable until drained, so a signal landing just before poll still ends the wait.
void OnTerm(int) {
  Stop = true;
  const uint64_t one = 1;
  const ssize_t n = write(State.WakeFd, &one, sizeof one);
  (void)n;
}

void WriteAll(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

int Process(jack_nframes_t frames, void*) {
  // The client is activated before its ports exist, so early cycles must leave here. The acquire
  // pairs with the release store in RunEcho and makes In and Out visible.
  if (!State.Ready.load(std::memory_order_acquire)) return 0;
  void* in = jack_port_get_buffer(State.In, frames);
  bool any = false;
  for (uint32_t i = 0, count = jack_midi_get_event_count(in); i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, in, i) != 0 || event.size != 3) continue;
    if ((event.buffer[0] & 0xF0) != 0x90 || event.buffer[2] == 0) continue;
    Message m;
    std::memcpy(m.Bytes, event.buffer, 3);
    // Push stands left of || so that it still runs once any is true.
    any = State.Arrived.Push(m) || any;
  }
  if (any) {
    const uint64_t one = 1;
    const ssize_t n = write(State.WakeFd, &one, sizeof one);
    (void)n;
  }
  void* out = jack_port_get_buffer(State.Out, frames);
  jack_midi_clear_buffer(out);
  const jack_nframes_t start = jack_last_frame_time(State.Client);
  jack_nframes_t last = 0;
  // The unsigned sum may wrap; the signed cast keeps late messages negative. With 64 frames and
  // start 1000, stamp 980 gives offset 44, while stamp 1010 gives 74 and waits for the next cycle,
  // where it gives 10.
  while (const Message* next = State.Leaving.Front()) {
    // One period after it was handed over; late ones at once.
    const int64_t due = static_cast<int64_t>(static_cast<int32_t>(next->Stamp + frames - start));
    if (due >= static_cast<int64_t>(frames)) break;  // for a later cycle
    jack_nframes_t offset = due < 0 ? 0 : static_cast<jack_nframes_t>(due);
    // JACK takes a port's events in time order only, so a message may not go before the one
    // already written.
    if (offset < last) offset = last;
    jack_midi_data_t* room = jack_midi_event_reserve(out, offset, 3);
    // Without room the message stays at the ring's front for the next cycle, as Pop comes only
    // after the copy.
    if (!room) break;
    std::memcpy(room, next->Bytes, 3);
    last = offset;
    State.Leaving.Pop();
  }
  return 0;
}

}  // namespace

int RunEcho(int noteMs) {
  WriteAll(EchoTitle);
  WriteAll("\r\n");
  State.WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  struct sigaction action {};
  action.sa_handler = OnTerm;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  jack_status_t status;
  State.Client = jack_client_open("echo", JackNoStartServer, &status);
  if (!State.Client) {
    WriteAll("no JACK server\r\n");
    return 1;
  }
  // Active first, as Tonaril does: JACK refuses connections to an inactive client's ports.
  jack_set_process_callback(State.Client, &Process, nullptr);
  if (jack_activate(State.Client) != 0) return 1;
  State.Out =
      jack_port_register(State.Client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  State.In =
      jack_port_register(State.Client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  if (!State.In || !State.Out) return 1;
  State.Ready.store(true, std::memory_order_release);

  struct NoteEnd {
    uint64_t AtMicros;
    Message Off;
  };
  // Every note gets the same length, so the ends are queued in due order and the front is the next
  // one.
  std::deque<NoteEnd> ends;
  while (!Stop) {
    int timeoutMs = -1;
    if (!ends.empty()) {
      const uint64_t now = NowMicros();
      // poll counts whole milliseconds, so it wakes 1.5 ms early: an end 500 ms away gives a
      // timeout of 498.
      const uint64_t wakeAt = ends.front().AtMicros - 1500;
      timeoutMs = wakeAt > now ? static_cast<int>((wakeAt - now) / 1000) : 0;
    }
    pollfd fds[2] = {{State.WakeFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int ready = poll(fds, 2, timeoutMs);
    if (ready < 0) continue;
    if (fds[1].revents & (POLLHUP | POLLERR)) break;
    if (fds[1].revents & POLLIN) {
      char keys[256];
      if (read(STDIN_FILENO, keys, sizeof keys) <= 0) break;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t drained;
      // Drained before Arrived is emptied: a note pushed later signals again, so it can't be left
      // lying through a sleep.
      const ssize_t n = read(State.WakeFd, &drained, sizeof drained);
      (void)n;
    }
    while (auto note = State.Arrived.Pop()) {
      WriteAll("Correct!\r\n");
      // Stamped after the terminal write, so the time that write takes counts towards the reply.
      note->Stamp = jack_frame_time(State.Client);
      State.Leaving.Push(*note);
      if (noteMs > 0) {
        Message off = *note;
        off.Bytes[2] = 0;
        ends.push_back({NowMicros() + static_cast<uint64_t>(noteMs) * 1000, off});
      }
    }
    // A note ends when it is due: sleep close to it, then the last stretch by the clock.
    while (!ends.empty() && ends.front().AtMicros <= NowMicros() + 1500) {
      while (NowMicros() < ends.front().AtMicros) {
      }
      Message off = ends.front().Off;
      off.Stamp = jack_frame_time(State.Client);
      State.Leaving.Push(off);
      ends.pop_front();
    }
  }
  jack_deactivate(State.Client);
  jack_client_close(State.Client);
  return 0;
}

}  // namespace jackbench
