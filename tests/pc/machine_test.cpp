// The emulated PC as a whole: its bus, the host threads' MIDI inlets into the card, the exit chain
// and the idle wait.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pc/services/cpu.h"
#include "pc/services/exit_chain.h"
#include "pc/services/dos_time.h"
#include "pc/services/io.h"
#include "pc/services/time_slice.h"
#include "pc/machine.h"
#include "pc/services/vectors.h"
#include "support/scripted_pc.h"

namespace {

using tonaril::test::ScriptedPc;

TEST(Bus, AddressWithNoDeviceReadsFF) {
  ScriptedPc pc({.CardPresent = false});
  EXPECT_EQ(pc::In(0x330), 0xFF);
  EXPECT_EQ(pc::In(0x331), 0xFF);
  EXPECT_EQ(pc::In(0x123), 0xFF);
  EXPECT_EQ(pc::In(0x21), pc::Pic::PowerOnMask);
}

std::vector<int> Order;
pc::ExitProc OlderHandler = nullptr;
void NewerHandler() {
  Order.push_back(2);
  pc::SetExitProc(OlderHandler);
}
void FirstHandler() { Order.push_back(1); }

// The card in UART mode with interrupts off, so that MIDI IN bytes wait at its data port.
void CardListens() {
  pc::DisableInterrupts();
  pc::Out(0x331, 0x3F);
  pc::In(0x330);
}

// Every byte that reaches the card's data port, read as a program reads them: it waits a moment
// whenever the card is empty, and the card takes the next FIFO's worth of what was handed in at
// each wait of the program's.
std::vector<uint8_t> CardBytes() {
  std::vector<uint8_t> bytes;
  for (;;) {
    while ((pc::In(0x331) & 0x80) == 0) bytes.push_back(pc::In(0x330));
    pc::DelayMs(1);
    if ((pc::In(0x331) & 0x80) != 0) return bytes;  // nothing came in meanwhile
  }
}

TEST(MidiIn, MessagesOfTwoInletsReachTheCardWholeNeverMixed) {
  ScriptedPc pc;
  CardListens();
  pc::MidiInlet* keyboard = pc.Machine().AddMidiInlet();
  pc::MidiInlet* sequencer = pc.Machine().AddMidiInlet();
  ASSERT_TRUE(keyboard && sequencer);
  // More than the card's FIFO holds from each, so that the card fills in the middle of a message
  // and the rest of it must come before anything of the other inlet.
  std::vector<uint8_t> expectedKeyboard, expectedSequencer;
  for (uint8_t n = 0; n < 40; ++n) {
    const uint8_t note[] = {0x90, n, 0x40};
    const uint8_t bend[] = {0xE1, n, 0x7F, 0xE1, n, 0x00};  // two messages fed as one
    keyboard->Feed(note, sizeof note);
    sequencer->Feed(bend, sizeof bend);
    expectedKeyboard.insert(expectedKeyboard.end(), note, note + 3);
    expectedSequencer.insert(expectedSequencer.end(), bend, bend + 6);
  }
  std::vector<uint8_t> received;
  for (int round = 0; round < 100; ++round) {
    const auto bytes = CardBytes();
    received.insert(received.end(), bytes.begin(), bytes.end());
  }
  // Split by source: each inlet's bytes in order, and every feed whole (a 0xE1 feed is six bytes).
  std::vector<uint8_t> fromKeyboard, fromSequencer;
  for (size_t i = 0; i < received.size();) {
    const size_t length = received[i] == 0x90 ? 3 : 6;
    ASSERT_LE(i + length, received.size());
    auto& into = received[i] == 0x90 ? fromKeyboard : fromSequencer;
    for (size_t k = 1; k < length; ++k)
      ASSERT_EQ(received[i + k] >= 0x80, k == 3) << "a feed split at " << i;
    into.insert(into.end(), received.begin() + i, received.begin() + i + length);
    i += length;
  }
  EXPECT_EQ(fromKeyboard, expectedKeyboard);
  EXPECT_EQ(fromSequencer, expectedSequencer);
  EXPECT_EQ(pc.Machine().MidiInDroppedMessages(), 0u);
}

TEST(MidiIn, FullInletDropsWholeMessagesCountsThemAndTakesMoreOnceDrained) {
  ScriptedPc pc;
  CardListens();
  pc::MidiInlet* inlet = pc.Machine().AddMidiInlet();
  // Nothing drains while no pc service is called: feed until the ring refuses.
  const uint8_t note[] = {0x90, 0x3C, 0x40};
  size_t fed = 0;
  while (inlet->DroppedMessages() == 0) {
    inlet->Feed(note, sizeof note);
    ++fed;
  }
  for (int i = 0; i < 9; ++i) inlet->Feed(note, sizeof note);
  EXPECT_EQ(inlet->DroppedMessages(), 10u);
  EXPECT_EQ(inlet->DroppedBytes(), 30u);
  EXPECT_EQ(pc.Machine().MidiInDroppedMessages(), 10u);
  EXPECT_EQ(pc.Machine().MidiInDroppedBytes(), 30u);
  EXPECT_GT(fed, 1000u);  // the ring holds what a keyboard plays in a second or more

  size_t received = 0;
  for (size_t round = 0; round < fed; ++round) {
    const auto bytes = CardBytes();
    ASSERT_EQ(bytes.size() % 3, 0u);
    received += bytes.size();
    if (bytes.empty()) break;
  }
  EXPECT_EQ(received, 3 * (fed - 1));  // all that went in, and nothing of what was dropped
  inlet->Feed(note, sizeof note);
  EXPECT_EQ(CardBytes(), std::vector<uint8_t>(note, note + 3));
  EXPECT_EQ(inlet->DroppedMessages(), 10u);
}

TEST(MidiIn, LongFeedGoesInPiecesAndInletsRunOut) {
  ScriptedPc pc;
  CardListens();
  // The machine's own inlet takes a feed longer than a piece: all of it arrives, in order.
  std::vector<uint8_t> bytes(3 * pc::MidiInlet::MaxPiece + 7);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 0x80);
  pc.Machine().FeedMidiIn(bytes.data(), bytes.size());
  std::vector<uint8_t> received;
  while (received.size() < bytes.size()) {
    const auto more = CardBytes();
    if (more.empty()) break;
    received.insert(received.end(), more.begin(), more.end());
  }
  EXPECT_EQ(received, bytes);

