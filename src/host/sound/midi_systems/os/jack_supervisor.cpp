#include "host/sound/midi_systems/os/jack_supervisor.h"

#include <algorithm>
#include <thread>

#include "host/sound/midi_systems/os/jack_cycle.h"

namespace host::jack {
namespace {

using SteadyClock = std::chrono::steady_clock;

// While the server is gone, how often the supervisor tries to join again.
constexpr int RetryMillis = 500;
// How often the first join is tried again, and how far apart, before no server is taken to run.
constexpr int FirstJoinRetries = 2;
constexpr int FirstJoinRetryMillis = 100;
// While it runs, how long the supervisor sleeps when nothing happens (callbacks wake it at once).
constexpr int WatchMillis = 2000;
// After ports came or went, when the supervisor looks again.
constexpr auto SettleTime = 300ms;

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

jack_client_t* OpenClient() {
  jack_status_t status;
  return jack_client_open(ClientName, JackNoStartServer, &status);
}

// A call into what owns the back end (its listener, the sound), made only while the back end is
// there. Paired with its end as a cycle is: either the call sees Detached, or the end waits for it.
template <typename Call>
void CallOwner(Link& link, Call call) {
  link.InOwnersCall.store(true);
  if (!link.Detached.load()) call();
  link.InOwnersCall.store(false);
}

void Notify(Link& link) {
  std::function<void()> changed;
  {
    std::lock_guard guard(link.NamesLock);
    changed = link.Changed;
  }
  if (changed) CallOwner(link, changed);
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
  if (sound) CallOwner(link, [sound, running] { sound->CarrierRuns(running); });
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
    link.Answered.store(true);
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

constexpr auto Never = SteadyClock::time_point::max();

Session* CurrentSession(Link& link) {
  std::lock_guard guard(link.Lock);
  return link.Current;
}

// No session: one attempt to join the server. False when the supervisor is to end (a stop came
// while it joined, or the first attempt found no server while the opener still waited for it).
bool TryJoin(Link& link, bool& first) {
  jack_client_t* client = OpenClient();
  // A client of the same name joining another server at the same moment takes over this one's
  // socket (libjack names it after the client and the user alone) and the join is refused: the
  // first join is tried again before it counts as no server, so that the refusal is not taken for
  // it.
  for (int again = 0; first && !client && again < FirstJoinRetries && !link.Stop.load(); ++again) {
    link.Sleep(FirstJoinRetryMillis);
    client = OpenClient();
  }
  if (client && link.Stop.load()) {
    jack_client_close(client);
    return false;
  }
  if (client) StartSession(link, client);
  if (first) {
    first = false;
    std::unique_lock guard(link.Lock);
    link.FirstTried = true;
    const bool noServer = !link.Current && !link.CallerGaveUp;
    link.NoServer = noServer;
    guard.unlock();
    link.Settled.notify_all();
    if (noServer) return false;  // none runs: there is no JACK back end
  }
  if (!client) link.Sleep(RetryMillis);
  return true;
}

// A session runs: sleeps until a callback's news or the next look, and acts on what came.
void Watch(Link& link, Session* session, SteadyClock::time_point& recheck) {
  int wait = WatchMillis;
  if (recheck != Never) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(recheck - SteadyClock::now()).count();
    wait = static_cast<int>(std::clamp<int64_t>(left, 0, WatchMillis));
  }
  link.Sleep(wait);
  if (session->Gone.load()) {
    recheck = Never;
    EndDeadSession(link, session);
    return;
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

// At the end: the last session's client closed (its out ring drained first while the server
// answers), and the back end told that the supervisor is done.
void CloseLast(Link& link) {
  if (Session* last = CurrentSession(link)) {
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
    link.Finished.store(true);
  }
  link.Settled.notify_all();
}

}  // namespace

void Supervise(std::shared_ptr<Link> shared) {
  Link& link = *shared;
  bool first = true;
  auto recheck = Never;
  while (!link.Stop.load()) {
    if (Session* session = CurrentSession(link)) {
      Watch(link, session, recheck);
    } else if (!TryJoin(link, first)) {
      break;
    }
  }
  CloseLast(link);
}

}  // namespace host::jack
