#include "synth_timing.h"

#include "host/sound/synth/synth.h"
#include "pc/midi_bytes.h"
#include "pty_subject.h"

namespace jackbench {

SynthTiming TimeSynth(const std::string& soundFont) {
  SynthTiming timing;
  const uint64_t start = NowMicros();
  host::Synth synth({{soundFont}, false, "", nullptr});
  if (!synth.WaitUntilLoaded()) return timing;
  timing.LoadMs = (NowMicros() - start) / 1000.0;
  // Instruments of every family, none of them the piano loaded with the soundfont.
  for (const uint8_t patch : {6, 13, 19, 24, 33, 40, 48, 56, 65, 73, 80, 104}) {
    const uint64_t at = NowMicros();
    synth.Play({midi::StatusOf(midi::ProgramChange, 1), patch});
    timing.ProgramChangeMs.push_back((NowMicros() - at) / 1000.0);
  }
  return timing;
}

}  // namespace jackbench
