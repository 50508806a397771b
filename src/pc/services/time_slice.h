#pragma once
// The multiplex interrupt's release of the time slice (INT 2Fh, AX=1680h), which a DOS program
// calls when it has nothing to do, so that a multitasking host can run something else meanwhile.

namespace pc {

// Returns once input may have arrived, or the time of day may have moved on, or at once.
void ReleaseTimeSlice();

}  // namespace pc
