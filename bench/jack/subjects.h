#pragma once
// The programs under the probe: Tonaril in a pseudo-terminal, answered through the probe's JACK
// client, and the echo floor; the scratch directory they run in.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "echo_client.h"
#include "jack_server.h"
#include "probe_client.h"
#include "pty_subject.h"

namespace jackbench {

namespace fs = std::filesystem;

inline std::mt19937 Random(20240607);

inline void Pause(int fromMs, int toMs) {
  std::this_thread::sleep_for(std::chrono::microseconds(
      std::uniform_int_distribution<int>(fromMs * 1000, toMs * 1000)(Random)));
}

inline double FramesToMs(int64_t frames) { return frames * 1000.0 / JackServer::Rate; }

inline bool IsNoteOn(const Heard& h) {
  return h.Size == 3 && (h.Bytes[0] & 0xF0) == 0x90 && h.Bytes[2] != 0;
}
inline bool IsNoteEnd(const Heard& h) {
  return h.Size == 3 &&
         (((h.Bytes[0] & 0xF0) == 0x90 && h.Bytes[2] == 0) || (h.Bytes[0] & 0xF0) == 0x80);
}

inline std::optional<Heard> HearUntil(ProbeClient& probe,
                                      const std::function<bool(const Heard&)>& wanted,
                                      int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto heard = probe.NextHeard(50)) {
      if (wanted(*heard)) return heard;
    }
  }
  return std::nullopt;
}

class Scratch {
 public:
  Scratch() : Dir(fs::temp_directory_path() / ("tonaril-jack-bench-" + std::to_string(getpid()))) {
    fs::create_directories(Dir);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }
  // The settings: white on blue menus, the note length given, octave range 1, MIDI channel 2,
  // patch 0, volume 127, two notes.
  void Settings(int noteMs) const {
    std::ofstream(Dir / "Tonaril.ini", std::ios::binary)
        << "15\r\n1\r\n" << noteMs << "\r\n1\r\n2\r\n0\r\n127\r\n2\r\n";
  }
  std::string Path() const { return Dir.string(); }

 private:
  fs::path Dir;
};

// The practice history goes to the scratch directory, never to the user's own.
inline std::vector<std::string> Environment(const Scratch& dir) {
  return {"TERM=xterm-256color", std::string("JACK_DEFAULT_SERVER=") + JackServer::Name,
          "JACK_NO_START_SERVER=1", "LC_ALL=C.UTF-8", "XDG_STATE_HOME=" + dir.Path()};
}

// A program under the probe: Tonaril or the floor.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual const char* Name() const = 0;
  virtual const char* Client() const = 0;
  virtual const char* Title() const = 0;
  virtual std::vector<std::string> Command(int noteMs) const = 0;
  // Starts it, connected to the probe, ready for its first answer (Tonaril: the first question
  // asked; both: nothing heard left over). noteMs 0: for answers, short questions and no note ends.
  virtual bool Start(ProbeClient& probe, const Scratch& dir, int noteMs) = 0;
  // One answer: plays ahead (burst bytes first), then the answer; gives the cycle it was written
  // in.
  virtual std::optional<Played> Answer(ProbeClient& probe, int burstMessages, uint32_t tag) = 0;
  // After an answer and its reply: ready for the next one.
  virtual bool Next(ProbeClient& probe) = 0;
  // Plays one note (Tonaril: the question's replay; the floor: a note-on it echoes and ends).
  virtual bool StartNote(ProbeClient& probe) = 0;
  // After the note has ended: ready for the next.
  virtual void AfterNote() {}
  std::unique_ptr<PtySubject> Pty;
  size_t Mark = 0;  // terminal output already looked at
  std::string Why;  // what a failed step waited for
  bool Failed(const char* why) {
    Why = why;
    return false;
  }
};

