// The synthesizer's engine on FluidSynth: the module the synthesizer opens (TonarilSynthModule),
// and the only code of the program that FluidSynth's headers and libraries reach.
//
// Soundfonts load with their samples left on disk (FluidSynth's dynamic sample loading): a preset's
// samples are read when a channel selects it and let go when no channel holds it any more (when a
// voice still plays one, as that voice ends, on whichever thread calls FluidSynth next). Reading
// and letting go take time and the allocator, which the real-time thread that renders cannot
// afford, so each playing channel has two more channels that only hold presets: before a program
// change reaches the renderer, the preset it selects is held in one slot while the other still
// holds the one it replaces, until no voice may play that one any more. No other channel holds a
// preset.
#include <dlfcn.h>
#include <fluidsynth.h>

#include <atomic>

#include "host/sound/synth/synth_engine.h"

namespace host {
namespace {

// Debian's FluidSynth renders through OpenMP, whose default team has a thread per core: every
// render would wake them all, and the real-time thread would wait for them at the region's end.
// Each thread that renders asks for a team of one instead, once, on its first render (the call is
// looked up in the OpenMP library FluidSynth brought in, and is absent from a FluidSynth built
// without it).
using SetOpenMpThreads = void (*)(int);
std::atomic<SetOpenMpThreads> OpenMpThreads{nullptr};
thread_local bool RendersAlone = false;

void FindOpenMp() {
  static const SetOpenMpThreads found = [] {
    void* library = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
    return library ? reinterpret_cast<SetOpenMpThreads>(dlsym(library, "omp_set_num_threads"))
                   : nullptr;
  }();
  OpenMpThreads.store(found);
}

void RenderAlone() {
  if (RendersAlone) return;
  RendersAlone = true;
  if (const SetOpenMpThreads set = OpenMpThreads.load()) set(1);
}

constexpr int DrumBank = 128;
constexpr int DrumChannel = 9;  // channel 10, as users count
constexpr int FirstHoldChannel = SynthEngine::Channels;
// The playing channels and two hold slots each, and no more: a channel of FluidSynth's own would
// hold the preset every reset selects (the piano, 7 MB of FluidR3's samples) for good. FluidSynth
// counts channels in sixteens.
constexpr int EngineChannels = 3 * SynthEngine::Channels;
static_assert(EngineChannels % 16 == 0);

int HoldChannel(int channel, int slot) { return FirstHoldChannel + 2 * channel + (slot & 1); }

void (*KeepMessage)(const char* source, const char* text) = nullptr;

void KeepFluidMessage(int, const char* text, void*) {
  if (KeepMessage) KeepMessage("FluidSynth", text);
}

void DropFluidMessage(int, const char*, void*) {}

void SendMessagesTo(void (*keep)(const char* source, const char* text)) {
  KeepMessage = keep;
  // Its information and debugging lines are no trouble.
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
    fluid_set_log_function(level, level <= FLUID_WARN ? &KeepFluidMessage : &DropFluidMessage,
                           nullptr);
}

void CollectOption(void* data, const char* /*name*/, const char* option) {
  static_cast<std::vector<std::string>*>(data)->push_back(option);
}

std::vector<std::string> AudioDriversBuilt() {
  std::vector<std::string> built;
  if (fluid_settings_t* settings = new_fluid_settings()) {
    fluid_settings_foreach_option(settings, "audio.driver", &built, &CollectOption);
    delete_fluid_settings(settings);
  }
  return built;
}

class FluidEngine : public SynthEngine {
 public:
  FluidEngine(fluid_settings_t* settings, fluid_synth_t* synth)
      : Settings(settings), Synth(synth) {}
  ~FluidEngine() override {
    CloseAudio();
    delete_fluid_synth(Synth);
    delete_fluid_settings(Settings);
  }

  bool LoadSoundFont(const std::string& path) override {
    RenderAlone();  // loading renders nothing, but setting the gain afterwards does
    Font = fluid_synth_sfload(Synth, path.c_str(), 1);
    return Font != FLUID_FAILED;
  }
  double SampleRate() const override {
    double rate = 44100;
    fluid_settings_getnum(Settings, "synth.sample-rate", &rate);
    return rate;
  }
  void SetSampleRate(double rate) override {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(Synth, static_cast<float>(rate));
#pragma GCC diagnostic pop
    fluid_settings_setnum(Settings, "synth.sample-rate", rate);
  }
  float Gain() const override { return fluid_synth_get_gain(Synth); }
  void SetGain(float gain) override { fluid_synth_set_gain(Synth, gain); }
  int BlockFrames() const override { return fluid_synth_get_internal_bufsize(Synth); }
  int ActiveVoices() const override { return fluid_synth_get_active_voice_count(Synth); }

