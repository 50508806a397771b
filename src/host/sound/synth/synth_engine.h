#pragma once
// What the synthesizer asks of its engine. The engine is FluidSynth, in a module of its own (a
// shared object linked against it, opened by synth_module.h on the synthesizer's loading thread),
// so that a program that never makes a sound never maps FluidSynth and its libraries. One thread at
// a time calls an engine (the synthesizer's Busy flag sees to that). The binary opens the module
// only if it was built from the same headers as this one and those it includes: the build's tag of
// them (TONARIL_SYNTH_MODULE_TAG) is in the entry's head.
#include <memory>
#include <string>
#include <vector>

#include "host/base/modules/module_head.h"

namespace host {

// Sound for an audio output of the engine's own: fills stereo frames.
using AudioCallback = void (*)(void* user, float* left, float* right, int frames);

struct EngineSetup {
  double SampleRate = 0;  // 0: the engine's default
};

class SynthEngine {
 public:
  // Channels 0..15 play; each has two more that only hold presets (HoldPreset).
  static constexpr int Channels = 16;

  virtual ~SynthEngine() = default;
  // The soundfont's presets, their samples left on disk until a preset is selected. False when it
  // does not load.
  virtual bool LoadSoundFont(const std::string& path) = 0;
  virtual double SampleRate() const = 0;
  virtual void SetSampleRate(double rate) = 0;
  virtual float Gain() const = 0;
  virtual void SetGain(float gain) = 0;  // 0 to 10
  virtual int BlockFrames() const = 0;   // what it renders at a time; a message waits for the next
  virtual int ActiveVoices() const = 0;

  virtual void NoteOn(int channel, int key, int velocity) = 0;
  virtual void NoteOff(int channel, int key) = 0;
  virtual void ControlChange(int channel, int control, int value) = 0;
  virtual void ProgramChange(int channel, int program) = 0;
  virtual void PitchBend(int channel, int value) = 0;
  virtual void AllSoundsOff(int channel) = 0;
  virtual void SystemReset() = 0;
  // The bank a program change on the channel selects from now (the drum kits' on channel 10).
  virtual int Bank(int channel) const = 0;
  // Keeps the samples of the preset a program change on the channel to the program would select
  // (bank as given, with the fallbacks a program change takes) in memory in the channel's hold slot
  // (0 or 1), reading them from the soundfont when they are not; what the slot held before is
  // let go. A program change to a held preset reads no file and lets go of nothing still held.
  virtual void HoldPreset(int channel, int slot, int bank, int program) = 0;
  // Holds, in the slot, the preset the channel plays now.
  virtual void HoldCurrentPreset(int channel, int slot) = 0;
  // The channel plays nothing until its next program change, and its hold slots hold nothing.
  virtual void ClearPreset(int channel) = 0;

  virtual void Render(float* left, float* right, int frames) = 0;
  // An audio output on the engine's driver of that name calling back for the sound; false when it
  // does not open. At most one at a time.
  virtual bool OpenAudio(const std::string& driver, AudioCallback callback, void* user) = 0;
  virtual void CloseAudio() = 0;  // its thread has stopped once this returns
};

// What the module gives: TonarilSynthModule(), looked up by that name, whose head has this table.
// The head's SendMessagesTo: where the engine's warnings and errors go (its other messages go
// nowhere).
struct SynthModule {
  // Every audio driver this engine was built with.
  std::vector<std::string> (*AudioDriversBuilt)();
  std::unique_ptr<SynthEngine> (*MakeEngine)(const EngineSetup& setup);  // null when it fails
};

}  // namespace host

extern "C" const host::ModuleHead* TonarilSynthModule();
