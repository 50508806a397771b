#pragma once
// The built-in synthesizer's route, from the card's MIDI OUT and the pianos' echo to the
// synthesizer: its switch (with the patches and volumes replayed when it is switched on), the
// synthesizer itself, and where it plays. That is worked out once, when the MIDI system has been
// opened: in the system's own cycle where the system carries sound (a JACK client's audio outputs)
// and no audio driver but the carrier's ("jack") was asked for; elsewhere on an audio driver of
// the engine's. The status line's texts and the line after "Bye" for the synthesizer come from
// these facts.
//
// The synthesizer is made once the MIDI system has been opened, on the thread that opened it (it
// renders in that system's cycle where it can), unless it starts switched off; then on the
// program's thread when it is first switched on. Until the opening is over the route plays
// nothing.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/sound/cycle_sound/cycle_sound.h"
#include "host/sound/route/synth_switch.h"
#include "host/sound/synth/soundfont_search.h"
#include "host/sound/synth/synth.h"
#include "pc/devices/midi_stream_parser.h"

namespace host {

struct RouteSetup {
  std::string SoundFont;  // tried before those of the folders; "": theirs alone
  std::vector<std::string> SoundFontFolders = SoundFontDirectories();
  bool WithAudio = true;          // false: no audio driver, only the carrier (a test's)
  std::string AudioDriver;        // "": the carrier where there is one, else the first that opens
  bool StartsOn = true;           // false: switched off, the synthesizer made only when switched on
  std::function<void()> Changed;  // the synthesizer's state changed (on any thread)
};

class SoundRoute {
 public:
  explicit SoundRoute(RouteSetup setup);
  SoundRoute(const SoundRoute&) = delete;
  SoundRoute& operator=(const SoundRoute&) = delete;

  // The MIDI system's opening is over: carrier carries sound in that system's cycle (nullptr: it
  // carries none, or none opened). Works out where the synthesizer plays, and makes it unless it
  // starts switched off. The opening's thread, once. The carrier stops carrying, or ends, before
  // the route does.
  void SystemOpened(SoundCarrier* carrier);

  // The rest on the program's thread.
  // A message of the card's MIDI OUT (its patch and volume kept), to the synthesizer while on.
  void CardSent(const pc::MidiMessage& message) { Switch.CardSent(message); }
  // A message the pianos' echo plays, to the synthesizer while on.
  void Play(const pc::MidiMessage& message) { Switch.Play(message); }
  bool On() const { return Switch.On(); }
  // Switched on for the first time after the opening, the synthesizer is made now.
  void SetOn(bool on);

  // In the MIDI system's cycle (false before the opening is over).
  bool Carried() const { return Opened() && Carrier != nullptr; }
  // The synthesizer; null until the opening is over and, started off, until first switched on.
  const Synth* Built() const { return Opened() ? BuiltIn.get() : nullptr; }

  // What follows "[x] synth: " ("loading" while the MIDI system it is made with opens, "" while
  // none is made); jackServerGone: the MIDI system is a JACK server, and it has gone.
  std::string AudioText(bool jackServerGone) const;
  // The synthesizer is made but cannot sound: no audio output (its JACK server gone among them),
  // no soundfont, no engine. A warning the status line keeps whole.
  bool CannotSound(bool jackServerGone) const;
  // Why the synthesizer did not sound, after the run ("" when it did, or was switched off).
  std::string FailureText() const;
  // The program's last patch with its channel ("" before it sent one).
  std::string ProgramText() const;

 private:
  bool Opened() const { return SystemWasOpened.load(std::memory_order_acquire); }
  std::unique_ptr<Synth> Make() const;

  const RouteSetup Setup;
  SynthSwitch Switch;
  // Set by the opening's thread before SystemWasOpened, the program thread's after it.
  SoundCarrier* Carrier = nullptr;  // the carrier that carries the synthesizer; nullptr: none
  std::unique_ptr<Synth> BuiltIn;
  std::atomic<bool> SystemWasOpened{false};
};

}  // namespace host
