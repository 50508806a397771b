#pragma once
// The bytes of the MIDI protocol, named once for everything that reads or writes the cable: the
// card and its stream parser, the program's messages and answer wait, and the host's MIDI systems,
// synthesizer and pianos.
//
// A byte with its top bit set is a status byte, the others data (0..127). A channel message's
// status is its kind in the high nibble and the channel (0..15, shown to users as 1..16) in the low
// one.
#include <cstdint>

namespace midi {

constexpr uint8_t StatusBit = 0x80;
constexpr uint8_t DataMask = 0x7F;
constexpr uint8_t KindMask = 0xF0;
constexpr uint8_t ChannelMask = 0x0F;

// Channel messages, by kind.
constexpr uint8_t NoteOff = 0x80;  // note, velocity
constexpr uint8_t NoteOn = 0x90;   // note, velocity; velocity 0 is a note-off
constexpr uint8_t PolyPressure = 0xA0;
constexpr uint8_t ControlChange = 0xB0;  // controller, value
constexpr uint8_t ProgramChange = 0xC0;  // program
constexpr uint8_t ChannelPressure = 0xD0;
constexpr uint8_t PitchBend = 0xE0;  // low 7 bits, high 7 bits

// Controllers of a control change.
constexpr uint8_t BankSelect = 0x00;  // the bank's high byte
constexpr uint8_t ChannelVolume = 0x07;
constexpr uint8_t AllNotesOff = 0x7B;

// System messages: common (0xF0..0xF7), which cancel running status, and real-time (0xF8..0xFF),
// which may come between the bytes of any other message.
constexpr uint8_t SysExStart = 0xF0;
constexpr uint8_t TimeCode = 0xF1;      // quarter frame: one data byte
constexpr uint8_t SongPosition = 0xF2;  // two data bytes
constexpr uint8_t SongSelect = 0xF3;    // one data byte
constexpr uint8_t UndefinedCommonF4 = 0xF4;
constexpr uint8_t UndefinedCommonF5 = 0xF5;
constexpr uint8_t TuneRequest = 0xF6;
constexpr uint8_t SysExEnd = 0xF7;
constexpr uint8_t FirstRealTime = 0xF8;
constexpr uint8_t Clock = 0xF8;
constexpr uint8_t Tick = 0xF9;
constexpr uint8_t ActiveSensing = 0xFE;
constexpr uint8_t SystemReset = 0xFF;

constexpr bool IsStatus(uint8_t byte) { return (byte & StatusBit) != 0; }
constexpr bool IsSystem(uint8_t status) { return status >= SysExStart; }
constexpr bool IsRealTime(uint8_t status) { return status >= FirstRealTime; }
// The kind of a channel message's status (NoteOn, ControlChange, ...).
constexpr uint8_t KindOf(uint8_t status) { return status & KindMask; }
constexpr uint8_t ChannelOf(uint8_t status) { return status & ChannelMask; }
// The status of a channel message of that kind on channel 0..15.
constexpr uint8_t StatusOf(uint8_t kind, uint8_t channel) {
  return static_cast<uint8_t>(kind | (channel & ChannelMask));
}

}  // namespace midi
