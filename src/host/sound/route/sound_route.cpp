/*
 * Puts the switch in front of a synthesizer that may not exist yet. SystemOpened settles the
 * carrier, makes the synthesizer if it starts on, then publishes both through an atomic flag,
 * which the program's thread tests before it touches either. The status texts are worked out from
 * a view taken anew at each call.
 */
#include "host/sound/route/sound_route.h"

#include "host/sound/route/sound_status.h"

namespace host {
namespace {

SynthView ViewOf(const Synth& synth, bool carried, bool jackServerGone) {
  SynthView view{synth.State(), synth.Trouble(), synth.DriverName(), synth.FailedSoundFont()};
  // Its sound went by that server: in its cycle or on the engine's own JACK driver, or, carried,
  // nowhere since the cycle stopped (no other audio output opened).
  const bool byTheServer = view.Driver == "jack" || (carried && view.State == AudioState::Silent &&
                                                     view.Trouble == SynthTrouble::NoAudio);
  view.JackGone = jackServerGone && byTheServer;
  return view;
}

}  // namespace

SoundRoute::SoundRoute(RouteSetup setup)
    : Setup(std::move(setup)),
      Switch(
          [this](const pc::MidiMessage& message) {
            // Opened() is tested first: until it returns true, the opening's thread may still be
            // writing BuiltIn.
            if (Opened() && BuiltIn) BuiltIn->Play(message);
          },
          Setup.StartsOn) {}

void SoundRoute::SystemOpened(SoundCarrier* carrier) {
  const bool carried = carrier && (Setup.AudioDriver.empty() || Setup.AudioDriver == "jack");
  // With a carrier but AudioDriver "alsa", this stays null and Make passes "alsa" on.
  Carrier = carried ? carrier : nullptr;
  if (Setup.StartsOn) BuiltIn = Make();
  // Stored last, with release order, so that a thread that reads true also sees Carrier and
  // BuiltIn as set above.
  SystemWasOpened.store(true, std::memory_order_release);
}

void SoundRoute::SetOn(bool on) {
  // Made before the switch turns on: SetOn replays the kept patches and volumes at once, and with
  // BuiltIn still null the sink would drop them.
  if (on && !Switch.On() && Opened() && !BuiltIn) BuiltIn = Make();
  Switch.SetOn(on);
}

std::unique_ptr<Synth> SoundRoute::Make() const {
  return std::make_unique<Synth>(
      SynthSetup{SoundFontCandidates(Setup.SoundFont, Setup.SoundFontFolders), Setup.WithAudio,
                 Carrier ? "" : Setup.AudioDriver, Setup.Changed, Carrier});
}

std::string SoundRoute::AudioText(bool jackServerGone) const {
  if (const Synth* synth = Built())
    return SynthStatusText(ViewOf(*synth, Carried(), jackServerGone));
  return !Opened() && Setup.StartsOn ? SynthStatusText({}) : "";  // made with the MIDI system
}

bool SoundRoute::CannotSound(bool jackServerGone) const {
  const Synth* synth = Built();
  if (!synth) return false;
  const SynthView view = ViewOf(*synth, Carried(), jackServerGone);
  return view.JackGone || (view.State == AudioState::Silent && view.Trouble != SynthTrouble::None);
}

std::string SoundRoute::FailureText() const {
  const Synth* synth = Built();
  if (!synth || !Switch.On()) return "";
  return SynthFailureText(ViewOf(*synth, Carried(), false), synth->DriverOrder());
}

std::string SoundRoute::ProgramText() const { return ProgramStatusText(Switch.LastProgram()); }

}  // namespace host
