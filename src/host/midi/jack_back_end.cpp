#include "host/midi/jack_back_end.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "host/midi/jack_message_ring.h"
#include "host/midi/midi_system_probe.h"

namespace host {
namespace {

constexpr size_t OutRingBytes = 16 * 1024;
// How long closing waits for the process callback to send what is still in the ring.
constexpr auto DrainTimeout = std::chrono::milliseconds(200);

class JackBackEnd : public MidiBackEnd {
 public:
  ~JackBackEnd() override {
    if (Client) {
      if (!Closed.load()) Drain();
      if (!Closed.load()) jack_deactivate(Client);
      jack_client_close(Client);
    }
    if (OutRing) jack_ringbuffer_free(OutRing);
  }

  // Joins a running server; false when there is none.
  bool Join() {
    jack_status_t status;
    Client = jack_client_open("Tonaril", JackNoStartServer, &status);
    return Client != nullptr;
  }

  std::string ApiName() const override { return "JACK"; }

  // clientName is the client's already: JACK names it when it joins.
  bool OpenPorts(const std::string& /*clientName*/, MidiReceiver receiver) override {
    if (!Client || OutRing) return false;
    Receiver = std::move(receiver);
    OutRing = jack_ringbuffer_create(OutRingBytes);
    if (!OutRing) return false;
    jack_set_process_callback(Client, &Process, this);
    jack_on_shutdown(Client, &ServerGone, this);
    // Active first: JACK refuses connections to an inactive client's ports, so the ports appear
    // only once another program can connect to them.
    if (jack_activate(Client) != 0) return false;
    In = jack_port_register(Client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    Out = jack_port_register(Client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!In || !Out) return false;
    // Kept as text: the status line asks for them after the server may have gone.
    InputName = jack_port_name(In);
    OutputName = jack_port_name(Out);
    Active.store(true);
    return true;
  }

  std::string InputPortName() const override { return InputName; }
  std::string OutputPortName() const override { return OutputName; }

  std::vector<std::string> HardwareInputs() override { return JackHardwareInputs(); }
  std::vector<MidiPort> ConnectableInputs() override {
    return Closed.load() ? std::vector<MidiPort>{} : JackMidiPorts(Client, JackPortIsOutput);
  }
  std::vector<MidiPort> ConnectableOutputs() override {
    return Closed.load() ? std::vector<MidiPort>{} : JackMidiPorts(Client, JackPortIsInput);
  }
  bool Alive() const override { return !Closed.load(); }

  // What the input plays arrives in midi_in with everything else, and goes to the receiver
  // OpenPorts was given.
  bool ConnectInput(const std::string& input, MidiReceiver /*receiver*/) override {
    if (!Active.load() || Closed.load()) return false;
    const int result = jack_connect(Client, input.c_str(), InputName.c_str());
    return result == 0 || result == EEXIST;
  }

  // A message that finds the ring full is dropped: the program thread never waits for JACK.
  void Send(const uint8_t* data, size_t count) override {
    if (Active.load() && !Closed.load()) PushMessage(OutRing, data, count);
  }

 private:
  static int Process(jack_nframes_t frames, void* self) {
    static_cast<JackBackEnd*>(self)->Cycle(frames);
    return 0;
  }

  void Cycle(jack_nframes_t frames) {
    if (!Active.load(std::memory_order_acquire)) return;  // the ports are not there yet
    void* inBuffer = jack_port_get_buffer(In, frames);
    const uint32_t events = jack_midi_get_event_count(inBuffer);
    for (uint32_t i = 0; i < events; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, inBuffer, i) == 0 && event.size > 0)
        Receiver(event.buffer, event.size);
    }
    void* outBuffer = jack_port_get_buffer(Out, frames);
    jack_midi_clear_buffer(outBuffer);
    // What does not fit in this cycle's buffer stays for the next.
    while (const size_t count = NextMessageSize(OutRing)) {
      jack_midi_data_t* room = jack_midi_event_reserve(outBuffer, 0, count);
      if (!room) break;
      PeekMessage(OutRing, room, count);
      DropMessage(OutRing);
    }
  }

  // The server went away: from now on nothing is sent and nothing touches the client's ports.
  static void ServerGone(void* self) { static_cast<JackBackEnd*>(self)->Closed.store(true); }

  // Bounded: a server that stopped calling the process callback costs DrainTimeout at most.
  void Drain() {
    const auto deadline = std::chrono::steady_clock::now() + DrainTimeout;
    while (Active.load() && !Closed.load() && jack_ringbuffer_read_space(OutRing) > 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  jack_client_t* Client = nullptr;
  jack_port_t* In = nullptr;
  jack_port_t* Out = nullptr;
  jack_ringbuffer_t* OutRing = nullptr;
  std::string InputName;
  std::string OutputName;
  MidiReceiver Receiver;
  std::atomic<bool> Active{false};
  std::atomic<bool> Closed{false};
};

}  // namespace

std::unique_ptr<MidiBackEnd> OpenJackMidi() {
  auto backEnd = std::make_unique<JackBackEnd>();
  if (!backEnd->Join()) return nullptr;
  return backEnd;
}

}  // namespace host
