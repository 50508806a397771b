// The pc services: free functions over the current machine. Each first lets pending interrupts in.
#include "pc/machine.h"
#include "pc/services/bios_keyboard.h"
#include "pc/services/bios_video.h"
#include "pc/services/cpu.h"
#include "pc/services/dos_time.h"
#include "pc/services/io.h"
#include "pc/services/mouse.h"
#include "pc/services/time_slice.h"
#include "pc/services/vectors.h"

namespace pc {
namespace {

// Service throws out of here when it acts on a stop request, and the calling service then does
// nothing more.
Machine& Serviced() {
  Machine& machine = Current();
  machine.Service();
  return machine;
}

}  // namespace

// As after an sti, a request that waits is taken as soon as the flag is set again.
void SetInterruptsEnabled(bool enabled) {
  Machine& machine = Serviced();
  machine.InterruptFlag = enabled;
  // Serviced ran with the old flag, so a request held back until now needs this second pass.
  if (enabled) machine.Service();
}

void DisableInterrupts() { SetInterruptsEnabled(false); }
void EnableInterrupts() { SetInterruptsEnabled(true); }
bool InterruptsEnabled() { return Serviced().InterruptFlag; }

// Serviced is not needed here: Machine::In and Machine::Out call Service themselves, as Delay
// does.
uint8_t In(uint16_t port) { return Current().In(port); }
void Out(uint16_t port, uint8_t value) { Current().Out(port, value); }

InterruptHandler GetVector(uint8_t vector) { return Serviced().Vectors[vector]; }
void SetVector(uint8_t vector, InterruptHandler handler) { Serviced().Vectors[vector] = handler; }

bool BiosKeyWaiting() { return Serviced().Keys.Waiting(); }

// The BIOS waits for the key with the time slice given back.
KeyPair BiosReadKey() {
  Machine& machine = Serviced();
  for (;;) {
    // The key is looked for before each wait, so one already queued returns without sleeping.
    // ReleaseTimeSlice runs Service, whose Halt leads out of this loop when a stop is requested.
    if (auto key = machine.Keys.Pop()) return *key;
    machine.ReleaseTimeSlice();
  }
}

void DosFlushKeyboard() { Serviced().Keys.Flush(); }

uint8_t GetVideoMode() { return Serviced().Display.Mode(); }
// The comma runs Service for its effect and drops the machine; the result is a constant.
uint8_t GetScreenColumns() { return Serviced(), static_cast<uint8_t>(TextColumns); }
uint8_t GetActivePage() { return Serviced(), 0; }
CursorState GetCursor(uint8_t page) { return Serviced().Display.Cursor(page); }
void SetCursorPosition(uint8_t page, uint8_t column, uint8_t row) {
  Serviced().Display.SetPosition(page, column, row);
}
void SetCursorType(uint8_t startLine, uint8_t endLine) {
  Serviced().Display.SetShape(startLine, endLine);
}
void SetVideoMode(uint8_t mode) { Serviced().Display.SetMode(mode); }
uint8_t* VideoMemory(uint16_t segment) { return Serviced().Display.Memory(segment); }

bool MouseDriverReset() { return Serviced().Mouse.Reset(); }
uint16_t MouseDriverButtons() { return Serviced().Mouse.Buttons(); }
int16_t MouseDriverMotion() { return Serviced().Mouse.TakeMotion(); }

TimeOfDay GetTimeOfDay() {
  // 4,512,345 leaves 45 hundredths and 45,123 seconds; those leave 3 seconds and 752 minutes,
  // which are 12 hours and 32 minutes: 12:32:03.45.
  uint32_t t = Serviced().TimeOfDayHundredths();
  TimeOfDay time;
  time.Hundredths = static_cast<uint8_t>(t % 100);
  t /= 100;
  time.Seconds = static_cast<uint8_t>(t % 60);
  t /= 60;
  time.Minutes = static_cast<uint8_t>(t % 60);
  time.Hours = static_cast<uint8_t>(t / 60);
  return time;
}

uint32_t BiosTickCount() { return Serviced().BiosTicks(); }

void ReleaseTimeSlice() { Serviced().ReleaseTimeSlice(); }

// Widened before multiplying, because above 4,294,967 ms the microseconds no longer fit in 32
// bits.
void DelayMs(uint32_t milliseconds) { Current().Delay(uint64_t{milliseconds} * 1000); }

void SpeakerTone(uint32_t hz) {
  Machine& machine = Serviced();
  // The machine keeps the tone itself, so it can be read even with a host whose SpeakerTone does
  // nothing.
  machine.SpeakerHz = hz;
  machine.HostPort.SpeakerTone(hz);
}

void SpeakerOff() {
  Machine& machine = Serviced();
  machine.SpeakerHz = 0;
  machine.HostPort.SpeakerOff();
}

}  // namespace pc
