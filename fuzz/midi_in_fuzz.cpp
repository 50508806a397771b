// MIDI IN on its whole way to the answer: arbitrary bytes, in messages as a MIDI back end hands
// them over and at arbitrary moments, go through the host's filter into the card's MIDI IN, its
// FIFO, the driver's interrupt handler and receive queue, and the program's wait for an answer on a
// scripted PC. Checked against a plain model of the answer rule (the first data byte behind the
// first 0x90 that reached the card): the answer counted is the model's, the receive queue never
// holds more than its size, and the wait always ends (when the input holds no answer, a key ends it
// once all is read).
//
// The input is a list of messages, each a control byte and up to 63 bytes:
//   bits 0-5  how many bytes follow
//   bit 6     the program polls once more before this message arrives
//   bit 7     a burst: the message arrives BurstRepeats times over at once, whether or not
//             the queue has room for it
// Other messages arrive only when the queue has room for them and all before them have reached it,
// so that nothing is lost and the model must match exactly. Once a burst may have overflowed the
// queue, the answer must still be one the model could give for some of the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "midi/mpu401_driver.h"
#include "pc/devices/mpu401.h"
#include "practice/practice_loop.h"
#include "practice/program_midi.h"
#include "support/scripted_pc.h"
#include "shared/module_state.h"
#ifdef TONARIL_FUZZ_HOST_FILTER
#include "host/sound/midi_systems/midi_host.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "MIDI IN fuzz: %s\n", what);
  std::abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// What the host hands on to the card: a message that starts with a status byte other than SysEx,
// time code, clock, tick and active sensing.
bool ModelPasses(const Bytes& message) {
  if (message.empty() || message[0] < 0x80) return false;
  const uint8_t status = message[0];
  return status != 0xF0 && status != 0xF1 && status != 0xF8 && status != 0xF9 && status != 0xFE;
}

// The answer rule: bytes up to the first 0x90 are dropped; behind it, bytes of 0x80 and above are
// skipped and the first one below is the note. Running status and other channels answer nothing.
std::optional<uint8_t> ModelAnswer(std::span<const uint8_t> stream) {
  bool afterStatus = false;
  for (const uint8_t b : stream) {
    if (!afterStatus) {
      afterStatus = b == 0x90;
    } else if (b < 0x80) {
      return b;
    }
  }
  return std::nullopt;
}

// Whether the note could be the answer to some of the stream's bytes, as it is when bytes were
// lost: a data byte somewhere behind a 0x90.
bool AnswerOfSomeBytes(std::span<const uint8_t> stream, uint8_t note) {
  bool afterStatus = false;
  for (const uint8_t b : stream) {
    if (afterStatus && b == note) return true;
    afterStatus = afterStatus || b == 0x90;
  }
  return false;
}

constexpr int BurstRepeats = 16;

struct Message {
  Bytes bytes;
  bool Gap = false;
  bool Burst = false;
};

std::vector<Message> Messages(const uint8_t* data, size_t size) {
  std::vector<Message> messages;
  size_t i = 0;
  while (i < size) {
    const uint8_t control = data[i++];
    Message m;
    m.Gap = control & 0x40;
    m.Burst = control & 0x80;
    const size_t length = std::min<size_t>(control & 0x3F, size - i);
    m.bytes.assign(data + i, data + i + length);
    i += length;
    messages.push_back(std::move(m));
  }
  return messages;
}

constexpr uint8_t KeyCharacter = 'x', KeyScanCode = 0x2D;
// The program takes at least one byte per poll, so the queue has room again within this many polls;
// and a waiting key ends the wait within a few.
constexpr int PollsForRoom = MpuQueueSize + 64;
constexpr int PollsAfterTheKey = 64;
constexpr int QuietPollsBeforeTheKey = 3;

// The scripted PC, handing the messages to its card whenever the program polls in its answer wait.
class MidiInPc : public tonaril::test::ScriptedPc {
 public:
  explicit MidiInPc(std::vector<Message> messages) : Queue(std::move(messages)) {}

  // Time runs while the program runs, a microsecond per look at the clock, so that the driver's
  // time-outs (the acknowledge the card in UART mode never sends) end as soon as on a real PC.
  uint64_t NowMicros() override {
    Clock().AdvanceTo(Clock().NowMicros() + 1);
    return Clock().NowMicros();
  }

  // The harness hands over one paced message per wait; an idle wait lasts until the next clock
  // tick (55 ms), so a long stream would pass the scripted PC's stall limit in virtual time. Each
  // wait here lasts at most a millisecond, about a message's time on the cable.
  void Wait(uint64_t deadlineMicros, pc::WaitKind kind) override {
    if (Answering && Mpu.ReceiveHandler == ReceiveRoutine::Queue) Poll();
    ScriptedPc::Wait(std::min(deadlineMicros, Clock().NowMicros() + 1000), kind);
  }

