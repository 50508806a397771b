#include "host/sound/midi_systems/os/alsa_back_end.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "host/sound/midi_systems/os/alsa_announce.h"
#include "host/sound/midi_systems/os/alsa_midi_events.h"
#include "host/sound/midi_systems/os/alsa_ports.h"

namespace host {
namespace {

constexpr const char* InputPort = "midi_in";
constexpr const char* OutputPort = "midi_out";
constexpr unsigned PortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;
// The receive thread's poll ends at least this often, so that it stops even if the signal to stop
// were lost.
constexpr int PollBoundMs = 250;

class AlsaBackEnd : public MidiBackEnd {
 public:
  explicit AlsaBackEnd(snd_seq_t* seq)
      : Seq(seq), Announcements([this](AlsaAddress address) { return Facts(address); }) {}

  ~AlsaBackEnd() override {
    if (Thread.joinable()) {
      Stopping.store(true);
      const uint64_t one = 1;
      if (write(StopFd, &one, sizeof one) < 0) {
        // The thread sees Stopping when its poll's bound runs out.
      }
      Thread.join();
    }
    if (StopFd >= 0) close(StopFd);
    snd_seq_close(Seq);  // the kernel drops the client's subscriptions with it
  }

  MidiSystemKind Kind() const override { return MidiSystemKind::Alsa; }
  std::string ApiName() const override { return "ALSA"; }

  bool OpenPorts(const std::string& clientName, MidiReceiver receiver) override {
    std::lock_guard guard(Lock);
    if (In >= 0) return false;  // once only
    if (!Events.Ready()) return false;
    snd_seq_set_client_name(Seq, clientName.c_str());
    In = snd_seq_create_simple_port(Seq, InputPort,
                                    SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, PortType);
    Out = snd_seq_create_simple_port(Seq, OutputPort,
                                     SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, PortType);
    StopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (In < 0 || Out < 0 || StopFd < 0) {
      if (In >= 0) snd_seq_delete_simple_port(Seq, In);
      if (Out >= 0) snd_seq_delete_simple_port(Seq, Out);
      In = Out = -1;
      return false;
    }
    Client = snd_seq_client_id(Seq);
    Receiver = std::move(receiver);
    // Ports that start and end are announced on midi_in, beside what others play into it. Without
    // them the ports still work; only inputs plugged in later are not connected.
    snd_seq_connect_from(Seq, In, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    Thread = std::thread([this] { Receive(); });
    return true;
  }

  std::string InputPortName() const override {
    return In >= 0 ? FormatAlsaAddress({Client, In}) : "";
  }
  std::string OutputPortName() const override {
    return Out >= 0 ? FormatAlsaAddress({Client, Out}) : "";
  }

  std::vector<std::string> HardwareInputs() override {
    std::vector<std::string> inputs;
    std::lock_guard guard(Lock);
    ForEachPort([&](snd_seq_client_info_t*, snd_seq_port_info_t*, const AlsaPortFacts& facts) {
      if (IsHardwareInput(facts)) inputs.push_back(FormatAlsaAddress(facts.Address));
    });
    return inputs;
  }

  // Every other client's exported port that could be subscribed to midi_in, or midi_out to it,
  // named by its address with "client name:port name" beside (what --connect patterns match).
  std::vector<MidiPort> ConnectableInputs() override { return Connectable(true); }
  std::vector<MidiPort> ConnectableOutputs() override { return Connectable(false); }

  // Subscribes the input to midi_in: what it plays reaches the receiver OpenPorts was given.
  bool ConnectInput(const std::string& input, MidiReceiver /*receiver*/) override {
    const auto address = ParseAlsaAddress(input);
    if (!address) return false;
    std::lock_guard guard(Lock);
    if (In < 0) return false;
    const int result = snd_seq_connect_from(Seq, In, address->Client, address->Port);
    if (result < 0 && result != -EBUSY) return false;  // EBUSY: subscribed already
    Announcements.Connected(*address);
    return true;
  }

  // Straight to midi_out's subscribers, without a queue; nothing waits when the kernel's pool is
  // full (the message is lost rather than the program held up).
  void Send(const uint8_t* data, size_t count) override {
    std::lock_guard guard(Lock);
    if (Out < 0) return;
    Events.Encode(data, count, [this](snd_seq_event_t& event) {
      snd_seq_ev_set_source(&event, Out);
      snd_seq_ev_set_subs(&event);
      snd_seq_ev_set_direct(&event);
      snd_seq_event_output_direct(Seq, &event);
    });
  }

  void SetPortsChanged(std::function<void()> changed) override {
    std::lock_guard guard(Lock);
    Changed = std::move(changed);
  }

  bool Alive() const override { return Living.load(); }

 private:
  // Calls visit(client, port, facts) for each port of each client of the sequencer; with Lock held.
  template <typename Visit>
  void ForEachPort(Visit visit) {
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(Seq, client) >= 0) {
      const int clientId = snd_seq_client_info_get_client(client);
      const bool kernel = snd_seq_client_info_get_type(client) == SND_SEQ_KERNEL_CLIENT;
      snd_seq_port_info_set_client(port, clientId);
      snd_seq_port_info_set_port(port, -1);
      while (snd_seq_query_next_port(Seq, port) >= 0) {
        visit(client, port,
              AlsaPortFacts{{clientId, snd_seq_port_info_get_port(port)},
                            kernel,
                            snd_seq_port_info_get_capability(port),
                            snd_seq_port_info_get_type(port)});
      }
    }
  }

