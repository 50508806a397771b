#include "host/real_host.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

#include "host/console/console.h"
#include "host/records/records.h"
#include "host/signals.h"
#include "pc/services/exit_chain.h"

namespace host {

RealHost::~RealHost() {
  SetSignalledMachine(nullptr);
  ForgetSignalClock();  // the real clock is a member: a late signal must not write to its eventfd
  Screen.Close();
}

bool RealHost::Start() {
  InstallSignalHandlers(RealTime);
  std::string error;
  if (!Screen.Open(error)) {
    std::fprintf(stderr, "%s: %s\n", Name.c_str(), error.c_str());
    return false;
  }
  EscTimeoutMicros =
      EscDelayMicros(std::getenv("ESCDELAY")).value_or(KeyDecoder::DefaultEscTimeoutMicros);
  StartTod = LocalTimeOfDay();
  Pc = std::make_unique<pc::Machine>(
      *this, pc::MachineConfig{.Monochrome = Screen.Depth() == ColorDepth::None});
  Router.emplace(Pc->Mouse);
  RouterDue = Deadlines.Add([this] { return Router->Deadline(); });
  SetSignalledMachine(Pc.get());
  return true;
}

void RealHost::SetPanel(Panel* panel) {
  HostPanel = panel;
  PlacePanel(Placed);
  PanelDue.Drop();
  if (!panel) return;
  // A time already past is no deadline.
  PanelDue = Deadlines.Add([this, panel]() -> std::optional<uint64_t> {
    const auto due = panel->Deadline();
    if (due && *due > NowMicros()) return due;
    return std::nullopt;
  });
}

void RealHost::SetKeyboardPiano(KeyboardPiano* piano) {
  TypedPiano = piano;
  PianoDue.Drop();
  if (piano) PianoDue = Deadlines.Add([piano] { return piano->Deadline(); });
}

void RealHost::PlacePanel(const ScreenLayout& layout) {
  Placed = layout;
  if (Router) {
    Router->SetPanel(HostPanel, layout.PanelTop(), layout.PanelRows);
    Router->SetDroppedRows(layout.Dropped);
  }
  if (HostPanel) HostPanel->Place(layout.PanelRows, MouseSeen || Screen.ReportsMouse());
}

int RealHost::Run(const std::function<void()>& entry) {
  int code = 0;
  std::string runTimeError;
  try {
    code = pc::RunProgram(entry);
  } catch (const std::exception& e) {
    runTimeError = e.what();
    code = RunTimeErrorCode;
  } catch (...) {
    runTimeError = "unknown exception";
    code = RunTimeErrorCode;
  }
  SetSignalledMachine(nullptr);
  Screen.Close();
  if (Restored) Restored();
  std::fputs(ScreenText(Pc->Display.Shown()).c_str(), stdout);
  std::fflush(stdout);
  if (!runTimeError.empty())
    std::fputs(WrapAtSpaces(Name + ": run-time error: " + runTimeError).c_str(), stderr);
  if (const uint64_t dropped = Pc->MidiInDroppedMessages()) {
    std::fputs(WrapAtSpaces(Name + ": " + std::to_string(dropped) + " MIDI IN messages (" +
                            std::to_string(Pc->MidiInDroppedBytes()) +
                            " bytes) dropped: they came faster than the program read them")
                   .c_str(),
               stderr);
  }
  NoteEndCode(code);
  return code;
}

// The terminal as it was before Tonaril, the process stopped until the shell continues it (fg),
// then the screen drawn again: for SIGTSTP from outside, and for Ctrl-Z, which raw mode reads.
void RealHost::SuspendNow() {
  Screen.Suspend();
  Router->Release();
  StopProcess();
  Screen.Resume();
}

void RealHost::TakeSignals() {
  if (TakeSuspendSignal()) SuspendNow();
  if (TakeResizeSignal()) Screen.Resize();
}

void RealHost::Wait(uint64_t deadlineMicros, pc::WaitKind kind) {
  TakeSignals();
  const uint8_t* frame = Pc->Display.Shown();
  const pc::CursorState cursor = Pc->Display.Cursor(0);
  if (Screen.NeedsDrawing(frame, cursor, HostPanel)) {
    // The layout follows the frame; the panel learns its place before it is drawn there.
    const ScreenLayout layout = Screen.LayoutFor(frame, HostPanel);
    if (layout != Placed) PlacePanel(layout);
    Screen.Draw(frame, cursor, HostPanel);
  }
  CallAll(ScreenShown);
  // The terminal's key sequences are gathered once the first screen is out, before any input is
  // read: the title box does not wait for them.
  if (!Decoder) {
    Decoder.emplace(SequencesOfCurrentTerminal(), EscTimeoutMicros);
    DecoderDue = Deadlines.Add([this] { return Decoder->Deadline(); });
  }
  // An Esc or a click still being decoded, the panel's verdict, a keyboard-piano note to release.
  const uint64_t wakeAt = Earliest(Deadlines, deadlineMicros);
  // A delay (a played note) ends when it is due; an idle wait or an early wake need not be exact.
  const bool precise = kind == pc::WaitKind::Delay && wakeAt == deadlineMicros;
  const bool readable = RealTime.SleepUntil(wakeAt, WatchInput ? STDIN_FILENO : -1, precise);
  const uint64_t woke = NowMicros();
  Events.clear();
  if (readable) ReadInput(woke);
  Decoder->Expire(woke, Events);
  Router->Expire(woke);
  if (TypedPiano) TypedPiano->Expire(woke);
  Deliver(woke);
}

void RealHost::ReadInput(uint64_t nowMicros) {
  char buffer[4096];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) {
    Decoder->Feed(std::string_view(buffer, static_cast<size_t>(n)), nowMicros, Events);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The terminal is gone: no key can come any more, so the program ends through its chain.
    WatchInput = false;
    Pc->RequestStop();
  }
}

void RealHost::Deliver(uint64_t nowMicros) {
  for (const TerminalEvent& event : Events) {
    if (event.Type == TerminalEvent::Kind::Break) {
      Pc->RequestStop();  // Ctrl-Break, seen or not
      continue;
    }
    if (event.Type == TerminalEvent::Kind::Suspend) {
      SuspendNow();
      continue;
    }
    if (event.Type == TerminalEvent::Kind::Mouse && !MouseSeen) {
      MouseSeen = true;
      PlacePanel(Placed);
    }
    if (!Screen.ShowsPc()) continue;
    switch (event.Type) {
      case TerminalEvent::Kind::Key:
        if (CadenceKey && event.Key == KeyCtrlKPair) {
          CadenceKey();
        } else if (!TypedPiano || !TypedPiano->Take(event.Key, nowMicros)) {
          Pc->Keys.Push(event.Key);
        }
        break;
      case TerminalEvent::Kind::F11:
        if (CadenceKey) CadenceKey();
        break;
      case TerminalEvent::Kind::F12:
        if (TypedPiano) TypedPiano->Toggle();
        break;
      case TerminalEvent::Kind::Mouse:
        Router->Report(event.Mouse, nowMicros);
        break;
      case TerminalEvent::Kind::Break:
      case TerminalEvent::Kind::Suspend:
        break;
    }
  }
}

// To the hundredth, as a PC's clock: runs started in the same second seed the program apart.
uint32_t RealHost::LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalHundredths(now.tv_sec, now.tv_nsec);
}

void RealHost::SpeakerTone(uint32_t hz) {
  if (hz > 0) Screen.Bell();
}

}  // namespace host
