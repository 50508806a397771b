#include "host/sound/midi_systems/midi_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "pc/midi_bytes.h"

namespace host {
namespace {

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool PassesToCard(const uint8_t* data, size_t count) {
  // A message starts with its status: bytes without one are the rest of a SysEx split in pieces.
  if (count == 0 || !midi::IsStatus(data[0])) return false;
  switch (data[0]) {
    case midi::SysExStart:
    case midi::TimeCode:
    case midi::Clock:
    case midi::Tick:
    case midi::ActiveSensing:
      return false;
    default: return true;
  }
}

MidiHost::MidiHost(pc::Machine& machine, std::unique_ptr<MidiBackEnd> backEnd,
                   std::function<void()> wake, InputChoice choice)
    : Machine(machine),
      BackEnd(std::move(backEnd)),
      Wake(std::move(wake)),
      Choice(std::move(choice)) {}

MidiHost::~MidiHost() {
  if (Opener.joinable()) Opener.join();  // the open function is bounded
  if (Watcher.joinable()) {
    Stopping.store(true);
    Signal();
    std::unique_lock hold(Life->Lock);
    if (Life->Ended.wait_for(hold, WatcherJoinBound, [this] { return Life->Done; })) {
      hold.unlock();
      Watcher.join();
    } else {
      Life->HostGone = true;  // held: the watcher is in a MIDI system call, not in the host
      hold.unlock();
      Watcher.detach();
    }
  }
  if (Open) {
    for (uint8_t channel = 0; channel < 16; ++channel) {
      const uint8_t allNotesOff[3] = {midi::StatusOf(midi::ControlChange, channel),
                                      midi::AllNotesOff, 0x00};
      BackEnd->Send(allNotesOff, sizeof allNotesOff);
    }
  }
  BackEnd.reset();  // its threads call the receivers and Signal until it is gone
  if (Changes >= 0) close(Changes);
  Self.reset();
}

void MidiHost::Start() {
  Attach();
  Listen();
}

void MidiHost::Start(std::function<std::unique_ptr<MidiBackEnd>()> open) {
  Listen();
  Opener = std::thread([this, open = std::move(open)] {
    BackEnd = open();
    Attach();
    if (Wake) Wake();  // the status line shows the wiring
  });
}

void MidiHost::Attach() {
  if (BackEnd) {
    Open = BackEnd->OpenPorts(ClientName, ReceiverInto(Machine.AddMidiInlet()));
    Changes = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Set before the first listing, so that no input appearing meanwhile is missed. The callback
    // only counts: it may come on any thread of the MIDI system's, even one that must not wait,
    // and even while the back end is being destroyed (hence its own pointer, not BackEnd).
    BackEnd->SetPortsChanged([this, backEnd = BackEnd.get()] {
      if (!backEnd->Alive()) SystemWent.store(true);
      Signal();
    });
    Rescan();
    if (Changes >= 0) {
      Watcher = std::thread([this, life = Life] {
        Watch(life);
        // The host may be gone by now: only what the watcher shares with it is touched.
        std::lock_guard hold(life->Lock);
        life->Done = true;
        life->Ended.notify_all();
      });
    }
  }
  {
    std::lock_guard guard(OpeningLock);
    Attached.store(true, std::memory_order_release);
  }
  Opened.notify_all();
}

void MidiHost::Listen() {
  Machine.AddMidiOutListener(
      [self = std::weak_ptr<MidiHost*>(Self)](const pc::MidiMessage& message) {
        if (const auto host = self.lock()) (*host)->Forward(message);
      });
}

// Bounded, and in slices, so that a signal still ends the program within one.
void MidiHost::AwaitOpening() {
  const auto deadline = std::chrono::steady_clock::now() + OpenWait;
  std::unique_lock guard(OpeningLock);
  while (Opening() && !Machine.StopRequested() && std::chrono::steady_clock::now() < deadline)
    Opened.wait_for(guard, std::chrono::milliseconds(20));
  StoppedWaiting = true;
}

void MidiHost::Signal() {
  if (Changes < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const auto written = write(Changes, &one, sizeof one);
}

// The host's members are touched only under the life's lock, and not at all once the host is gone;
// the lock is never held across a MIDI system call, which may be held up.
void MidiHost::Watch(const std::shared_ptr<WatcherLife>& life) {
  pollfd watched{Changes, POLLIN, 0};
  WasAlive = BackEnd->Alive();
  for (;;) {
    const int ready = poll(&watched, 1, AliveCheckMs);
    {
      std::lock_guard use(life->Lock);
      if (life->HostGone || Stopping.load()) return;
      const bool reported = ready > 0;
      if (reported) {
        uint64_t count;
        [[maybe_unused]] const auto taken = read(Changes, &count, sizeof count);
      }
      const bool alive = BackEnd->Alive();
      const bool aliveChanged = alive != WasAlive;
      WasAlive = alive;
      if (aliveChanged && !alive) SystemWent.store(true);
      if (!reported && !aliveChanged) continue;
    }
    if (!RescanWith(life)) return;
    std::lock_guard use(life->Lock);
    if (life->HostGone) return;
    // The status line shows the inputs and whether the system is there: the program thread draws
    // it again when its wait ends.
    if (Wake) Wake();
  }
}

void MidiHost::Rescan() { RescanWith(Life); }

// False when the host went while a MIDI system call held the scan up.
bool MidiHost::RescanWith(const std::shared_ptr<WatcherLife>& life) {
  std::lock_guard scan(life->ScanLock);
  std::unique_lock use(life->Lock);
  if (life->HostGone) return false;
  if (!BackEnd) return true;
  MidiBackEnd* const backEnd = BackEnd.get();
  const bool went = SystemWent.exchange(false);
  const bool alive = backEnd->Alive();
  use.unlock();
  const std::vector<MidiPort> present =
      alive ? backEnd->ConnectableInputs() : std::vector<MidiPort>{};
  use.lock();
  if (life->HostGone) return false;

  std::vector<std::string> connected, lost;
  {
    std::lock_guard state(StateLock);
    // With the system gone, its connections went too; they are made again once it is back, and
    // are no keyboard the user lost.
    if (!went && alive) connected = Inputs;
    lost = Lost;
  }
  std::erase_if(connected, [&](const std::string& input) {
    const bool there = std::any_of(present.begin(), present.end(),
                                   [&](const MidiPort& port) { return port.Id == input; });
    if (!there && !Has(lost, input)) lost.push_back(input);
    return !there;
  });
  for (const MidiPort& port : present) {
    if (Has(connected, port.Id) || !Chooses(Choice, port)) continue;
    pc::MidiInlet*& inlet = InputInlets[port.Id];
    if (!inlet) inlet = Machine.AddMidiInlet();
    MidiReceiver receiver = ReceiverInto(inlet);
    use.unlock();
    const bool joined = backEnd->ConnectInput(port.Id, std::move(receiver));
    use.lock();
    if (life->HostGone) return false;
    if (joined) {
      connected.push_back(port.Id);
      std::erase(lost, port.Id);
    }
  }
  std::lock_guard state(StateLock);
  Inputs = std::move(connected);
  Lost = std::move(lost);
  return true;
}

std::vector<std::string> MidiHost::ConnectedInputs() const {
  std::lock_guard state(StateLock);
  return Inputs;
}

std::vector<std::string> MidiHost::LostInputs() const {
  std::lock_guard state(StateLock);
  return Lost;
}

MidiReceiver MidiHost::ReceiverInto(pc::MidiInlet* inlet) {
  return [this, inlet](const uint8_t* data, size_t count) {
    if (!inlet || !PassesToCard(data, count)) return;
    inlet->Feed(data, count);
    if (Wake) Wake();
  };
}

void MidiHost::FeedIn(const uint8_t* data, size_t count) {
  if (!PassesToCard(data, count)) return;
  Machine.FeedMidiIn(data, count);
  if (Wake) Wake();
}

void MidiHost::Forward(const pc::MidiMessage& message) {
  if (!StoppedWaiting && Opening()) AwaitOpening();
  if (PortsOpen()) BackEnd->Send(message.data(), message.size());
  if (OutListener) OutListener(message);
}

// Short enough for the status line's 80 columns: the MIDI system and the input port, the number of
// inputs connected and of those lost; the output port alone. A system that has gone says so.
std::string MidiHost::InWiring() const {
  if (!HasSystem()) return "";
  if (!BackEnd->Alive()) {
    // A server that never answered may only be stopped (it goes on later); one that did has gone.
    const bool server = BackEnd->Kind() == MidiSystemKind::Jack;
    const char* what = BackEnd->EverAnswered() ? "gone" : "not answering";
    return BackEnd->ApiName() + (server ? ": server " : ": ") + what;
  }
  std::vector<std::string> inputs, lost;
  {
    std::lock_guard state(StateLock);
    inputs = Inputs;
    lost = Lost;
  }
  std::string text;
  if (Open) text = BackEnd->ApiName() + " " + BackEnd->InputPortName();
  if (!inputs.empty()) {
    text += text.empty() ? BackEnd->ApiName() + " +" : " +";
    text += std::to_string(inputs.size()) + (inputs.size() == 1 ? " input" : " inputs");
  }
  if (!lost.empty()) {
    if (text.empty()) text = BackEnd->ApiName();
    text += inputs.empty() ? " " : ", ";
    text += lost.size() == 1 ? "input lost" : std::to_string(lost.size()) + " inputs lost";
  }
  return text;
}

std::string MidiHost::OutWiring() const {
  return PortsOpen() && BackEnd->Alive() ? BackEnd->OutputPortName() : "";
}

}  // namespace host
