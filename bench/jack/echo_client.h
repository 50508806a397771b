#pragma once
// The floor the bench measures Tonaril against: the least a JACK client with a program thread and
// a terminal can do for the same probe. It prints its title at once, joins JACK as client "echo"
// with ports midi_in and midi_out, and for each note-on that arrives its process callback wakes the
// main thread, which prints "Correct!" and hands the same note-on back for the next cycle, stamped
// with the frame time it was handed over and written at that offset one period later. With a note
// length it also ends each note that long after it echoed it, stamped the same way: notes exact to
// the frame, what a sample-accurate client achieves.
namespace jackbench {

constexpr const char* EchoTitle = "Echo floor: plays back each note-on";

// Runs until SIGTERM or the terminal goes away; the process's exit code.
int RunEcho(int noteMs);

}  // namespace jackbench
