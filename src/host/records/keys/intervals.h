#pragma once
// The interval from a reference note to the question's, as the statistics name it: its size within
// an octave (P1, m2, M2, m3, M3, P4, TT, P5, m6, M6, m7, M7, P8) and its direction, a larger one as
// that plus octaves. Pure.
#include <string>

namespace host {

// semitones: the question's note less the reference's. "P1" for 0, "M3 up", "m2 down", "P8 up",
// "M2 up + 1 octave", "P5 down + 2 octaves".
std::string IntervalName(int semitones);
// The order the statistics list intervals in: by size, the one up before the one down.
bool IntervalBefore(int a, int b);

}  // namespace host
