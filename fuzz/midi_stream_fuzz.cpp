// The MIDI OUT stream parser on arbitrary bytes: every message it emits is whole and starts with
// its status byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pc/devices/midi_stream_parser.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

void CheckMessage(const pc::MidiMessage& m) {
  Check(!m.empty());
  const uint8_t status = m[0];
  Check(status >= 0x80);
  for (size_t i = 1; i < m.size(); ++i) {
    const bool sysExEnd = status == 0xF0 && i == m.size() - 1;
    Check(sysExEnd ? m[i] == 0xF7 : m[i] < 0x80);
  }
  if (status == 0xF0) {
    Check(m.size() >= 2 && m.size() <= pc::MidiStreamParser::MaxSysEx);
  } else {
    Check(static_cast<int>(m.size()) == pc::MidiStreamParser::DataLength(status) + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::MidiStreamParser parser(CheckMessage);
  for (size_t i = 0; i < size; ++i) parser.Feed(data[i]);
  return 0;
}
