#include "host/midi_systems/jack_back_end.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/cycle_sound/cycle_clock.h"
#include "host/midi_systems/midi_system_probe.h"
#include "pc/message_ring.h"

namespace host {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* ClientName = "Tonaril";
constexpr size_t OutRingBytes = 16 * 1024;
// Joining a server that does not answer (a stopped one) is given up after this; the supervisor goes
// on waiting for it, and the ports appear once it answers.
constexpr auto OpenBound = 2s;
// Closing: the out ring's last messages (All Notes Off) get this long to go out, and the whole end
// of the client this long, after which a server that does not answer is left to itself.
constexpr auto DrainBound = 100ms;
constexpr auto CloseBound = 500ms;
// While the server is gone, how often the supervisor tries to join again.
constexpr int RetryMillis = 500;
// While it runs, how long the supervisor sleeps when nothing happens (callbacks wake it at once).
constexpr int WatchMillis = 2000;
// After ports came or went, when the supervisor looks again.
constexpr auto SettleTime = 300ms;

struct Link;

// One client's life on one server, begun and ended on the supervisor's thread. The process callback
// and JACK's notifications get it as their argument.
struct Session {
  Link* Shared = nullptr;
  jack_client_t* Client = nullptr;
  std::atomic<jack_port_t*> In{nullptr};
  std::atomic<jack_port_t*> Out{nullptr};
  std::atomic<jack_port_t*> Left{nullptr};
  std::atomic<jack_port_t*> Right{nullptr};
  std::atomic<bool> Gone{false};  // the server shut the client down
  // The process callback's: JACK's clock minus the steady clock, measured again every
  // ShiftCycles cycles (on Linux both are CLOCK_MONOTONIC unless the server was told otherwise, so
  // it hardly moves, and two clock reads a cycle are saved).
  int64_t ClockShift = 0;
  uint32_t CyclesSinceShift = UINT32_MAX;
};

constexpr uint32_t ShiftCycles = 1024;

// What the program's thread, the supervisor and the process callback share. The back end and the
// supervisor each hold it; when the back end leaves a server that does not answer, the supervisor
// keeps it, so a callback that comes late still finds it.
struct Link {
  Link() : Wakeup(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Link() {
    if (Wakeup >= 0) close(Wakeup);
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Any thread, JACK's notification and real-time threads included: never blocks.
  void Wake() {
    const int saved = errno;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(Wakeup, &one, sizeof one);
    errno = saved;
  }

  // Sleeps until a Wake or the time-out; the supervisor's only wait.
  void Sleep(int millis) {
    pollfd fd{Wakeup, POLLIN, 0};
    if (poll(&fd, 1, millis) > 0) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = read(Wakeup, &count, sizeof count);
    }
  }

  // Set once by OpenPorts before any port exists; read by the process callback.
  MidiReceiver Receiver;
  pc::MessageRing Out{OutRingBytes};  // the program's thread to the process callback
  CycleClock Clock;
  std::atomic<CycleSound*> Sound{nullptr};
  std::atomic<bool> InCycle{false};   // the process callback is running
  std::atomic<bool> Detached{false};  // the back end is gone: callbacks do nothing
  std::atomic<bool> Alive{false};
  std::atomic<bool> Stop{false};
  std::atomic<bool> PortsMoved{false};
  std::atomic<bool> SoundNews{false};  // the sound changed: tell it whether the carrier runs
  std::atomic<uint32_t> Rate{0};
  int Wakeup;

  // The rest is shared by the program's thread and the supervisor, never the real-time thread.
  // Lock is held across JACK calls, which a server that does not answer can hold up; the status
  // line's names have a lock of their own, never held across one.
  std::mutex Lock;
  std::condition_variable Settled;
  Session* Current = nullptr;
  bool WantPorts = false;
  mutable std::mutex NamesLock;
  std::string InputName;   // under NamesLock
  std::string OutputName;  // under NamesLock
  std::function<void()> Changed;  // under NamesLock
  bool FirstTried = false;    // the first attempt to join has ended
  bool CallerGaveUp = false;  // ... after the opener stopped waiting for it
  bool Finished = false;      // the supervisor has ended
};

void EmptyCycle(Session& session, jack_nframes_t frames) {
  if (jack_port_t* out = session.Out.load(std::memory_order_acquire))
    jack_midi_clear_buffer(jack_port_get_buffer(out, frames));
  for (jack_port_t* port : {session.Left.load(std::memory_order_acquire), session.Right.load(std::memory_order_acquire)})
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
      if (jack_midi_event_get(&event, buffer, i) == 0 && event.size > 0) link.Receiver(event.buffer, event.size);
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

// JACK's notifications come on a thread of libjack's own that must not call back into the server:
// they only set a flag and wake the supervisor.
void ServerGone(jack_status_t, const char*, void* arg) {
  auto& session = *static_cast<Session*>(arg);
  session.Gone.store(true);
  session.Shared->Alive.store(false);
  session.Shared->Wake();
}

void PortRegistered(jack_port_id_t, int, void* arg) {
  auto& session = *static_cast<Session*>(arg);
  session.Shared->PortsMoved.store(true);
  session.Shared->Wake();
}

// With link.Lock held.
bool RegisterMidiPorts(Link& link, Session& session) {
  jack_port_t* in = jack_port_register(session.Client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  jack_port_t* out = jack_port_register(session.Client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (!in || !out) return false;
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
  jack_port_t* left = jack_port_register(session.Client, "synth_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  jack_port_t* right = jack_port_register(session.Client, "synth_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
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

jack_client_t* OpenClient() {
  jack_status_t status;
  return jack_client_open(ClientName, JackNoStartServer, &status);
}

void Notify(Link& link) {
  std::function<void()> changed;
  {
    std::lock_guard guard(link.NamesLock);
    changed = link.Changed;
  }
  if (changed && !link.Detached.load()) changed();
}

// Tells the sound whether the carrier runs; only ever from the supervisor, so the news keep their
// order.
void TellSound(Link& link) {
  if (link.Detached.load()) return;
  CycleSound* sound = link.Sound.load();
  bool running = false;
  {
    std::lock_guard guard(link.Lock);
    running = link.Current && link.Current->Left.load() && link.Alive.load();
  }
  if (sound) sound->CarrierRuns(running);
}

void StartSession(Link& link, jack_client_t* client) {
  auto* session = new Session;
  session->Shared = &link;
  session->Client = client;
  jack_set_process_callback(client, &Process, session);
  jack_on_info_shutdown(client, &ServerGone, session);
  jack_set_port_registration_callback(client, &PortRegistered, session);
  // Active first: JACK refuses connections to an inactive client's ports, so the ports appear only
  // once another program can connect to them.
  if (jack_activate(client) != 0) {
    jack_client_close(client);
    delete session;
    return;
  }
  link.Rate.store(jack_get_sample_rate(client));
  {
    std::lock_guard guard(link.Lock);
    link.Current = session;
    if (link.WantPorts) RegisterMidiPorts(link, *session);
    if (link.Sound.load()) RegisterAudioPorts(*session);
    link.Alive.store(!session->Gone.load());
  }
  TellSound(link);
  Notify(link);
}

// A session whose server went away: its client is closed (libjack returns at once for a dead
// server) and what it left in the out ring is thrown away; it was meant for the old server.
void EndDeadSession(Link& link, Session* session) {
  {
    std::lock_guard guard(link.Lock);
    link.Current = nullptr;
    link.Alive.store(false);
  }
  jack_client_close(session->Client);
  delete session;
  link.Out.Clear();  // no cycle runs now: the supervisor may take the reader's part
  TellSound(link);
  Notify(link);
}

void Drain(Link& link) {
  const auto deadline = SteadyClock::now() + DrainBound;
  while (link.Alive.load() && !link.Out.Empty() && SteadyClock::now() < deadline)
    std::this_thread::sleep_for(2ms);
}

// The supervisor: joins the server, watches it, rejoins after it died, and closes the client at
// the end. Its JACK calls may block on a server that does not answer; nothing waits for it longer
// than a bound.
void Supervise(std::shared_ptr<Link> shared) {
  Link& link = *shared;
  bool first = true;
  constexpr auto Never = SteadyClock::time_point::max();
  auto recheck = Never;
  while (!link.Stop.load()) {
    Session* session;
    {
      std::lock_guard guard(link.Lock);
      session = link.Current;
    }
    if (!session) {
      jack_client_t* client = OpenClient();
      if (client && link.Stop.load()) {
        jack_client_close(client);
        break;
      }
      if (client) StartSession(link, client);
      if (first) {
        first = false;
        std::unique_lock guard(link.Lock);
        link.FirstTried = true;
        const bool noServer = !link.Current && !link.CallerGaveUp;
        guard.unlock();
        link.Settled.notify_all();
        if (noServer) break;  // none runs: there is no JACK back end
      }
      if (!client) link.Sleep(RetryMillis);
      continue;
    }
    int wait = WatchMillis;
    if (recheck != Never) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(recheck - SteadyClock::now()).count();
      wait = static_cast<int>(std::clamp<int64_t>(left, 0, WatchMillis));
    }
    link.Sleep(wait);
    if (session->Gone.load()) {
      recheck = Never;
      EndDeadSession(link, session);
      continue;
    }
    if (link.SoundNews.exchange(false)) TellSound(link);
    if (link.PortsMoved.exchange(false)) {
      // JACK announces a port going away while it is still listed: told now and once more when
      // the graph has settled, so that no stale connection is counted.
      Notify(link);
      recheck = SteadyClock::now() + SettleTime;
    } else if (recheck != Never && SteadyClock::now() >= recheck) {
      recheck = Never;
      Notify(link);
    }
  }
  Session* last;
  {
    std::lock_guard guard(link.Lock);
    last = link.Current;
  }
  if (last) {
    if (!last->Gone.load()) {
      Drain(link);
      jack_deactivate(last->Client);
    }
    jack_client_close(last->Client);
    {
      std::lock_guard guard(link.Lock);
      link.Current = nullptr;
      link.Alive.store(false);
    }
    delete last;
  }
  {
    std::lock_guard guard(link.Lock);
    link.Finished = true;
  }
  link.Settled.notify_all();
}

class JackBackEnd : public MidiBackEnd, public SoundCarrier {
 public:
  JackBackEnd() : Shared(std::make_shared<Link>()) {}

  ~JackBackEnd() override {
    if (!Supervisor.joinable()) return;  // there was no server to join
    Link& link = *Shared;
    link.Stop.store(true);
    link.Wake();
    std::unique_lock guard(link.Lock);
    if (link.Settled.wait_for(guard, CloseBound, [&] { return link.Finished; })) {
      guard.unlock();
      Supervisor.join();
      return;
    }
    guard.unlock();
    // The server does not answer: the supervisor is left in libjack with its own hold on the link,
    // and no callback reaches the receiver or the sound from now on.
    link.Detached.store(true);
    Supervisor.detach();
    const auto deadline = SteadyClock::now() + DrainBound;
    while (link.InCycle.load() && SteadyClock::now() < deadline) std::this_thread::sleep_for(1ms);
  }

  // False when no server runs. A server that does not answer within OpenBound (or before
  // stopRequested says to give up) leaves a back end that is not Alive and joins once it answers.
  bool Join(const std::function<bool()>& stopRequested) {
    Supervisor = std::thread(&Supervise, Shared);
    Link& link = *Shared;
    const auto deadline = SteadyClock::now() + OpenBound;
    std::unique_lock guard(link.Lock);
    while (!link.FirstTried && SteadyClock::now() < deadline && !(stopRequested && stopRequested()))
      link.Settled.wait_for(guard, 20ms);
    if (link.FirstTried && !link.Current) {
      guard.unlock();
      Supervisor.join();
      return false;
    }
    link.CallerGaveUp = !link.FirstTried;
    return true;
  }

  MidiSystemKind Kind() const override { return MidiSystemKind::Jack; }
  std::string ApiName() const override { return "JACK"; }

  // clientName is the client's already: JACK names it when it joins.
  bool OpenPorts(const std::string& /*clientName*/, MidiReceiver receiver) override {
    Link& link = *Shared;
    std::lock_guard guard(link.Lock);
    if (link.WantPorts) return false;
    link.Receiver = std::move(receiver);
    link.WantPorts = true;
    // With no server now, the ports are made when one answers.
    return !link.Current || RegisterMidiPorts(link, *link.Current);
  }

  std::string InputPortName() const override {
    std::lock_guard guard(Shared->NamesLock);
    return Shared->InputName.empty() ? std::string(ClientName) + ":midi_in" : Shared->InputName;
  }
  std::string OutputPortName() const override {
    std::lock_guard guard(Shared->NamesLock);
    return Shared->OutputName.empty() ? std::string(ClientName) + ":midi_out" : Shared->OutputName;
  }

  std::vector<std::string> HardwareInputs() override {
    const auto link = Shared;  // a call the server holds up may return after the back end is gone
    std::vector<std::string> inputs;
    std::lock_guard guard(link->Lock);
    if (!link->Current || !link->Alive.load()) return inputs;
    if (const char** names = jack_get_ports(link->Current->Client, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                            JackPortIsOutput | JackPortIsPhysical)) {
      for (const char** name = names; *name; ++name) inputs.emplace_back(*name);
      jack_free(names);
    }
    return inputs;
  }
  std::vector<MidiPort> ConnectableInputs() override { return Ports(JackPortIsOutput); }
  std::vector<MidiPort> ConnectableOutputs() override { return Ports(JackPortIsInput); }

  // What the input plays arrives in midi_in with everything else, and goes to the receiver
  // OpenPorts was given.
  bool ConnectInput(const std::string& input, MidiReceiver /*receiver*/) override {
    const auto link = Shared;
    std::lock_guard guard(link->Lock);
    const std::string into = InputPortName();
    if (!link->Current || !link->Alive.load() || !link->Current->In.load()) return false;
    const int result = jack_connect(link->Current->Client, input.c_str(), into.c_str());
    return result == 0 || result == EEXIST;
  }

  // Stamped with the frame time now and written at the same offset one cycle later. A message that
  // finds the ring full is dropped: the program's thread never waits for JACK.
  void Send(const uint8_t* data, size_t count) override {
    Link& link = *Shared;
    if (link.Alive.load(std::memory_order_acquire)) link.Out.Push(data, count, link.Clock.Now());
  }

  void SetPortsChanged(std::function<void()> changed) override {
    std::lock_guard guard(Shared->NamesLock);
    Shared->Changed = std::move(changed);
  }

  bool Alive() const override { return Shared->Alive.load(); }

  SoundCarrier* Sound() override { return this; }

  // SoundCarrier
  uint32_t SampleRate() const override { return Shared->Rate.load(); }
  uint32_t FrameNow() const override { return Shared->Clock.Now(); }
  void Carry(CycleSound* sound) override {
    Link& link = *Shared;
    {
      std::lock_guard guard(link.Lock);
      link.Sound.store(sound);
      if (sound && link.Current && link.Alive.load()) RegisterAudioPorts(*link.Current);
    }
    // A sound taken away may be destroyed once this returns: the cycle that may still render it ends
    // first (Sound and InCycle are both sequentially consistent, as in Process).
    const auto deadline = SteadyClock::now() + DrainBound;
    while (!sound && link.InCycle.load() && SteadyClock::now() < deadline) std::this_thread::sleep_for(1ms);
    link.SoundNews.store(true);
    link.Wake();
  }

 private:
  // The server's MIDI ports with the flags given, but the client's own; none while it is gone.
  std::vector<MidiPort> Ports(unsigned long flags) {
    const auto link = Shared;
    std::lock_guard guard(link->Lock);
    if (!link->Current || !link->Alive.load()) return {};
    return JackMidiPorts(link->Current->Client, flags);
  }

  std::shared_ptr<Link> Shared;
  std::thread Supervisor;
};

}  // namespace

std::unique_ptr<MidiBackEnd> OpenJackMidi(const std::function<bool()>& stopRequested) {
  auto backEnd = std::make_unique<JackBackEnd>();
  if (!backEnd->Join(stopRequested)) return nullptr;
  return backEnd;
}

}  // namespace host