  void NoteOn(int channel, int key, int velocity) override {
    fluid_synth_noteon(Synth, channel, key, velocity);
  }
  void NoteOff(int channel, int key) override { fluid_synth_noteoff(Synth, channel, key); }
  void ControlChange(int channel, int control, int value) override {
    fluid_synth_cc(Synth, channel, control, value);
  }
  void ProgramChange(int channel, int program) override {
    fluid_synth_program_change(Synth, channel, program);
  }
  void PitchBend(int channel, int value) override { fluid_synth_pitch_bend(Synth, channel, value); }
  void AllSoundsOff(int channel) override { fluid_synth_all_sounds_off(Synth, channel); }
  void SystemReset() override { fluid_synth_system_reset(Synth); }

  int Bank(int channel) const override {
    int font = 0, bank = 0, program = 0;
    if (fluid_synth_get_program(Synth, channel, &font, &bank, &program) != FLUID_OK)
      return channel == DrumChannel ? DrumBank : 0;
    return bank;
  }
  void HoldPreset(int channel, int slot, int bank, int program) override {
    const int hold = HoldChannel(channel, slot);
    // The fallbacks of a program change: a drum kit to the standard kit, an instrument to bank 0.
    if (Font == FLUID_FAILED) return;
    if (fluid_synth_program_select(Synth, hold, Font, bank, program) == FLUID_OK) return;
    if (bank == DrumBank ? fluid_synth_program_select(Synth, hold, Font, DrumBank, 0) == FLUID_OK
                         : fluid_synth_program_select(Synth, hold, Font, 0, program) == FLUID_OK)
      return;
    fluid_synth_unset_program(Synth, hold);
  }
  void HoldCurrentPreset(int channel, int slot) override {
    fluid_preset_t* preset = fluid_synth_get_channel_preset(Synth, channel);
    if (Font == FLUID_FAILED || !preset) return;
    fluid_synth_program_select(Synth, HoldChannel(channel, slot), Font,
                               fluid_preset_get_banknum(preset), fluid_preset_get_num(preset));
  }

  void ClearPreset(int channel) override {
    for (const int each : {channel, HoldChannel(channel, 0), HoldChannel(channel, 1)})
      fluid_synth_unset_program(Synth, each);
  }

  void Render(float* left, float* right, int frames) override {
    RenderAlone();
    fluid_synth_write_float(Synth, frames, left, 0, 1, right, 0, 1);
  }

  bool OpenAudio(const std::string& driver, AudioCallback callback, void* user) override {
    CloseAudio();
    Callback = callback;
    User = user;
    fluid_settings_setstr(Settings, "audio.driver", driver.c_str());
    Driver = new_fluid_audio_driver2(Settings, &FluidEngine::DriverCallback, this);
    return Driver != nullptr;
  }
  void CloseAudio() override {
    if (Driver) delete_fluid_audio_driver(Driver);
    Driver = nullptr;
  }

 private:
  static int DriverCallback(void* self, int frames, int, float*[], int outputs, float* out[]) {
    auto* engine = static_cast<FluidEngine*>(self);
    if (outputs >= 2) engine->Callback(engine->User, out[0], out[1], frames);
    return FLUID_OK;
  }

  fluid_settings_t* Settings;
  fluid_synth_t* Synth;
  int Font = FLUID_FAILED;
  fluid_audio_driver_t* Driver = nullptr;
  AudioCallback Callback = nullptr;
  void* User = nullptr;
};

std::unique_ptr<SynthEngine> MakeEngine(const EngineSetup& setup) {
  FindOpenMp();
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) return nullptr;
  // One thread at a time renders and dispatches (see synth.h): FluidSynth's own lock is not
  // needed, and a real-time thread must not take it.
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_settings_setint(settings, "synth.midi-channels", EngineChannels);
  // Two notes and their echo, with a few layers each, and a keyboard's chord: far fewer voices
  // than FluidSynth's 256 (each voice's buffers are memory kept for good).
  fluid_settings_setint(settings, "synth.polyphony", 64);
  if (setup.SampleRate > 0) fluid_settings_setnum(settings, "synth.sample-rate", setup.SampleRate);
  // FluidSynth's JACK driver (used when the MIDI system is not JACK) joins a running server only,
  // under the program's name, and plays to the system's outputs.
  fluid_settings_setstr(settings, "audio.jack.id", "Tonaril synth");
  fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (!synth) {
    delete_fluid_settings(settings);
    return nullptr;
  }
  return std::make_unique<FluidEngine>(settings, synth);
}

const SynthModule Module{&AudioDriversBuilt, &MakeEngine};
const ModuleHead Head{TONARIL_SYNTH_MODULE_TAG, &SendMessagesTo, &Module};

}  // namespace
}  // namespace host

extern "C" const host::ModuleHead* TonarilSynthModule() { return &host::Head; }
