#pragma once
// The sound libraries (ALSA, libjack, FluidSynth) print their own diagnostics on stderr, which
// would land in the middle of the terminal's screen. They are kept instead, in a store of bounded
// size, for the run's log: shortened, each distinct message once with how often it came. The rooms
// that open a library's module hand it KeepLibraryMessage as they open it, and its handlers write
// there from then on.
#include <cstddef>
#include <string>
#include <vector>

namespace host {

struct LibraryMessage {
  std::string Source;  // "ALSA", "JACK", "FluidSynth"
  std::string Text;
  size_t Count = 1;
};

// The messages kept so far, shortened and merged; empties the store. Call it when no library can
// give a message any more (after the MIDI system and the synthesizer are closed).
std::vector<std::string> TakeLibraryMessages();
// The lines TakeLibraryMessages gives for these messages, in their order of first appearance:
// "JACK: cannot connect to server (3 times)".
std::vector<std::string> SummarizeLibraryMessages(const std::vector<LibraryMessage>& messages);
// Keeps a message: the libraries' handlers call it, and tests of the store. Any thread; on one that
// holds no HeldLibraryMessages (libjack's real-time one) it neither locks nor allocates.
void KeepLibraryMessage(const char* source, const char* text);

// While it lives, the messages the libraries give on this thread are held apart: Drop forgets
// them (for an attempt whose failure is no news, such as looking for a JACK server that need not
// be there, or an audio driver when another one opens after it); otherwise they join the store when
// it ends.
class HeldLibraryMessages {
 public:
  HeldLibraryMessages();
  ~HeldLibraryMessages();
  HeldLibraryMessages(const HeldLibraryMessages&) = delete;
  HeldLibraryMessages& operator=(const HeldLibraryMessages&) = delete;
  void Drop() { Held.clear(); }

 private:
  std::vector<LibraryMessage> Held;
  std::vector<LibraryMessage>* Outer = nullptr;
};

}  // namespace host
