#pragma once
// Everything musical the host adds to the emulated PC, built and wired in one place: the OS's MIDI
// system on the card's MIDI IN and OUT, the built-in synthesizer on MIDI OUT, the on-screen piano
// with its status line (a Panel for the terminal to show below the PC's screen) and the keyboard
// piano. What the two pianos play goes into the card's MIDI IN and sounds on the built-in
// synthesizer too.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/console/console.h"
#include "host/sound/sound.h"
#include "pc/machine.h"

namespace host {

// What the command line chose for the sound.
struct SoundOptions {
  MidiChoice Midi = MidiChoice::Auto;
  InputChoice Inputs;
  std::string SoundFont;  // tried before Debian's; "": Debian's alone
  bool NoSynth = false;   // the synthesizer starts switched off and is loaded only when switched on
  std::string AudioDriver;  // "": the first that opens
};

class SoundWiring {
 public:
  // wake ends the program thread's wait (the real clock's Wake); any thread may call it. Build it
  // after the machine and destroy it before.
  SoundWiring(pc::Machine& machine, std::function<void()> wake, SoundOptions options = {});
  ~SoundWiring();
  SoundWiring(const SoundWiring&) = delete;
  SoundWiring& operator=(const SoundWiring&) = delete;

  Panel& PianoPanel() { return *Keys; }
  KeyboardPiano& TypedPiano() { return *Typed; }
  PianoStatus Status() const;
  // After the run, one line for each part that did not work ("no sound: ...", "no MIDI: ..."),
  // each with its next step; none for a part the user switched off, nor for a MIDI system that
  // --midi did not name when the pianos played. Program thread.
  std::vector<std::string> Failures() const;
  // The other parts' notices for the status line (an empty text for none), asked whenever it is
  // drawn, and when they change by themselves (none when they do not). Set them before the
  // program runs.
  void SetNotice(std::function<std::vector<StatusNotice>()> notice,
                 std::function<std::optional<uint64_t>()> changesAt = {}) {
    Notice = std::move(notice);
    NoticeChangesAt = std::move(changesAt);
  }

  // The program's first screen is up: the MIDI system's opening, and the synthesizer's loading
  // with it, wait for that (a second at most), so that they take neither the cores nor the dynamic
  // loader from the start-up. Program thread; any of its waits may call it again.
  void ScreenShown();

  // Whether what hardware MIDI inputs play sounds on the built-in synthesizer too, as the pianos'
  // notes always do. Off at start: a keyboard usually has its own sound. Program thread.
  void SetEchoHardwareInput(bool on) { Echo->SetEchoAllInputs(on); }

 private:
  SoundOptions Options;
  std::function<void()> Wake;
  std::atomic<bool> FirstScreen{false};
  std::mutex FirstScreenLock;
  std::condition_variable FirstScreenShown;
  pc::Machine& Pc;
  std::unique_ptr<SoundRoute> Route;  // the synthesizer, told the MIDI system's carrier
  std::unique_ptr<MidiHost> Midi;
  std::shared_ptr<NoteEcho> Echo;  // the machine's MIDI OUT listener holds it weakly
  std::unique_ptr<Piano> Keys;
  std::unique_ptr<KeyboardPiano> Typed;
  std::function<std::vector<StatusNotice>()> Notice;
  std::function<std::optional<uint64_t>()> NoticeChangesAt;
  bool PianosPlayed = false;  // a note played on a piano (the answers came from there)
};

}  // namespace host
