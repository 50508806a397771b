#pragma once
// A real machine: the emulated PC wired to this computer's terminal and clock. The program runs on
// the calling thread; whenever it waits, the host draws the cells that changed, once, then sleeps
// until the wait's deadline (a delay's end, or for a program with nothing to do the bound the
// machine sets), terminal input, or a Wake from another thread (MIDI arrival, a signal), and hands
// the PC what came in.
//
// Wiring of further host parts goes between Start and Run: they may use Machine() and Wake(),
// SetPanel gives the terminal the panel to show below the PC screen, and SetKeyboardPiano the piano
// that F12 switches the keyboard to, and SetCadenceKey what F11 and Ctrl-K do when the host takes
// them. Destroy them after Run.
//
// Keys and clicks reach the PC only while its screen is on the terminal: while the request to
// enlarge hides it they are dropped, so that nothing acts unseen (Ctrl-C still ends the program).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/console/console.h"
#include "host/hook_list.h"
#include "host/real_clock.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace host {

class RealHost final : public pc::Host {
 public:
  // The exit code when the program ends with a run-time error (an exception no one caught).
  static constexpr int RunTimeErrorCode = 1;

  // name: the program's, as its messages on stderr begin.
  explicit RealHost(std::string name) : Name(std::move(name)) {}
  ~RealHost() override;
  RealHost(const RealHost&) = delete;
  RealHost& operator=(const RealHost&) = delete;

  // Takes over the terminal and builds the PC (a monochrome one when the terminal has no colours).
  // False, with the reason on stderr, when there is no terminal to run in.
  bool Start();
  pc::Machine& Machine() { return *Pc; }
  // Ends the program thread's current wait early. Any thread, and signal handlers.
  void Wake() { RealTime.Wake(); }
  // Each replaces the one before; nullptr for none.
  void SetPanel(Panel* panel);
  void SetKeyboardPiano(KeyboardPiano* piano);
  // F11 and Ctrl-K taken from the PC, for pressed, called on the program's thread; without it
  // (nullptr) F11 is dropped and Ctrl-K reaches the PC.
  void SetCadenceKey(std::function<void()> pressed) { CadenceKey = std::move(pressed); }

  // Runs the program until it ends, puts the terminal back and prints the last screen's text on
  // the normal screen. Gives the program's exit code.
  int Run(const std::function<void()>& entry);
  // Called by Run once the terminal is back, before it prints anything.
  void OnRestored(std::function<void()> restored) { Restored = std::move(restored); }
  // Adds a listener, called on the program's thread at each of its waits, once the screen shows
  // what the program wrote before it; the listeners in the order they were added, each while its
  // handle lives.
  [[nodiscard]] Listeners::Handle AddScreenShownListener(std::function<void()> shown) {
    return ScreenShown.Add(std::move(shown));
  }

  // pc::Host
  uint64_t NowMicros() override { return RealTime.NowMicros(); }
  void Wait(uint64_t deadlineMicros, pc::WaitKind kind) override;
  uint32_t StartTimeOfDay() override { return StartTod; }
  void SpeakerTone(uint32_t hz) override;

 private:
  void TakeSignals();
  void SuspendNow();
  // Tells the mouse router and the panel where the terminal puts the PC's rows and the panel.
  void PlacePanel(const ScreenLayout& layout);
  void ReadInput(uint64_t nowMicros);
  void Deliver(uint64_t nowMicros);
  static uint32_t LocalTimeOfDay();

  const std::string Name;
  host::RealClock RealTime;
  Terminal Screen;
  std::unique_ptr<pc::Machine> Pc;
  std::optional<KeyDecoder> Decoder;  // made at the first wait, once the first screen is out
  uint64_t EscTimeoutMicros = KeyDecoder::DefaultEscTimeoutMicros;  // ESCDELAY's
  std::optional<MouseRouter> Router;
  Panel* HostPanel = nullptr;
  KeyboardPiano* TypedPiano = nullptr;
  std::function<void()> CadenceKey;
  bool MouseSeen = false;  // a mouse report came: the terminal reports the mouse
  ScreenLayout Placed;     // the layout the router and the panel were last told
  std::function<void()> Restored;
  Listeners ScreenShown;
  // The host's own deadlines that end a sleep early, each added where its part is wired.
  DeadlineSources Deadlines;
  DeadlineSources::Handle RouterDue, DecoderDue, PanelDue, PianoDue;
  std::vector<TerminalEvent> Events;
  uint32_t StartTod = 0;
  bool WatchInput = true;
};

}  // namespace host
