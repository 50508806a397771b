#!/usr/bin/python3
"""The JACK server dies while Tonaril runs on it: the program goes on, still answers a click on its
on-screen piano, and ends cleanly with Esc ("Bye", exit code 0).

The server is the test's own, in a /dev/shm of the test's own (see midi_system_test.py); where the
machine's is shared, a killed server keeps its slot in JACK's registry of servers, and once the test
is done a server of that name starts and stops cleanly, which frees the slot and the shared memory
the killed one left behind.

Reuses the JACK server helpers of midi_system_test.py.
Usage: jack_death_test.py TONARIL_BINARY
"""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from midi_system_test import check, piano_cell, run_jack_test, x10_mouse  # noqa: E402
from tmux_pane import Tmux, ends_with_bye, has, to_first_question, wait_for  # noqa: E402


def main():
    def test(run):
        jack = run.jack
        tmux = run.pane(Tmux("tonaril-jack-death-%d" % os.getpid(), run.binary, run.workdir,
                             {"JACK_DEFAULT_SERVER": run.server}))

        to_first_question(tmux)
        wait_for("the status line wired to JACK",
                 has(tmux, "in JACK Tonaril:midi_in  out Tonaril:midi_out"))
        wait_for("the built-in synthesizer on JACK audio", has(tmux, "[x] synth: jack"))

        # The server dies at once, as on a crash: no client is told beforehand.
        os.killpg(jack.process.pid, signal.SIGKILL)
        jack.process.wait(timeout=10)
        # The status line tells, within a second or two, and no longer names the ports.
        wait_for("the status line to say the server is gone", has(tmux, "in JACK: server gone"),
                 timeout=5)
        wait_for("the synthesizer silent with it",
                 has(tmux, "synth: no audio output: JACK server gone"), timeout=5)

        # The program goes on: a space replays the note (its MIDI OUT now goes nowhere) ...
        tmux.keys("Space")
        # The prompt goes while the note sounds (a click then would be no answer) and comes back.
        wait_for("the replay", lambda: "Play the note" not in tmux.screen(), interval=0.005)
        wait_for("the answer prompt again", has(tmux, "Play the note"))
        # ... and a click on the on-screen piano answers the question.
        column, row = piano_cell(tmux.screen(), 60)
        tmux.raw(x10_mouse(0, column, row))
        tmux.raw(x10_mouse(3, column, row))
        screen = wait_for("the answer judged",
                          lambda: (lambda s: s if "out of 1 (" in s or "Wrong answer." in s
                                   else None)(tmux.screen()))
        if "Wrong answer." in screen:
            wait_for("the continue prompt", has(tmux, "Press <space> to continue"))
            tmux.keys("Space")
        wait_for("the next question", has(tmux, "Note Number 2"))
        wait_for("the answer prompt", has(tmux, "Play the note"))
        check("EXIT=" not in tmux.screen(), "the program ended:\n" + tmux.screen())

        tmux.keys("Escape")
        screen = tmux.ended()
        check(ends_with_bye(screen), "the last screen:\n" + screen)

    return run_jack_test("jack-death", test)


if __name__ == "__main__":
    sys.exit(main())
