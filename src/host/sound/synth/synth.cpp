#include "host/sound/synth/synth.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>

#include "host/sound/cycle_sound/cycle_clock.h"
#include "host/sound/library_messages/quiet_libraries.h"
#include "pc/midi_bytes.h"

namespace host {

namespace {
// How long a note waits for a soundfont still loading before it is dropped.
constexpr auto FirstNoteWaitBound = std::chrono::seconds(3);
}  // namespace

Synth::Synth(SynthSetup setup) : Setup(std::move(setup)) {
  PendingProgram.fill(-1);
  PendingVolume.fill(-1);
  SelectedBank.fill(-1);
  // Read here, not by the loader: the carrier may end while the soundfont still loads.
  CarrierRate = Setup.Carrier ? Setup.Carrier->SampleRate() : 0;
  Loader = std::thread([this] { Load(); });
  if (Setup.Carrier) Setup.Carrier->Carry(this);
}

Synth::~Synth() {
  if (Loader.joinable()) Loader.join();
  {
    std::lock_guard guard(OutputLock);
    if (Engine) Engine->CloseAudio();  // its thread has stopped once this returns
  }
  Engine.reset();
}

void Synth::Load() {
  const bool fontIn = MakeEngine() && LoadSoundFont();
  {
    std::lock_guard guard(Lock);
    Loaded = fontIn;
    LoadOver = true;
    if (fontIn) {
      // What setting the gain selected goes; each channel gets its preset from its first program
      // change, or its first note (see Play).
      for (int channel = 0; channel < SynthEngine::Channels; ++channel) {
        Engine->ClearPreset(channel);
        Selected[channel] = PendingProgram[channel] >= 0;
        if (Selected[channel]) Engine->ProgramChange(channel, PendingProgram[channel]);
        if (PendingVolume[channel] >= 0)
          Engine->ControlChange(channel, midi::ChannelVolume, PendingVolume[channel]);
      }
      HoldPresetsInUse();
      malloc_trim(0);  // what the soundfont's reading and the gain's setting freed goes back
      Ready = true;
      // From here on only the rendering thread touches the engine, or a thread that took it.
      RenderReady.store(true, std::memory_order_release);
    }
  }
  LoadEnded.notify_all();
  if (fontIn && (Setup.WithAudio || Setup.Carrier)) PlaceOutput();
  if (Audio.load() != AudioState::Playing) Audio.store(AudioState::Silent);
  if (Setup.Changed) Setup.Changed();
}

bool Synth::MakeEngine() {
  std::string why;
  const SynthModule* module = OpenSynthModule(&why);
  if (module) {
    EngineSetup setup;
    if (CarrierRate > 0) setup.SampleRate = CarrierRate;
    Engine = module->MakeEngine(setup);
    if (!Engine) why = "the synthesizer did not start";
  }
  if (Engine) {
    EngineRate = Engine->SampleRate();
    return true;
  }
  KeepLibraryMessage("synthesizer", why.c_str());  // told with the libraries' messages at the end
  Problem.store(SynthTrouble::NoEngine);
  return false;
}

bool Synth::LoadSoundFont() {
  if (Setup.SoundFonts.empty()) {
    Problem.store(SynthTrouble::NoSoundFont);
    return false;
  }
  for (const auto& path : Setup.SoundFonts) {
    if (Engine->LoadSoundFont(path)) {
      SetGainForQuestionNotes(*Engine);
      GainSet.store(Engine->Gain());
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

// Each channel's preset in its first hold slot, so that the first program change away from it
// lets go of nothing while it renders.
void Synth::HoldPresetsInUse() {
  for (int channel = 0; channel < SynthEngine::Channels; ++channel) {
    Engine->HoldCurrentPreset(channel, 0);
    CurrentSlot[channel] = 0;
  }
}

void Synth::TakeEngine() {
  // Bounded by one render: the renderer gives it back at the end of each.
  while (Busy.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
}

void Synth::GiveEngine() { Busy.store(false, std::memory_order_release); }

// Whether the renderer plays nothing, the effects' tail gone, and no message waits for it: then no
// voice sounds, and taking the engine costs the renderer nothing (it renders zeros either way).
// Once the engine is taken it stays so until the engine is given back.
bool Synth::Silent() const { return Asleep.load(std::memory_order_relaxed) && Events.Empty(); }

// The preset comes into the channel's other slot; the one the channel plays stays held in its own
// until no voice may play it. When the synthesizer is silent the change is made here at once (the
// renderer's own then finds it made) and the preset it replaces goes with it; otherwise that one
// goes at the first message that finds the synthesizer silent.
void Synth::HoldForProgramChange(int channel, int program) {
  const int slot = 1 - CurrentSlot[channel];
  TakeEngine();
  const int bank = SelectedBank[channel] >= 0 ? SelectedBank[channel] : Engine->Bank(channel);
  Engine->HoldPreset(channel, slot, bank, program);
  const bool now = Silent();
  if (now) {
    Engine->ProgramChange(channel, program);
    Engine->HoldCurrentPreset(channel, 1 - slot);
  }
  GiveEngine();
  CurrentSlot[channel] = slot;
  Selected[channel] = true;
  FormerHeld[channel] = !now;
  malloc_trim(0);  // the samples let go of go back
}

// What program changes had to leave held (each channel's preset before its last change) goes while
// the synthesizer is silent, each slot then holding its channel's preset again. True when it went.
bool Synth::LetGoOfFormerPresets() {
  if (!Silent() ||
      std::none_of(FormerHeld.begin(), FormerHeld.end(), [](bool held) { return held; }))
    return false;
  TakeEngine();
  const bool silent = Silent();  // as the renderer left it: it may have taken a message meanwhile
  for (int channel = 0; silent && channel < SynthEngine::Channels; ++channel) {
    if (!FormerHeld[channel]) continue;
    Engine->HoldCurrentPreset(channel, 1 - CurrentSlot[channel]);
    FormerHeld[channel] = false;
  }
  GiveEngine();
  return silent;
}

// A reset sets every channel back to its first preset, the hold slots' too: done here rather than
// by the renderer, and, as at the start, a channel's preset comes in with its first note.
void Synth::ResetHoldingPresets() {
  TakeEngine();
  Engine->SystemReset();
  for (int channel = 0; channel < SynthEngine::Channels; ++channel) Engine->ClearPreset(channel);
  GiveEngine();
  SelectedBank.fill(-1);
  Selected.fill(false);
  FormerHeld.fill(false);
  malloc_trim(0);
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

// In the carrier while it runs; otherwise on the first driver of DriverOrder that opens.
void Synth::PlaceOutput() {
  std::lock_guard guard(OutputLock);
  {
    std::lock_guard loaded(Lock);
    if (!Loaded) return;
  }
  if (Setup.Carrier && CarrierUp.load()) {
    Engine->CloseAudio();
    DriverOpen = false;
    SetPlaying("jack");
    return;
  }
  if (DriverOpen) return;
  if (Setup.WithAudio) {
    // Drivers that fail before another opens are no news; when none opens, every failure is kept.
    HeldLibraryMessages held;
    for (const auto& name : DriverOrder()) {
      if (!Engine->OpenAudio(name, &Synth::AudioOut, this)) continue;
      DriverOpen = true;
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
    // EngineRate is the loader's until it has made the engine ready (RenderReady, released after).
    if (rate > 0 && RenderReady.load(std::memory_order_acquire) && rate != EngineRate) {
      TakeEngine();
      Engine->SetSampleRate(rate);
      EngineRate = rate;
      GiveEngine();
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

// JACK's not among them for a carried synthesizer: its server is the carrier's, the one that went
// away.
std::vector<std::string> Synth::DriverOrder() const {
  if (!Setup.WithAudio) return {};
  std::vector<std::string> order = Setup.AudioDriver.empty()
                                       ? AudioDriverOrder()
                                       : std::vector<std::string>{Setup.AudioDriver};
  if (Setup.Carrier) std::erase(order, std::string("jack"));
  return order;
}

double Synth::Gain() const {
  std::lock_guard guard(Lock);
  return Ready ? GainSet.load() : 0.0;
}

bool Synth::WaitUntilLoaded() {
  if (Loader.joinable()) Loader.join();
  return Loaded;
}

void Synth::Play(const pc::MidiMessage& message) {
  if (message.empty()) return;
  const uint8_t status = message[0];
  const uint8_t kind = midi::KindOf(status);
  const int channel = midi::ChannelOf(status);
  {
    std::unique_lock guard(Lock);
    // A note while the soundfont still loads (a user quick through the start-up menus, a slow
    // machine) waits for it, within a bound: the question note sounds a little late, not never.
    if (!LoadOver && kind == midi::NoteOn && message.size() >= 3 && message[2] > 0)
      LoadEnded.wait_for(guard, FirstNoteWaitBound, [this] { return LoadOver; });
    if (!Ready) {
      // No soundfont, or one still loading past the bound: only what sets up a channel is kept;
      // a note is dropped.
      if (kind == midi::ProgramChange && message.size() >= 2) PendingProgram[channel] = message[1];
      if (kind == midi::ControlChange && message.size() >= 3 && message[1] == midi::ChannelVolume)
        PendingVolume[channel] = message[2];
      return;
    }
  }
  if (status == midi::SystemReset) return ResetHoldingPresets();
  const bool letGo = LetGoOfFormerPresets();  // before the message wakes the renderer
  if (kind == midi::ControlChange && message.size() >= 3 && message[1] == midi::BankSelect)
    SelectedBank[channel] = message[2];
  const uint64_t stamp = Setup.Carrier ? Setup.Carrier->FrameNow() : 0;
  if (kind == midi::ProgramChange && message.size() >= 2) HoldForProgramChange(channel, message[1]);
  // A channel's first note without a program change before it: its first preset comes first.
  if (kind == midi::NoteOn && message.size() >= 3 && message[2] > 0 && !Selected[channel]) {
    HoldForProgramChange(channel, 0);
    const uint8_t first[2] = {midi::StatusOf(midi::ProgramChange, static_cast<uint8_t>(channel)),
                              0};
    Events.Push(first, sizeof first, stamp);
  }
  Events.Push(message.data(), message.size(), stamp);
  if (letGo) malloc_trim(0);  // once the message is on its way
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
    case midi::NoteOff: Engine->NoteOff(channel, first); break;
    case midi::NoteOn:
      if (second == 0)
        Engine->NoteOff(channel, first);
      else
        Engine->NoteOn(channel, first, second);
      break;
    case midi::ControlChange: Engine->ControlChange(channel, first, second); break;
    case midi::ProgramChange: Engine->ProgramChange(channel, first); break;
    case midi::PitchBend: Engine->PitchBend(channel, first | (second << 7)); break;
    default: break;  // a system reset is done by the thread that plays it (see Play)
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
  if (Asleep.load(std::memory_order_relaxed) || (resting && Engine->ActiveVoices() == 0)) {
    Asleep.store(true, std::memory_order_relaxed);
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    return;
  }
  if (resting) AlignBlock();
  Engine->Render(left, right, static_cast<int>(frames));
  Rendered.store(Rendered.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
  QuietFrames = Engine->ActiveVoices() == 0 ? QuietFrames + frames : 0;
}

// The engine renders in blocks of its own, and what it is given takes effect at the next one. What
// was left of the block before the silence is thrown away, so the note that ends a silence begins a
// block, on its own frame.
void Synth::AlignBlock() {
  const uint64_t block = static_cast<uint64_t>(Engine->BlockFrames());
  const uint64_t into = block > 0 ? Rendered.load(std::memory_order_relaxed) % block : 0;
  if (into == 0 || block > Scratch.size() / 2) return;
  const int rest = static_cast<int>(block - into);
  Engine->Render(Scratch.data(), Scratch.data() + block, rest);
  Rendered.store(Rendered.load(std::memory_order_relaxed) + rest, std::memory_order_relaxed);
}

void Synth::RenderNow(float* left, float* right, int frames) {
  if (!RenderReady.load(std::memory_order_acquire) ||
      Busy.exchange(true, std::memory_order_acquire)) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    return;
  }
  while (!Events.Empty()) TakeEvent();
  RenderSpan(left, right, static_cast<uint32_t>(frames));
  Busy.store(false, std::memory_order_release);
}

void Synth::Render(float* left, float* right, int frames) { RenderNow(left, right, frames); }

void Synth::AudioOut(void* self, float* left, float* right, int frames) {
  auto* synth = static_cast<Synth*>(self);
  // The driver's buffers come zeroed: while the carrier renders, they stay so.
  if (!synth->CarrierUp.load(std::memory_order_acquire)) synth->RenderNow(left, right, frames);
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
