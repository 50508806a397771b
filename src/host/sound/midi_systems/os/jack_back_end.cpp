#include "host/sound/midi_systems/os/jack_back_end.h"

#include <jack/jack.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "host/sound/midi_systems/os/jack_session.h"
#include "host/sound/midi_systems/os/jack_supervisor.h"
#include "host/sound/midi_systems/os/midi_system_probe.h"

namespace host {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using jack::ClientName;
using jack::DrainBound;
using jack::Link;

// Joining a server that does not answer (a stopped one) is given up after this; the supervisor goes
// on waiting for it, and the ports appear once it answers.
constexpr auto OpenBound = 2s;
// Closing: the whole end of the client gets this long, after which a server that does not answer
// is left to itself.
constexpr auto CloseBound = 500ms;
// How long the end waits for a call of the supervisor's to the sound or the listener to return:
// an audio driver that opens takes a moment, one that hangs is left to itself.
constexpr auto OwnersCallBound = 3s;

class JackBackEnd : public MidiBackEnd, public SoundCarrier {
 public:
  JackBackEnd() : Shared(std::make_shared<Link>()) {}

  ~JackBackEnd() override {
    if (!Supervisor.joinable()) return;  // there was no server to join
    Link& link = *Shared;
    link.Stop.store(true);
    link.Wake();
    // Polled, not waited for under the lock: a watcher held up in libjack may hold that.
    const auto closeBy = SteadyClock::now() + CloseBound;
    while (!link.Finished.load() && SteadyClock::now() < closeBy)
      std::this_thread::sleep_for(1ms);
    if (link.Finished.load()) {
      Supervisor.join();
      return;
    }
    // The server does not answer: the supervisor is left in libjack with its own hold on the link,
    // and no callback reaches the receiver or the sound from now on.
    link.Detached.store(true);
    Supervisor.detach();
    const auto deadline = SteadyClock::now() + DrainBound;
    while (link.InCycle.load() && SteadyClock::now() < deadline) std::this_thread::sleep_for(1ms);
    // A call to the sound may be opening an audio driver: it ends before the sound may go.
    const auto callDeadline = SteadyClock::now() + OwnersCallBound;
    while (link.InOwnersCall.load() && SteadyClock::now() < callDeadline)
      std::this_thread::sleep_for(1ms);
  }

  // False when no server runs. A server that does not answer within OpenBound (or before
  // stopRequested says to give up) leaves a back end that is not Alive and joins once it answers.
  bool Join(const std::function<bool()>& stopRequested) {
    Supervisor = std::thread(&jack::Supervise, Shared);
    Link& link = *Shared;
    const auto deadline = SteadyClock::now() + OpenBound;
    std::unique_lock guard(link.Lock);
    while (!link.FirstTried && SteadyClock::now() < deadline && !(stopRequested && stopRequested()))
      link.Settled.wait_for(guard, 20ms);
    if (link.FirstTried && link.NoServer) {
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
    return !link.Current || jack::RegisterMidiPorts(link, *link.Current);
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
    const auto link = Shared;  // a call the server holds up may return after the back end is gone
    std::lock_guard guard(link->Lock);
    std::string into;
    {
      std::lock_guard names(link->NamesLock);
      into = link->InputName.empty() ? std::string(ClientName) + ":midi_in" : link->InputName;
    }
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
  bool EverAnswered() const override { return Shared->Answered.load(); }

  // SoundCarrier
  uint32_t SampleRate() const override { return Shared->Rate.load(); }
  uint32_t FrameNow() const override { return Shared->Clock.Now(); }
  void Carry(CycleSound* sound) override {
    Link& link = *Shared;
    {
      std::lock_guard guard(link.Lock);
      link.Sound.store(sound);
      if (sound && link.Current && link.Alive.load()) jack::RegisterAudioPorts(*link.Current);
    }
    // A sound taken away may be destroyed once this returns: the cycle that may still render it
    // ends first (Sound and InCycle are both sequentially consistent, as in Process).
    const auto deadline = SteadyClock::now() + DrainBound;
    while (!sound && link.InCycle.load() && SteadyClock::now() < deadline)
      std::this_thread::sleep_for(1ms);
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

OpenedMidi OpenJackMidi(const std::function<bool()>& stopRequested) {
  auto backEnd = std::make_unique<JackBackEnd>();
  if (!backEnd->Join(stopRequested)) return {};
  SoundCarrier* const carrier = backEnd.get();
  return {std::move(backEnd), carrier};
}

}  // namespace host
