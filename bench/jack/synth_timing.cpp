#include "synth_timing.h"

#include <malloc.h>
#include <unistd.h>

#include "host/records/course/course_timbres.h"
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

SynthMemory CourseSynthMemory(const std::string& soundFont) {
  SynthMemory memory;
  malloc_trim(0);  // what an earlier synthesizer freed goes back first: none of it is reused
  memory.Before = MemoryOf(getpid());
  host::Synth synth({{soundFont}, false, "", nullptr});
  if (!synth.WaitUntilLoaded()) return memory;
  // The program's channel on the piano, its question note held a moment, as a drill starts.
  synth.Play({midi::StatusOf(midi::ProgramChange, 1), 0});
  synth.Play({midi::StatusOf(midi::NoteOn, 1), 60, 80});
  synth.Play({midi::StatusOf(midi::NoteOn, 1), 60, 0});
  memory.Loaded = MemoryOf(getpid());
  uint8_t channel = 2;
  for (const host::CourseTimbre& timbre : host::CourseTimbres) {
    synth.Play({midi::StatusOf(midi::ProgramChange, channel++),
                static_cast<uint8_t>(timbre.Patch)});
    ++memory.Timbres;
  }
  memory.WithCourseTimbres = MemoryOf(getpid());
  return memory;
}

}  // namespace jackbench
