#include "host/synth/synth.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "host/cycle_sound/cycle_clock.h"
#include "host/library_messages/quiet_libraries.h"
#include "pc/midi_bytes.h"

namespace host {
namespace {

// Debian's FluidSynth renders through OpenMP, whose default team has a thread per core: every render
// would wake them all, and the real-time thread would wait for them at the region's end. Each thread
// that renders asks for a team of one instead, once, on its first render (the call is looked up
// beforehand, and is absent from a FluidSynth built without OpenMP).
using SetOpenMpThreads = void (*)(int);
std::atomic<SetOpenMpThreads> OpenMpThreads{nullptr};
thread_local bool RendersAlone = false;

void FindOpenMp() {
  static const auto found = reinterpret_cast<SetOpenMpThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
  OpenMpThreads.store(found);
}

void RenderAlone() {
  if (RendersAlone) return;
  RendersAlone = true;
  if (const SetOpenMpThreads set = OpenMpThreads.load()) set(1);
}

void CollectOption(void* data, const char* /*name*/, const char* option) {
  static_cast<std::vector<std::string>*>(data)->push_back(option);
}

// The notes the gain is measured on: C in each of the middle four octaves, and the top of them.
constexpr int CalibrationNotes[] = {36, 48, 60, 72, 83};
constexpr int CalibrationVelocity = 80;
constexpr double CalibrationSeconds = 0.3;  // a piano's peak comes in its first tens of ms

// Plays each calibration note alone on channel 0 (piano, full volume), measures the loudest peak
// and sets the gain that puts it at QuestionPeakDbfs. Leaves the synthesizer as it was reset.
void SetGainForQuestionNotes(fluid_synth_t* engine, fluid_settings_t* settings) {
  double rate = 44100;
  fluid_settings_getnum(settings, "synth.sample-rate", &rate);
  const int frames = static_cast<int>(rate * CalibrationSeconds);
  std::vector<float> left(frames), right(frames);
  const float before = fluid_synth_get_gain(engine);
  float peak = 0;
  fluid_synth_program_change(engine, 0, 0);
  fluid_synth_cc(engine, 0, midi::ChannelVolume, 127);
  for (const int note : CalibrationNotes) {
    fluid_synth_noteon(engine, 0, note, CalibrationVelocity);
    fluid_synth_write_float(engine, frames, left.data(), 0, 1, right.data(), 0, 1);
    fluid_synth_all_sounds_off(engine, 0);
    for (int i = 0; i < frames; ++i)
      peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  }
  fluid_synth_system_reset(engine);
  // What the reverb and chorus still hold dies away here, not in the user's first note.
  for (int i = 0; i < 4; ++i)
    fluid_synth_write_float(engine, frames, left.data(), 0, 1, right.data(), 0, 1);
  if (peak <= 0) return;  // a soundfont without a piano: leave FluidSynth's own gain
  const double target = std::pow(10.0, QuestionPeakDbfs / 20.0);
  // FluidSynth takes gains from 0 to 10.
  fluid_synth_set_gain(engine, static_cast<float>(std::clamp(before * target / peak, 0.01, 10.0)));
}

}  // namespace

std::vector<std::string> SoundFontDirectories() {
  return {"/usr/share/sounds/sf2", "/usr/share/soundfonts"};
}

std::vector<std::string> SoundFontCandidates(const std::string& userFile,
                                             const std::vector<std::string>& directories) {
  std::vector<std::string> found;
  std::vector<std::filesystem::path> reached;        // canonical paths of what is in found
  if (!userFile.empty()) found.push_back(userFile);  // tried even when missing, to be named
  for (const char* name : {"default-GM.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2"}) {
    for (const auto& directory : directories) {
      std::error_code error;
      const auto path = std::filesystem::path(directory) / name;
      if (!std::filesystem::is_regular_file(path, error)) continue;  // a dangling link is none
      const auto real = std::filesystem::canonical(path, error);
      if (std::find(reached.begin(), reached.end(), real) != reached.end()) continue;
      std::error_code userError;
      if (!userFile.empty() && std::filesystem::equivalent(userFile, path, userError)) continue;
      reached.push_back(real);
      found.push_back(path.string());
    }
  }
  return found;
}

std::string FindSoundFont(const std::vector<std::string>& directories) {
  const auto candidates = SoundFontCandidates("", directories);
  return candidates.empty() ? "" : candidates.front();
}

std::vector<std::string> AudioDriversBuilt() {
  std::vector<std::string> built;
  if (fluid_settings_t* settings = new_fluid_settings()) {
    fluid_settings_foreach_option(settings, "audio.driver", &built, &CollectOption);
    delete_fluid_settings(settings);
  }
  return built;
}

std::vector<std::string> AudioDriverOrder() {
  const std::vector<std::string> built = AudioDriversBuilt();
  std::vector<std::string> order;
  for (const char* wanted : {"pipewire", "pulseaudio", "alsa", "jack"}) {
    for (const auto& name : built)
      if (name == wanted) order.push_back(name);
  }
  return order;
}

Synth::Synth(SynthSetup setup) : Setup(std::move(setup)) {
  FindOpenMp();
  PendingProgram.fill(-1);
  PendingVolume.fill(-1);
  Loader = std::thread([this] { Load(); });
  if (Setup.Carrier) Setup.Carrier->Carry(this);
}

Synth::~Synth() {
  if (Loader.joinable()) Loader.join();
  {
    std::lock_guard guard(OutputLock);
    if (Driver) delete_fluid_audio_driver(Driver);  // its thread has stopped once this returns
    Driver = nullptr;
  }
  if (Engine) delete_fluid_synth(Engine);
  if (Settings) delete_fluid_settings(Settings);
}

void Synth::Load() {
  RenderAlone();  // loading, and setting the gain, render through OpenMP as well
  Settings = new_fluid_settings();
  if (Settings) {
    // One thread at a time renders and dispatches (see the header): FluidSynth's own lock is not
    // needed, and a real-time thread must not take it.
    fluid_settings_setint(Settings, "synth.threadsafe-api", 0);
    if (Setup.Carrier && Setup.Carrier->SampleRate() > 0)
      fluid_settings_setnum(Settings, "synth.sample-rate", Setup.Carrier->SampleRate());
    // FluidSynth's JACK driver (used when the MIDI system is not JACK) joins a running server only,
    // under the program's name, and plays to the system's outputs.
    fluid_settings_setstr(Settings, "audio.jack.id", "Tonaril synth");
    fluid_settings_setint(Settings, "audio.jack.autoconnect", 1);
    Engine = new_fluid_synth(Settings);
    if (Engine) fluid_settings_getnum(Settings, "synth.sample-rate", &EngineRate);
  }
  const bool fontIn = LoadSoundFont();
  {
    std::lock_guard guard(Lock);
    Loaded = fontIn;
    if (fontIn) {
      for (int channel = 0; channel < 16; ++channel) {
        if (PendingProgram[channel] >= 0)
          fluid_synth_program_change(Engine, channel, PendingProgram[channel]);
        if (PendingVolume[channel] >= 0)
          fluid_synth_cc(Engine, channel, midi::ChannelVolume, PendingVolume[channel]);
      }
      Ready = true;
      // From here on only the rendering thread touches the engine.
      RenderReady.store(true, std::memory_order_release);
    }
  }
  if (fontIn && (Setup.WithAudio || Setup.Carrier)) PlaceOutput();
  if (Audio.load() != AudioState::Playing) Audio.store(AudioState::Silent);
  if (Setup.Changed) Setup.Changed();
}

bool Synth::LoadSoundFont() {
  if (Setup.SoundFonts.empty()) {
    Problem.store(SynthTrouble::NoSoundFont);
    return false;
  }
  for (const auto& path : Setup.SoundFonts) {
    if (Engine && fluid_synth_sfload(Engine, path.c_str(), 1) != FLUID_FAILED) {
      SetGainForQuestionNotes(Engine, Settings);
      std::lock_guard guard(Lock);
      Used = path;
      return true;
    }
    std::lock_guard guard(Lock);
    if (Failed.empty()) Failed = path;
    Problem.store(SynthTrouble::SoundFontFailed);
  }
  return false;
}

void Synth::SetPlaying(std::string name) {
  {
    std::lock_guard guard(Lock);
    Driven = std::move(name);
  }
  // A soundfont that failed before the one in use is still worth telling; no audio is over.
  SynthTrouble none = SynthTrouble::NoAudio;
  Problem.compare_exchange_strong(none, SynthTrouble::None);
  Audio.store(AudioState::Playing);
}

// In the carrier while it runs; otherwise on the first of FluidSynth's audio drivers that opens
// (JACK's not among them for a carried synthesizer: its server is the one that went away).
void Synth::PlaceOutput() {
  std::lock_guard guard(OutputLock);
  {
    std::lock_guard loaded(Lock);
    if (!Loaded) return;
  }
  if (Setup.Carrier && CarrierUp.load()) {
    if (Driver) delete_fluid_audio_driver(Driver);
    Driver = nullptr;
    SetPlaying("jack");
    return;
  }
  if (Driver) return;
  if (Setup.WithAudio) {
    const std::vector<std::string> order =
        Setup.AudioDriver.empty() ? AudioDriverOrder() : std::vector<std::string>{Setup.AudioDriver};
    // Drivers that fail before another opens are no news; when none opens, every failure is kept.
    HeldLibraryMessages held;
    for (const auto& name : order) {
      if (Setup.Carrier && name == "jack") continue;
      fluid_settings_setstr(Settings, "audio.driver", name.c_str());
      Driver = new_fluid_audio_driver2(Settings, &Synth::DriverCallback, this);
      if (!Driver) continue;
      held.Drop();
      SetPlaying(name);
      return;
    }
  }
  {
    std::lock_guard names(Lock);
    Driven.clear();
  }
  Problem.store(SynthTrouble::NoAudio);
  Audio.store(AudioState::Silent);
}

void Synth::CarrierRuns(bool running) {
  if (running && Setup.Carrier) {
    // A server that came back at another rate: the engine follows while no thread renders (the
    // carrier's cycle does not yet, and an audio driver's waits its turn).
    const double rate = Setup.Carrier->SampleRate();
    std::lock_guard guard(OutputLock);
    if (rate > 0 && rate != EngineRate && RenderReady.load()) {
      while (Busy.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      fluid_synth_set_sample_rate(Engine, static_cast<float>(rate));
#pragma GCC diagnostic pop
      fluid_settings_setnum(Settings, "synth.sample-rate", rate);
      EngineRate = rate;
      Busy.store(false, std::memory_order_release);
    }
  }
  CarrierUp.store(running);
  PlaceOutput();
  if (Setup.Changed) Setup.Changed();
}

std::string Synth::DriverName() const {
  std::lock_guard guard(Lock);
  return Driven;
}

std::string Synth::FailedSoundFont() const {
  std::lock_guard guard(Lock);
  return Failed;
}

std::string Synth::SoundFont() const {
  std::lock_guard guard(Lock);
  return Used;
}

double Synth::Gain() const {
  std::lock_guard guard(Lock);
  return Ready ? fluid_synth_get_gain(Engine) : 0.0;
}

bool Synth::WaitUntilLoaded() {
  if (Loader.joinable()) Loader.join();
  return Loaded;
}

void Synth::Play(const pc::MidiMessage& message) {
  if (message.empty()) return;
  {
    std::lock_guard guard(Lock);
    if (!Ready) {
      // Only what sets up a channel outlives the wait; a note would sound late.
      const uint8_t status = message[0];
      const int channel = midi::ChannelOf(status);
      if (midi::KindOf(status) == midi::ProgramChange && message.size() >= 2)
        PendingProgram[channel] = message[1];
      if (midi::KindOf(status) == midi::ControlChange && message.size() >= 3 &&
          message[1] == midi::ChannelVolume)
        PendingVolume[channel] = message[2];
      return;
    }
  }
  Events.Push(message.data(), message.size(), Setup.Carrier ? Setup.Carrier->FrameNow() : 0);
}

void Synth::AllNotesOff() {
  for (uint8_t channel = 0; channel < 16; ++channel)
    Play({midi::StatusOf(midi::ControlChange, channel), midi::AllNotesOff, 0x00});
}

void Synth::Dispatch(const uint8_t* message, size_t count) {
  const uint8_t status = message[0];
  const int channel = midi::ChannelOf(status);
  const int first = count >= 2 ? message[1] : 0;
  const int second = count >= 3 ? message[2] : 0;
  switch (midi::KindOf(status)) {
    case midi::NoteOff: fluid_synth_noteoff(Engine, channel, first); break;
    case midi::NoteOn:
      if (second == 0)
        fluid_synth_noteoff(Engine, channel, first);
      else
        fluid_synth_noteon(Engine, channel, first, second);
      break;
    case midi::ControlChange: fluid_synth_cc(Engine, channel, first, second); break;
    case midi::ProgramChange: fluid_synth_program_change(Engine, channel, first); break;
    case midi::PitchBend: fluid_synth_pitch_bend(Engine, channel, first | (second << 7)); break;
    case midi::SysExStart:  // the system messages' kind
      if (status == midi::SystemReset) fluid_synth_system_reset(Engine);
      break;
    default: break;
  }
}

// The rendering thread's: the next message out of the ring and into the engine. Only the first
// three bytes matter to it (a SysEx is not dispatched).
void Synth::TakeEvent() {
  uint8_t message[3];
  const size_t count = Events.Copy(message, sizeof message);
  Events.Pop();
  Asleep.store(false, std::memory_order_relaxed);
  if (count > 0) Dispatch(message, count);
}

void Synth::RenderSpan(float* left, float* right, uint32_t frames) {
  if (frames == 0) return;
  const uint64_t tailFrames = static_cast<uint64_t>(TailSeconds * EngineRate);
  const bool resting = QuietFrames >= tailFrames;
  if (Asleep.load(std::memory_order_relaxed) ||
      (resting && fluid_synth_get_active_voice_count(Engine) == 0)) {
    Asleep.store(true, std::memory_order_relaxed);
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    return;
  }
  RenderAlone();
  if (resting) AlignBlock();
  fluid_synth_write_float(Engine, static_cast<int>(frames), left, 0, 1, right, 0, 1);
  Rendered.store(Rendered.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
  QuietFrames = fluid_synth_get_active_voice_count(Engine) == 0 ? QuietFrames + frames : 0;
}

// FluidSynth renders in blocks of its own, and what it is given takes effect at the next one. What
// was left of the block before the silence is thrown away, so the note that ends a silence begins a
// block, on its own frame.
void Synth::AlignBlock() {
  const uint64_t block = static_cast<uint64_t>(fluid_synth_get_internal_bufsize(Engine));
  const uint64_t into = block > 0 ? Rendered.load(std::memory_order_relaxed) % block : 0;
  if (into == 0 || block > Scratch.size() / 2) return;
  const int rest = static_cast<int>(block - into);
  fluid_synth_write_float(Engine, rest, Scratch.data(), 0, 1, Scratch.data() + block, 0, 1);
  Rendered.store(Rendered.load(std::memory_order_relaxed) + rest, std::memory_order_relaxed);
}

void Synth::RenderNow(float* left, float* right, int frames) {
  if (!RenderReady.load(std::memory_order_acquire) || Busy.exchange(true, std::memory_order_acquire)) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    return;
  }
  while (!Events.Empty()) TakeEvent();
  RenderSpan(left, right, static_cast<uint32_t>(frames));
  Busy.store(false, std::memory_order_release);
}

void Synth::Render(float* left, float* right, int frames) { RenderNow(left, right, frames); }

int Synth::DriverCallback(void* self, int frames, int, float*[], int nout, float* out[]) {
  auto* synth = static_cast<Synth*>(self);
  // The driver's buffers come zeroed: while the carrier renders, they stay so.
  if (nout >= 2 && !synth->CarrierUp.load(std::memory_order_acquire)) synth->RenderNow(out[0], out[1], frames);
  return FLUID_OK;
}

void Synth::RenderCycle(float* left, float* right, uint32_t frames, uint32_t start) {
  if (!CarrierUp.load(std::memory_order_acquire) || !RenderReady.load(std::memory_order_acquire) ||
      (Asleep.load(std::memory_order_relaxed) && Events.Empty()) ||
      Busy.exchange(true, std::memory_order_acquire)) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    return;
  }
  // Each message at the offset its stamp gives, the sound between them rendered in spans.
  uint32_t at = 0;
  while (const auto head = Events.Peek()) {
    const auto offset = OffsetInCycle(head->Stamp, start, frames, at);
    if (!offset) break;  // handed over in this cycle: it plays in the next
    RenderSpan(left + at, right + at, *offset - at);
    at = *offset;
    TakeEvent();
  }
  RenderSpan(left + at, right + at, frames - at);
  Busy.store(false, std::memory_order_release);
}

}  // namespace host