inline void PlayBurst(ProbeClient& probe, int messages) {
  const uint8_t aftertouch[3] = {0xA0, 0x3C, 0x40};
  for (int i = 0; i < messages; ++i) {
    while (!probe.Play(aftertouch, 3, 0))
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

class TonarilSubject : public Subject {
 public:
  TonarilSubject(std::string binary, std::vector<std::string> arguments)
      : Binary(std::move(binary)), Arguments(std::move(arguments)) {}
  const char* Name() const override { return "Tonaril"; }
  const char* Client() const override { return "Tonaril"; }
  const char* Title() const override { return "absolute pitch"; }
  std::vector<std::string> Command(int) const override {
    std::vector<std::string> command{Binary};
    command.insert(command.end(), Arguments.begin(), Arguments.end());
    return command;
  }

  bool Start(ProbeClient& probe, const Scratch& dir, int noteMs) override {
    dir.Settings(noteMs > 0 ? noteMs : 100);
    Mark = 0;
    Pty = std::make_unique<PtySubject>(Command(noteMs), Environment(dir), dir.Path());
    if (!Pty->WaitFor("Choose the Notes", 0, 10000)) return Failed("the note-set menu");
    Pty->Type("\r");
    if (!Pty->WaitFor("Choose the octave", 0, 10000)) return Failed("the octave menu");
    if (!probe.ConnectTo(Client(), 10000)) return Failed("the program's JACK ports");
    probe.DropHeard();
    Pty->Type("\r");
    return AwaitQuestion(probe);
  }

  std::optional<Played> Answer(ProbeClient& probe, int burstMessages, uint32_t tag) override {
    Pause(3, 20);  // the program sleeps in its wait; answers come at any phase of the cycle
    probe.DropHeard();
    Mark = Pty->OutputSize();
    PlayBurst(probe, burstMessages);
    const uint8_t answer[3] = {0x90, static_cast<uint8_t>(QuestionNote + 12), 64};
    probe.Play(answer, 3, tag);
    return probe.WaitPlayed(tag, 10000);
  }

  bool Next(ProbeClient& probe) override { return AwaitQuestion(probe); }

  // From the answer prompt, as a user would: O opens the options form, four Downs reach the patch,
  // three digits fill its field (typed over what it held), Enter accepts; then the next question.
  bool ChangePatch(ProbeClient& probe, int patch) {
    probe.DropHeard();
    Mark = Pty->OutputSize();
    Pty->Type("o");
    const auto form = Pty->WaitFor("Text Foreground Color For Menus", Mark, 5000);
    if (!form) return Failed("the options form");
    Mark = form->End;
    // A key at a time, some 50 ms apart, as a user types them: the form drops keys typed ahead.
    for (int field = 1; field < 5; ++field) {
      Pause(50, 60);
      Pty->Type("\x1b[B");
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", patch);
    for (const char* digit = digits; *digit; ++digit) {
      Pause(50, 60);
      Pty->Type(std::string(1, *digit));
    }
    Pause(50, 60);
    Pty->Type("\r");
    return AwaitQuestion(probe);
  }

  void AfterNote() override {
    if (const auto prompt = Pty->WaitFor("Play the note", Mark, 5000)) Mark = prompt->End;
  }

  bool StartNote(ProbeClient& probe) override {
    Mark = Pty->OutputSize();
    probe.DropHeard();
    Pty->Type(" ");  // replays the question's note
    return true;
  }

  // The question's note, sounded and ended, and the prompt on the terminal after it.
  bool AwaitQuestion(ProbeClient& probe) {
    const auto on = HearUntil(probe, IsNoteOn, 10000);
    if (!on) return Failed("the question's note-on");
    QuestionNote = on->Bytes[1];
    if (!HearUntil(probe, IsNoteEnd, 10000)) return Failed("the question's note-off");
    const auto prompt = Pty->WaitFor("Play the note", Mark, 10000);
    if (!prompt) return Failed("the prompt");
    Mark = prompt->End;
    return true;
  }

 private:
  std::string Binary;
  std::vector<std::string> Arguments;
  int QuestionNote = 60;
};

class EchoSubject : public Subject {
 public:
  explicit EchoSubject(std::string self) : Self(std::move(self)) {}
  const char* Name() const override { return "echo floor"; }
  const char* Client() const override { return "echo"; }
  const char* Title() const override { return EchoTitle; }
  std::vector<std::string> Command(int noteMs) const override {
    return {Self, "--echo", "--note-ms", std::to_string(noteMs)};
  }

  bool Start(ProbeClient& probe, const Scratch& dir, int noteMs) override {
    Mark = 0;
    Pty = std::make_unique<PtySubject>(Command(noteMs), Environment(dir), dir.Path());
    if (!Pty->WaitFor(Title(), 0, 10000)) return Failed("the title");
    if (!probe.ConnectTo(Client(), 10000)) return Failed("the program's JACK ports");
    probe.DropHeard();
    return true;
  }

  std::optional<Played> Answer(ProbeClient& probe, int burstMessages, uint32_t tag) override {
    Pause(20, 40);
    probe.DropHeard();
    Mark = Pty->OutputSize();
    PlayBurst(probe, burstMessages);
    const uint8_t note[3] = {0x90, 60, 64};
    probe.Play(note, 3, tag);
    return probe.WaitPlayed(tag, 10000);
  }

  bool Next(ProbeClient&) override { return true; }

  bool StartNote(ProbeClient& probe) override {
    Mark = Pty->OutputSize();
    probe.DropHeard();
    const uint8_t note[3] = {0x90, 60, 64};
    probe.Play(note, 3, 0);
    return true;
  }

 private:
  std::string Self;
};

}  // namespace jackbench
