// The ALSA sequencer through RtMidi, asked for by name: RtMidi's own choice tries ALSA and gives up
// there even when a JACK server runs, which the JACK back end serves instead. Once an error
// callback is set RtMidi reports through it rather than on stderr or by exceptions, so every object gets one at once, and
// an API counts as present only when a port count passes without a report.
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "host/midi/alsa_back_end.h"
#include "host/midi/midi_back_end.h"
#include "host/midi/midi_system_probe.h"
#include "host/quiet_libraries.h"

namespace host {
namespace {

constexpr const char* InputPort = "midi_in";
constexpr const char* OutputPort = "midi_out";
constexpr const char* HardwarePort = "hardware_in";  // the port of each connection to a hardware input

// A warning counts: it is how RtMidi says that no JACK server answered.
void NoteError(RtMidiError::Type type, const std::string& /*text*/, void* failed) {
  if (type != RtMidiError::DEBUG_WARNING) static_cast<std::atomic<bool>*>(failed)->store(true);
}

void Deliver(double /*stamp*/, std::vector<unsigned char>* message, void* receiver) {
  if (message && !message->empty())
    (*static_cast<MidiReceiver*>(receiver))(message->data(), message->size());
}

// RtMidi's objects with the error flag their callback sets, and the receivers they deliver to,
// which must stay where they are while the object lives.
struct Input {
  std::unique_ptr<RtMidiIn> Port;
  std::unique_ptr<std::atomic<bool>> Failed = std::make_unique<std::atomic<bool>>(false);
  std::unique_ptr<MidiReceiver> Receiver;
};

class RtMidiBackEnd : public MidiBackEnd {
 public:
  static constexpr RtMidi::Api Api = RtMidi::LINUX_ALSA;

  // Whether the API answers: its client opens and lists ports without an error.
  bool Present() {
    auto probe = MakeInput();
    if (!probe.Port) return false;
    probe.Port->getPortCount();
    return !probe.Failed->load();
  }

  std::string ApiName() const override { return "ALSA"; }

  bool OpenPorts(const std::string& clientName, MidiReceiver receiver) override {
    Client = clientName;
    const auto inputsBefore = AlsaPortsNamed(InputPort);
    const auto outputsBefore = AlsaPortsNamed(OutputPort);
    Own = MakeInput();
    if (!Own.Port) return false;
    Own.Receiver = std::make_unique<MidiReceiver>(std::move(receiver));
    Own.Port->ignoreTypes(true, true, true);
    Own.Port->setCallback(&Deliver, Own.Receiver.get());
    Own.Port->openVirtualPort(InputPort);
    try {
      StderrMuted muted;
      Out = std::make_unique<RtMidiOut>(Api, Client);
      Out->setErrorCallback(&NoteError, &OutFailed);
      Out->openVirtualPort(OutputPort);
    } catch (const RtMidiError&) {
      Out.reset();
    }
    const bool open = !Own.Failed->load() && Out && !OutFailed.load();
    if (open) {
      InputName = Named(InputPort, inputsBefore);
      OutputName = Named(OutputPort, outputsBefore);
    }
    return open;
  }

  std::string InputPortName() const override { return InputName; }
  std::string OutputPortName() const override { return OutputName; }

  std::vector<std::string> HardwareInputs() override {
    return AlsaHardwareInputs();
  }

  bool ConnectInput(const std::string& input, MidiReceiver receiver) override {
    Input in = MakeInput();
    if (!in.Port) return false;
    const unsigned count = in.Port->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      if (!Matches(in.Port->getPortName(i), input)) continue;
      in.Receiver = std::make_unique<MidiReceiver>(std::move(receiver));
      in.Port->ignoreTypes(true, true, true);
      in.Port->setCallback(&Deliver, in.Receiver.get());
      in.Port->openPort(i, HardwarePort);
      if (in.Failed->load()) return false;
      Hardware.push_back(std::move(in));
      return true;
    }
    return false;
  }

  void Send(const uint8_t* data, size_t count) override {
    if (Out && !OutFailed.load()) Out->sendMessage(data, count);
  }

 private:
  // RtMidi's constructors report on std::cerr before an error callback can be set.
  Input MakeInput() {
    Input in;
    StderrMuted muted;
    try {
      in.Port = std::make_unique<RtMidiIn>(Api, Client);
      in.Port->setErrorCallback(&NoteError, in.Failed.get());
    } catch (const RtMidiError&) {
      in.Port.reset();
    }
    return in;
  }

  // RtMidi names an ALSA port "client name:port name client:port".
  static bool Matches(const std::string& rtMidiName, const std::string& input) {
    const std::string suffix = " " + input;
    return rtMidiName.size() > suffix.size() &&
           rtMidiName.compare(rtMidiName.size() - suffix.size(), suffix.size(), suffix) == 0;
  }

  // The name the MIDI system gave a port just opened: the one of that name that was not there
  // before (ALSA numbers its clients).
  std::string Named(const char* port, const std::vector<std::string>& before) const {
    std::string found;
    for (const auto& name : AlsaPortsNamed(port))
      if (std::find(before.begin(), before.end(), name) == before.end()) found = name;
    // ALSA's client:port address is what aconnect takes.
    return found.empty() ? Client + ":" + port : found;
  }

  std::string Client = "Tonaril probe";
  std::string InputName;
  std::string OutputName;
  Input Own;
  std::unique_ptr<RtMidiOut> Out;
  std::atomic<bool> OutFailed{false};
  std::vector<Input> Hardware;
};

}  // namespace

std::unique_ptr<MidiBackEnd> OpenAlsaMidi() {
  auto alsa = std::make_unique<RtMidiBackEnd>();
  if (alsa->Present()) return alsa;
  return nullptr;
}

}  // namespace host
