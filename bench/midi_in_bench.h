#pragma once
// MIDI IN traffic during the wait for an answer, on the real clock and the real threads: a feeding
// thread hands bytes to the card's MIDI IN as a MIDI callback does, the program runs on the main
// thread. An answer counts when the wait's clean-up sends its first MIDI OUT byte.
//   burst   N channel aftertouch messages (A0 3C 40) and the answer behind them, handed over in one
//           piece, against the answer alone in the same run;
//   stream  aftertouch and pitch bend at the MIDI wire's full rate (3125 bytes a second) for a
//           while, with an answer about every second in place of one message.
// Both count the bytes dropped anywhere on the way: in the host's hand-over to the card, and in the
// driver's receive queue (a byte that finds it full), the latter seen by a handler that stands in
// front of the driver's on its interrupt vector.
#include <cstdint>
#include <vector>

namespace bench {

struct BurstFigures {
  int Messages = 0;
  std::vector<double> AloneMicros;   // answer alone: handed over -> counted
  std::vector<double> BehindMicros;  // answer behind the burst: burst handed over -> counted
  double DrainBytesPerSecond = 0;    // median bytes of the burst per second of its wait
  int Answers = 0;                   // answers handed over
  int Counted = 0;                   // answers the program counted, all correct
  uint64_t Dropped = 0;
};

struct StreamFigures {
  double Seconds = 0;
  uint64_t Bytes = 0;  // handed over, answers included
  int Answers = 0;
  int Counted = 0;  // answers the program counted
  int Correct = 0;
  std::vector<double> AnswerMicros;  // each answer: handed over -> counted
  uint64_t Dropped = 0;
};

BurstFigures MeasureBurst(int rounds, int messages);
StreamFigures MeasureWireStream(double seconds);

}  // namespace bench