  std::vector<MidiPort> Connectable(bool inputs) {
    const unsigned wanted = inputs ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                   : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    std::vector<MidiPort> ports;
    std::lock_guard guard(Lock);
    const int own = snd_seq_client_id(Seq);
    ForEachPort([&](snd_seq_client_info_t* client, snd_seq_port_info_t* port,
                    const AlsaPortFacts& facts) {
      if (facts.Address.Client == SND_SEQ_CLIENT_SYSTEM || facts.Address.Client == own) return;
      if ((facts.Capabilities & wanted) != wanted ||
          (facts.Capabilities & SND_SEQ_PORT_CAP_NO_EXPORT))
        return;
      const bool hardware = inputs
                                ? IsHardwareInput(facts)
                                : facts.KernelClient && (facts.Type & SND_SEQ_PORT_TYPE_HARDWARE);
      ports.push_back({FormatAlsaAddress(facts.Address),
                       {std::string(snd_seq_client_info_get_name(client)) + ":" +
                        snd_seq_port_info_get_name(port)},
                       hardware});
    });
    return ports;
  }

  // The receive thread: waits (bounded) for events on the sequencer or the stop signal.
  void Receive() {
    std::vector<pollfd> fds;
    {
      std::lock_guard guard(Lock);
      fds.resize(static_cast<size_t>(snd_seq_poll_descriptors_count(Seq, POLLIN)));
      snd_seq_poll_descriptors(Seq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
    }
    fds.push_back({StopFd, POLLIN, 0});
    while (true) {
      const int ready = poll(fds.data(), fds.size(), PollBoundMs);
      if (fds.back().revents != 0 || Stopping.load()) return;
      bool failed = ready < 0 && errno != EINTR;
      for (size_t i = 0; i + 1 < fds.size(); ++i)
        failed |= (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
      if (failed || !Drain()) {
        Living.store(false);
        if (const auto changed = ChangedCallback()) changed();
        return;
      }
    }
  }

  // Takes every event waiting; false when the sequencer has failed. The receiver and the
  // callback run with the lock released, so they may call back into the back end.
  bool Drain() {
    std::vector<uint8_t> bytes;
    std::vector<size_t> ends;  // where each message in bytes ends
    while (true) {
      bytes.clear();
      ends.clear();
      std::function<void()> changed;
      {
        std::lock_guard guard(Lock);
        snd_seq_event_t* event = nullptr;
        const int result = snd_seq_event_input(Seq, &event);
        if (result == -EAGAIN) return true;
        // The kernel's queue for us overran: what was lost is lost.
        if (result == -ENOSPC) continue;
        if (result < 0 || !event) return false;
        if (Announcements.Handle(*event)) {
          changed = Changed;
        } else {
          Events.Decode(*event, [&](const uint8_t* data, size_t count) {
            bytes.insert(bytes.end(), data, data + count);
            ends.push_back(bytes.size());
          });
        }
      }
      size_t start = 0;
      for (size_t end : ends) {
        Receiver(bytes.data() + start, end - start);
        start = end;
      }
      if (changed) changed();
    }
  }

  std::function<void()> ChangedCallback() {
    std::lock_guard guard(Lock);
    return Changed;
  }

  // Lock held (the announcements ask while an event is handled).
  std::optional<AlsaPortFacts> Facts(AlsaAddress address) {
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    if (snd_seq_get_any_client_info(Seq, address.Client, client) < 0) return {};
    if (snd_seq_get_any_port_info(Seq, address.Client, address.Port, port) < 0) return {};
    return AlsaPortFacts{address, snd_seq_client_info_get_type(client) == SND_SEQ_KERNEL_CLIENT,
                         snd_seq_port_info_get_capability(port), snd_seq_port_info_get_type(port)};
  }

  // The handle, the coder, the announcements and the callback are used from the program's thread,
  // the receive thread and whatever thread the host connects inputs on.
  mutable std::mutex Lock;
  snd_seq_t* Seq;
  int Client = -1;
  int In = -1;
  int Out = -1;
  MidiReceiver Receiver;  // set before the receive thread starts
  std::function<void()> Changed;
  AlsaMidiEvents Events;
  AlsaAnnouncements Announcements;
  std::atomic<bool> Living{true};
  std::atomic<bool> Stopping{false};
  int StopFd = -1;
  std::thread Thread;
};

}  // namespace

std::unique_ptr<MidiBackEnd> OpenAlsaMidi() {
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return nullptr;
  return std::make_unique<AlsaBackEnd>(seq);
}

}  // namespace host
