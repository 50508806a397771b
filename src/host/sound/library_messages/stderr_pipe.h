#pragma once
// Standard error (file descriptor 2) taken from whatever writes on it straight, while the
// program's screen is up and while the sound closes: lines into the libraries' message store
// (quiet_libraries.h), by a reader thread of its own, or nowhere at all.
#include <thread>

namespace host {

// While it lives (or until Stop), whatever anything writes on stderr (file descriptor 2) is kept
// with the libraries' messages instead, a line each: some libraries print by themselves (glib's
// warnings from FluidSynth's soundfont reader, the audio servers' client libraries). For the time
// the program's screen is up.
class StderrKept {
 public:
  StderrKept();
  ~StderrKept() { Stop(); }
  StderrKept(const StderrKept&) = delete;
  StderrKept& operator=(const StderrKept&) = delete;
  // stderr is what it was again; every line written before is kept.
  void Stop();

 private:
  int Saved = -1;
  int Stopped = -1;  // eventfd: the reader takes what is left and ends
  std::thread Reader;
};

// While it lives, whatever anything writes on stderr (file descriptor 2) goes nowhere. For the
// calls that print before any handler can be set.
class StderrMuted {
 public:
  StderrMuted();
  ~StderrMuted();
  StderrMuted(const StderrMuted&) = delete;
  StderrMuted& operator=(const StderrMuted&) = delete;

 private:
  int Saved = -1;
};

}  // namespace host
