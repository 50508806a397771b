#!/usr/bin/python3
"""Hot-plug and rejoin on JACK, with the real binary in tmux:

- a keyboard (a client with a physical MIDI port) that registers after Tonaril started is connected
  to Tonaril:midi_in as one found at start, and its note answers a question;
- the server is killed: the status line says "in JACK: server gone" and the program goes on;
- a server of the same name starts again: Tonaril rejoins with its ports, the status line says so,
  a keyboard plugged in then is connected, and its note answers a question.

Reuses the helpers of midi_system_test.py.
Usage: jack_rejoin_test.py TONARIL_BINARY
"""
import os
import re
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from midi_system_test import FakeKeyboard, Jack, Tester, check, run_jack_test  # noqa: E402
from tmux_pane import Tmux, ends_with_bye, has, pass_start_menus, wait_for  # noqa: E402


def answer_with(tmux, tester, keyboard, answered):
    """Hears the question note, answers it on the keyboard in another octave, waits for the
    score."""
    (_, note, _), = tester.note_ons(1, timeout=20)
    wait_for("the answer prompt", has(tmux, "Play the note"))
    keyboard.play(note + 12 if note + 12 <= 127 else note - 12)
    wait_for("the score with %d right answers" % answered,
             has(tmux, "%d correct answers out of %d (100 percent)" % (answered, answered)))


def wired(screen):
    """The status line names Tonaril's ports. While the last answer's notice ("right: C") shows,
    the line is cut at the screen's edge (a ">" in the last column) within the output's name."""
    line = next((line for line in screen.split("\n") if "in JACK Tonaril:midi_in" in line), "")
    if "out Tonaril:midi_out" in line:
        return True
    cut = re.search(r"  out (Tonaril:[^ ]*)>$", line.rstrip())
    return cut is not None and "Tonaril:midi_out".startswith(cut.group(1))


def main():
    def test(run):
        jack = run.jack
        tmux = run.pane(Tmux("tonaril-jack-rejoin-%d" % os.getpid(), run.binary, run.workdir,
                             {"JACK_DEFAULT_SERVER": run.server}))
        tester = run.closing(Tester())
        tester.connect()
        pass_start_menus(tmux)
        wait_for("the status line wired to JACK",
                 has(tmux, "in JACK Tonaril:midi_in  out Tonaril:midi_out"))

        # A keyboard plugged in while the program runs.
        keyboard = run.closing(FakeKeyboard("latekeys"))
        wait_for("the late keyboard connected to Tonaril",
                 lambda: "Tonaril:midi_in" in jack.connections().get("latekeys:capture", []))
        wait_for("the status line with the keyboard", has(tmux, "in JACK Tonaril:midi_in +1 input"))
        answer_with(tmux, tester, keyboard, 1)
        keyboard.close()
        wait_for("the status line telling the keyboard lost",
                 has(tmux, "in JACK Tonaril:midi_in input lost"))

        # The server dies at once, as on a crash.
        tester.close()
        os.killpg(jack.process.pid, signal.SIGKILL)
        jack.process.wait(timeout=10)
        wait_for("the status line telling the server gone", has(tmux, "in JACK: server gone"))
        wait_for("the synthesizer told silent with it",
                 has(tmux, "synth: no audio output: JACK server gone"))
        check("EXIT=" not in tmux.screen(), "the program ended:\n" + tmux.screen())

        # A server of the same name comes back: Tonaril rejoins with its ports by itself.
        run.jack = jack = Jack(run.server, run.jack.lock)
        wait_for("Tonaril's ports on the new server",
                 lambda: {"Tonaril:midi_in", "Tonaril:midi_out"} <= set(jack.connections()),
                 timeout=20)
        wait_for("the status line wired to JACK again", lambda: wired(tmux.screen()), timeout=20)
        wait_for("the synthesizer's outputs connected again",
                 lambda: jack.connections().get("Tonaril:synth_left") == ["system:playback_1"],
                 timeout=20)
        tester = run.closing(Tester())
        tester.connect()
        keyboard = run.closing(FakeKeyboard("usbkeys"))
        wait_for("the keyboard connected to the rejoined Tonaril",
                 lambda: "Tonaril:midi_in" in jack.connections().get("usbkeys:capture", []))
        # A space replays the note, so that the tester hears it on the new server.
        tmux.keys("Space")
        answer_with(tmux, tester, keyboard, 2)

        tmux.keys("q")
        screen = tmux.ended()
        check(ends_with_bye(screen), "the last screen:\n" + screen)

    return run_jack_test("jack-rejoin", test)


if __name__ == "__main__":
    sys.exit(main())