  bool Answering = false;  // the program is inside its answer wait
  bool Lossy = false;      // a burst may have overflowed the queue
  bool KeyPressed = false;
  Bytes Passed;  // every byte handed to the card, in order

 private:
  void Poll() {
    Check(Mpu.QueueCount <= MpuQueueSize, "the receive queue holds more than its size");
    Check(Machine().Card.Waiting() <= pc::Mpu401::FifoSize, "the card holds more than its FIFO");
    if (KeyPressed) {
      Check(++PollsSinceKey <= PollsAfterTheKey, "the answer wait does not end for a key");
      return;
    }
    // What arrives in one poll reaches the queue whole when the card was empty, all of it fits the
    // card, and the queue has room for all of it.
    const bool cardEmpty = Machine().Card.Waiting() == 0;
    size_t pollBytes = 0;
    while (Next < Queue.size()) {
      const Message& m = Queue[Next];
      if (m.Gap && !GapTaken) {
        GapTaken = true;
        return;
      }
      const size_t repeats = m.Burst ? BurstRepeats : 1;
      const size_t bytes = pollBytes + repeats * m.bytes.size();
      const bool safe =
          cardEmpty && bytes <= pc::Mpu401::FifoSize && Mpu.QueueCount + bytes <= MpuQueueSize;
      if (!m.Burst && !safe) {
        Check(++PollsWithoutRoom <= PollsForRoom, "the answer wait stopped reading the queue");
        return;
      }
      PollsWithoutRoom = 0;
      GapTaken = false;
      ++Next;
      bool passed = false;
      for (size_t repeat = 0; repeat < repeats; ++repeat) passed = HandOver(m.bytes);
      if (!passed) continue;
      Lossy = Lossy || !safe;
      pollBytes = bytes;
      if (!m.Burst) return;  // one paced message per poll
    }
    if (pollBytes != 0) return;
    // Everything is handed over: a key once it has all been read.
    if (Mpu.QueueCount != 0 || Machine().Card.Waiting() != 0) {
      QuietPolls = 0;
      Check(++PollsWithoutRoom <= PollsForRoom, "the answer wait stopped reading the queue");
      return;
    }
    if (++QuietPolls < QuietPollsBeforeTheKey) return;
    Machine().Keys.Push({KeyCharacter, KeyScanCode});
    KeyPressed = true;
  }

  // Through the host's filter, as a back end's message reaches the card; false when it stops there.
  bool HandOver(const Bytes& message) {
    const bool passes = ModelPasses(message);
#ifdef TONARIL_FUZZ_HOST_FILTER
    Check(host::PassesToCard(message.data(), message.size()) == passes,
          "the host's filter is not the model's");
#endif
    if (!passes) return false;
    Machine().FeedMidiIn(message.data(), message.size());
    Passed.insert(Passed.end(), message.begin(), message.end());
    return true;
  }

  std::vector<Message> Queue;
  size_t Next = 0;
  bool GapTaken = false;
  int PollsWithoutRoom = 0;
  int QuietPolls = 0;
  int PollsSinceKey = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ModuleState::ResetAll();
  MidiInPc pc(Messages(data, size));
  const int code = pc.Run([&pc] {
    OpenMidiInterface();
    Practice.AnswerNote = -1;
    pc.Answering = true;
    WaitForAnswer();
    pc.Answering = false;
  });
  Check(code == 0, "the program halted");
  Check(Mpu.QueueCount == 0 && Mpu.ReceiveHandler == ReceiveRoutine::Discard,
        "the wait left input queued");

  const std::optional<uint8_t> model = ModelAnswer(pc.Passed);
  const bool answered = Practice.AnswerNote != -1;
  Check(Practice.Score.AnswerCount == (answered ? 1 : 0),
        "the answer count is not the number of answers");
  Check(Practice.AnswerKey == (answered ? 1 : KeyCharacter),
        "the wait ended neither with the answer nor the key");
  if (!pc.Lossy) {
    Check(answered == model.has_value(),
          answered ? "an answer the model does not give" : "the model's answer was missed");
    Check(!answered || Practice.AnswerNote == *model, "an answer other than the model's");
  } else {
    Check(model.has_value() || !answered, "an answer where the bytes hold none");
    Check(!answered || AnswerOfSomeBytes(pc.Passed, static_cast<uint8_t>(Practice.AnswerNote)),
          "an answer no 0x90 stands before");
  }
  return 0;
}
