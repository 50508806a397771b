#include "pc/devices/midi_stream_parser.h"

namespace pc {

int MidiStreamParser::DataLength(uint8_t status) {
  if (status < 0xF0) {
    const uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
  }
  switch (status) {
    case 0xF0: return -1;
    case 0xF1: case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;
  }
}

void MidiStreamParser::Emit() {
  if (Sink) Sink(Pending);
  Pending.clear();
}

void MidiStreamParser::Feed(uint8_t value) {
  if (value >= 0xF8) {  // real-time: never disturbs the message around it
    if (Sink) Sink(MidiMessage{value});
    return;
  }
  if (value & 0x80) {
    if (InSysEx) {  // any status ends a SysEx; 0xF7 is its proper end
      InSysEx = false;
      Pending.push_back(0xF7);
      Emit();
      if (value == 0xF7) return;
    }
    Pending.clear();
    if (value == 0xF0) {
      InSysEx = true;
      RunningStatus = 0;
      Pending.push_back(value);
      return;
    }
    if (value >= 0xF0) {  // system common cancels running status
      RunningStatus = 0;
      if (value == 0xF7 || value == 0xF4 || value == 0xF5) return;  // stray end, undefined: nothing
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
