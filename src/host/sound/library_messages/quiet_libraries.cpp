#include "host/sound/library_messages/quiet_libraries.h"


#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

// What a line keeps of a message: long ones (a library's dump of its state) are cut.
constexpr size_t LineLength = 160;

// Fixed slots, so that a handler called on a real-time thread (libjack's) neither locks nor
// allocates: a slot is claimed by an atomic counter and read only once it is marked ready, and a
// message seen before only counts up. Messages past the last slot are counted, not kept.
struct Slot {
  std::atomic<bool> Ready{false};
  std::atomic<size_t> Count{0};
  char Source[16] = {};
  char Text[LineLength + 8] = {};
};

struct Store {
  std::array<Slot, 64> Slots;
  std::atomic<size_t> Used{0};
  std::atomic<size_t> Overflow{0};
};

Store Kept;
// The messages held apart on this thread, when a HeldLibraryMessages lives here.
thread_local std::vector<LibraryMessage>* HeldHere = nullptr;

// Runs of white space (a trailing newline among them) become one space; nothing at either end.
void Shorten(const char* text, char* out, size_t size) {
  size_t n = 0;
  bool space = false;
  for (const char* c = text; *c && n + 1 < size; ++c) {
    const bool white = *c == ' ' || *c == '\n' || *c == '\t' || *c == '\r';
    if (white) {
      space = n > 0;
      continue;
    }
    if (space && n + 2 < size) out[n++] = ' ';
    space = false;
    out[n++] = *c;
  }
  out[n] = '\0';
  if (n > LineLength) std::strcpy(out + LineLength - 3, "...");
}

void Keep(const char* source, const char* raw) {
  char text[LineLength + 8];
  Shorten(raw, text, sizeof text);
  if (!text[0]) return;
  if (HeldHere) {
    HeldHere->push_back({source, text, 1});
    return;
  }
  const size_t used = std::min(Kept.Used.load(), Kept.Slots.size());
  for (size_t i = 0; i < used; ++i) {
    Slot& slot = Kept.Slots[i];
    if (slot.Ready.load(std::memory_order_acquire) && std::strcmp(slot.Source, source) == 0 &&
        std::strcmp(slot.Text, text) == 0) {
      slot.Count.fetch_add(1);
      return;
    }
  }
  const size_t index = Kept.Used.fetch_add(1);
  if (index >= Kept.Slots.size()) {
    Kept.Overflow.fetch_add(1);
    return;
  }
  Slot& slot = Kept.Slots[index];
  std::snprintf(slot.Source, sizeof slot.Source, "%s", source);
  std::snprintf(slot.Text, sizeof slot.Text, "%s", text);
  slot.Count.store(1);
  slot.Ready.store(true, std::memory_order_release);
}

// Lines that only trace, inside the library, a failure another line names: alsa-lib's walk through
// its configuration when a device is not there, libjack's clean-up after a failed connection.
bool IsTrace(const std::string& source, const std::string& text) {
  const auto starts = [&](const char* prefix) { return text.rfind(prefix, 0) == 0; };
  if (source == "ALSA")
    return (starts("function snd_func_") && text.find(" returned error") != std::string::npos) ||
           starts("error evaluating ") || starts("Evaluate error");
  if (source == "JACK")
    return starts("JackShmReadWritePtr::") || starts("Cannot connect to server request channel");
  return false;
}

}  // namespace

void KeepLibraryMessage(const char* source, const char* text) { Keep(source, text); }

std::vector<std::string> TakeLibraryMessages() {
  std::vector<LibraryMessage> messages;
  const size_t used = std::min(Kept.Used.load(), Kept.Slots.size());
  for (size_t i = 0; i < used; ++i) {
    Slot& slot = Kept.Slots[i];
    if (!slot.Ready.load(std::memory_order_acquire)) continue;
    messages.push_back({slot.Source, slot.Text, slot.Count.load()});
    slot.Ready.store(false);
  }
  Kept.Used.store(0);
  std::vector<std::string> lines = SummarizeLibraryMessages(messages);
  if (const size_t more = Kept.Overflow.exchange(0))
    lines.push_back("and " + std::to_string(more) + (more == 1 ? " message" : " messages") +
                    " more");
  return lines;
}

std::vector<std::string> SummarizeLibraryMessages(const std::vector<LibraryMessage>& messages) {
  std::vector<LibraryMessage> merged;
  for (const LibraryMessage& message : messages) {
    char text[LineLength + 8];
    Shorten(message.Text.c_str(), text, sizeof text);
    if (!text[0] || IsTrace(message.Source, text)) continue;
    bool seen = false;
    for (LibraryMessage& m : merged) {
      if (m.Source == message.Source && m.Text == text) {
        m.Count += message.Count;
        seen = true;
        break;
      }
    }
    if (!seen) merged.push_back({message.Source, text, message.Count});
  }
  std::vector<std::string> lines;
  for (const LibraryMessage& m : merged) {
    std::string line = m.Source.empty() ? m.Text : m.Source + ": " + m.Text;
    if (m.Count > 1) line += " (" + std::to_string(m.Count) + " times)";
    lines.push_back(std::move(line));
  }
  return lines;
}

HeldLibraryMessages::HeldLibraryMessages() : Outer(HeldHere) { HeldHere = &Held; }

HeldLibraryMessages::~HeldLibraryMessages() {
  HeldHere = Outer;
  for (const LibraryMessage& message : Held)
    for (size_t i = 0; i < message.Count; ++i) Keep(message.Source.c_str(), message.Text.c_str());
}

}  // namespace host
