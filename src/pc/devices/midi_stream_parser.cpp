#include "pc/devices/midi_stream_parser.h"

namespace pc {

int MidiStreamParser::DataLength(uint8_t status) {
  if (!midi::IsSystem(status)) {
    const uint8_t kind = midi::KindOf(status);
    return (kind == midi::ProgramChange || kind == midi::ChannelPressure) ? 1 : 2;
  }
  switch (status) {
    case midi::SysExStart: return -1;
    case midi::TimeCode: case midi::SongSelect: return 1;
    case midi::SongPosition: return 2;
    default: return 0;
  }
}

void MidiStreamParser::Emit() {
  if (Sink) Sink(Pending);
  Pending.clear();
}

void MidiStreamParser::Feed(uint8_t value) {
  if (midi::IsRealTime(value)) {  // never disturbs the message around it
    if (Sink) Sink(MidiMessage{value});
    return;
  }
  if (midi::IsStatus(value)) {
    if (InSysEx) {  // any status ends a SysEx; SysExEnd is its proper end
      InSysEx = false;
      Pending.push_back(midi::SysExEnd);
      Emit();
      if (value == midi::SysExEnd) return;
    }
    Pending.clear();
    if (value == midi::SysExStart) {
      InSysEx = true;
      RunningStatus = 0;
      Pending.push_back(value);
      return;
    }
    if (midi::IsSystem(value)) {  // system common cancels running status
      RunningStatus = 0;
      if (value == midi::SysExEnd || value == midi::UndefinedCommonF4 ||
          value == midi::UndefinedCommonF5)
        return;  // a stray end, or undefined: nothing
      Pending.push_back(value);
      if (DataLength(value) == 0) Emit();  // tune request
      return;
    }
    RunningStatus = value;
    Pending.push_back(value);
    return;
  }
  // A data byte.
  if (InSysEx) {
    if (Pending.size() < MaxSysEx - 1) Pending.push_back(value);
    return;
  }
  if (Pending.empty()) {
    if (RunningStatus == 0) return;  // nothing for it to belong to
    Pending.push_back(RunningStatus);
  }
  Pending.push_back(value);
  const int need = DataLength(Pending[0]);
  if (static_cast<int>(Pending.size()) - 1 >= need) Emit();
}

}  // namespace pc