  // The own inlet is one of MaxMidiInlets; past them there are no more.
  for (size_t i = 1; i < pc::Machine::MaxMidiInlets; ++i)
    EXPECT_NE(pc.Machine().AddMidiInlet(), nullptr) << i;
  EXPECT_EQ(pc.Machine().AddMidiInlet(), nullptr);
}

// A host thread feeds while the program's thread drains: every byte arrives once, in order.
TEST(MidiIn, FeedFromAnotherThreadWhileTheProgramDrains) {
  ScriptedPc pc;
  CardListens();
  pc::MidiInlet* inlet = pc.Machine().AddMidiInlet();
  constexpr int Messages = 20'000;
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    for (int n = 0; n < Messages; ++n) {
      const uint8_t message[] = {0xA0, static_cast<uint8_t>(n & 0x7F),
                                 static_cast<uint8_t>((n >> 7) & 0x7F)};
      // Fed again until it goes in, rather than dropped, so that every message is checked.
      for (;;) {
        const uint64_t dropsBefore = inlet->DroppedMessages();
        inlet->Feed(message, sizeof message);
        if (inlet->DroppedMessages() == dropsBefore) break;
        std::this_thread::yield();
      }
    }
    done = true;
  });
  std::vector<uint8_t> received;
  for (;;) {
    const auto more = CardBytes();
    received.insert(received.end(), more.begin(), more.end());
    if (more.empty() && done.load()) {
      const auto rest = CardBytes();
      received.insert(received.end(), rest.begin(), rest.end());
      if (rest.empty()) break;
    }
  }
  feeder.join();
  ASSERT_EQ(received.size(), size_t{3} * Messages);
  for (int n = 0; n < Messages; ++n) {
    ASSERT_EQ(received[3 * n], 0xA0) << n;
    ASSERT_EQ(received[3 * n + 1] | received[3 * n + 2] << 7, n & 0x3FFF) << n;
  }
}

TEST(ExitChain, RunsNewestFirstAndHandsBackTheCode) {
  ScriptedPc pc;
  Order.clear();
  const int code = pc.Run([] {
    pc::SetExitProc(FirstHandler);
    OlderHandler = pc::GetExitProc();
    pc::SetExitProc(NewerHandler);
    pc::Halt(3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(Order, (std::vector<int>{2, 1}));
}

TEST(ExitChain, StopRequestHaltsAtTheNextServiceCall) {
  ScriptedPc pc;
  Order.clear();
  const int code = pc.Run([] {
    pc::SetExitProc(FirstHandler);
    pc::Current().RequestStop();
    pc::In(0x21);
    Order.push_back(99);  // never reached
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Order, (std::vector<int>{1}));
}

// An idle wait lasts until the next tick only when the program has looked at the clock since its
// last one: otherwise nothing it could see changes before input comes, and the wait runs to its
// long bound.
TEST(TimeSlice, IdleWaitEndsAtTheNextTickOnlyAfterTheProgramLookedAtTheClock) {
  struct Case {
    const char* Looks;
    void (*Look)();
    bool Watched;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"the BIOS tick count", [] { pc::BiosTickCount(); }, true},
      {"the DOS time of day", [] { pc::GetTimeOfDay(); }, true},
      {"the 8253's counter",
       [] {
         pc::Out(0x43, 0x00);
         pc::In(0x40);
         pc::In(0x40);
       },
       true},
      {"the clock, then waited once already",
       [] {
         pc::BiosTickCount();
         pc::ReleaseTimeSlice();
       },
       false},
  };
  constexpr uint64_t TickMicros = pc::Pit::CountsPerTick * 1'000'000 / pc::Pit::Hertz + 1;
  for (const Case& c : cases) {
    ScriptedPc pc;
    pc::ReleaseTimeSlice();  // the wait the machine's start counts as watched
    c.Look();
    const uint64_t before = pc.NowMicros();
    pc::ReleaseTimeSlice();
    const uint64_t waited = pc.NowMicros() - before;
    if (c.Watched) {
      EXPECT_GT(waited, 0u) << c.Looks;
      EXPECT_LE(waited, TickMicros) << c.Looks;
    } else {
      EXPECT_EQ(waited, pc::Machine::UnwatchedIdleMicros) << c.Looks;
    }
  }
}

}  // namespace
