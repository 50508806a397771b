#pragma once
// The built-in General MIDI synthesizer: an engine (FluidSynth, in a module of its own) with a
// soundfont from Debian's packages (or the user's), playing on the first audio output that opens.
// The engine's module opens, the soundfont loads and the audio output opens on a thread of the
// synthesizer's own, so that start-up never waits for them; until then the program changes and
// volumes sent are remembered and applied once the soundfont is in, and a note waits for the
// loading (3 s at most: it sounds a little late rather than not at all). With no engine, no
// soundfont or no audio output the synthesizer stays silent, and says why.
//
// On JACK it renders inside Tonaril's own client (a CycleSound its carrier renders): what it is
// given to play is stamped with JACK's frame clock and reaches the engine at the same offset one
// cycle later, and while no voice sounds (and the effects' tail has died away) a cycle costs the
// zeros it writes. When that server goes away it plays on another audio output while one opens.
// Whichever thread renders is the only one that touches the engine: the program's thread hands
// messages over through a lock-free ring.
//
// Only the samples of the presets in use are in memory. A program change brings its preset's
// samples in on the thread that sends it, before it is handed over (the renderer meanwhile renders
// silence), so that the note after it sounds on time and the real-time thread reads no file; a
// channel's first note without a program change before it brings in the channel's first preset.
// The preset a program change replaces goes on that thread too, once the synthesizer is silent.
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/sound/cycle_sound/cycle_sound.h"
#include "host/sound/synth/gain_calibration.h"
#include "host/sound/synth/soundfont_search.h"
#include "host/sound/synth/synth_engine.h"
#include "host/sound/synth/synth_module.h"
#include "pc/devices/midi_stream_parser.h"
#include "pc/message_ring.h"

namespace host {

enum class AudioState : uint8_t { Loading, Playing, Silent };
// Why the synthesizer is silent, or what went wrong on the way to playing.
enum class SynthTrouble : uint8_t { None, NoEngine, NoSoundFont, SoundFontFailed, NoAudio };

struct SynthSetup {
  std::vector<std::string> SoundFonts;  // tried in order until one loads
  bool WithAudio = true;                // false: no audio driver; the output is taken with Render
  std::string AudioDriver;              // "": the first of AudioDriverOrder() that opens
  std::function<void()> Changed;        // State() changed (on the loading or the carrier's thread)
  // Rendered in the carrier's cycle while it runs, at its sample rate; while it does not, on an
  // audio driver (when WithAudio). It must stop carrying the synthesizer, or end, before it.
  SoundCarrier* Carrier = nullptr;
};

class Synth : public CycleSound {
 public:
  static constexpr size_t EventRingBytes = 16 * 1024;
  // After the last voice ends, the effects (reverb, chorus) ring on: rendering goes on this long.
  static constexpr double TailSeconds = 1.5;

  explicit Synth(SynthSetup setup);
  ~Synth() override;
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // A whole MIDI message (status first). The program's thread only (one thread); a note-on waits,
  // within a bound, for a soundfont still loading.
  void Play(const pc::MidiMessage& message);
  void AllNotesOff();

  AudioState State() const { return Audio.load(); }
  SynthTrouble Trouble() const { return Problem.load(); }
  std::string DriverName() const;  // the audio driver playing ("jack" in the carrier), "" when none
  std::string FailedSoundFont() const;  // the first soundfont tried that did not load, "" when none
  std::string SoundFont() const;        // the soundfont in use, "" when none
  double Gain() const;                  // the engine's gain, as set for the soundfont
  // The audio drivers it tries, in their order, while no carrier carries it (none without audio).
  std::vector<std::string> DriverOrder() const;
  // Waits for the loading thread; true when the soundfont is in.
  bool WaitUntilLoaded();
  // Renders stereo frames; only for a synthesizer built without audio.
  void Render(float* left, float* right, int frames);
  // The frames the engine has rendered so far (not those of silence, which cost nothing).
  uint64_t RenderedFrames() const { return Rendered.load(std::memory_order_relaxed); }
  // Messages dropped because the ring to the rendering thread was full.
  uint64_t DroppedMessages() const { return Events.DroppedMessages(); }

  // CycleSound
  void RenderCycle(float* left, float* right, uint32_t frames, uint32_t start) override;
  void CarrierRuns(bool running) override;

 private:
  void Load();
  bool MakeEngine();
  bool LoadSoundFont();
  void HoldPresetsInUse();
  void PlaceOutput();
  void SetPlaying(std::string name);
  // The program's thread: takes the engine from the renderer (which renders silence meanwhile) for
  // what reads or lets go of samples.
  void TakeEngine();
  void GiveEngine();
  void HoldForProgramChange(int channel, int program);
  bool Silent() const;
  bool LetGoOfFormerPresets();
  void ResetHoldingPresets();
  static void AudioOut(void* self, float* left, float* right, int frames);
  void RenderNow(float* left, float* right, int frames);
  void RenderSpan(float* left, float* right, uint32_t frames);
  void AlignBlock();
  void TakeEvent();
  void Dispatch(const uint8_t* message, size_t count);

  SynthSetup Setup;
  std::unique_ptr<SynthEngine> Engine;  // made by the loading thread
  std::string Driven;  // under Lock, as the next two
  std::string Failed;
  std::string Used;
  std::atomic<float> GainSet{0};
  std::atomic<AudioState> Audio{AudioState::Loading};
  std::atomic<SynthTrouble> Problem{SynthTrouble::None};
  mutable std::mutex Lock;
  bool Ready = false;    // the soundfont is in; under Lock
  bool Loaded = false;   // set once by the loading thread
  bool LoadOver = false;  // the loading thread is done, the soundfont in or not; under Lock
  std::condition_variable LoadEnded;
  std::array<int, 16> PendingProgram{};  // -1: none
  std::array<int, 16> PendingVolume{};
  // The program's thread's, once the soundfont is in: which of its two hold slots holds each
  // channel's current preset (the other takes the next), and the bank its last bank select chose.
  std::array<int, 16> CurrentSlot{};
  std::array<int, 16> SelectedBank{};  // -1: none since start
  std::array<bool, 16> Selected{};     // it has a preset (after a program change, or a note)
  std::array<bool, 16> FormerHeld{};   // the other slot still holds the preset played before
  uint32_t CarrierRate = 0;  // the carrier's when the synthesizer was made (0: none)
  std::thread Loader;

  // Where the sound goes: changed by the loading thread and the carrier's, under OutputLock.
  std::mutex OutputLock;
  bool DriverOpen = false;
  double EngineRate = 44100;

  // Between the program's thread and whichever thread renders.
  pc::MessageRing Events{EventRingBytes};
  std::atomic<bool> RenderReady{false};  // the soundfont is in: the engine may render
  std::atomic<bool> CarrierUp{false};    // the carrier renders; an audio driver's thread does not
  std::atomic<bool> Busy{false};         // a thread is rendering: no other touches the engine
  std::atomic<uint64_t> Rendered{0};     // every frame given to the engine to render
  std::array<float, 2 * 256> Scratch{};  // the renderer's: what AlignBlock throws away
  // The renderer's: frames rendered since the last voice ended (at start: long since).
  uint64_t QuietFrames = UINT64_MAX / 2;
  // Silent with no voice since the last message, so the engine is not asked until the next one
  // (only a message can start a voice). Written by the renderer; read by the cycle before it takes
  // Busy, which an asleep synthesizer with no message waiting does not need.
  std::atomic<bool> Asleep{false};
};

}  // namespace host
