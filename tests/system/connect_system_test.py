#!/usr/bin/python3
"""Tonaril's sound options against a JACK server on its dummy backend: --list-ports lists what can
be connected and marks what a --connect pattern chooses; --connect=PATTERN connects only the
matching keyboard; the status line names the patch the program sent and a soundfont that does not
load; --no-synth --connect=none opens no synthesizer outputs and connects nothing, until the
switch is clicked; and what the sound libraries said goes to the run's log, with one line after the
last screen pointing there.

Two fake keyboards (JACK clients with a physical MIDI output port each, in processes of their own)
and the JACK and tmux helpers of midi_system_test.py, with a server of the test's own.

Usage: connect_system_test.py TONARIL_BINARY
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from midi_system_test import FakeKeyboard, check, run_jack_test, x10_mouse  # noqa: E402
from tmux_pane import Tmux, ends_with_bye, has, to_first_question, wait_for  # noqa: E402

WIDTH = 160  # room for the whole status line


def list_ports(binary, env, *args):
    result = subprocess.run([binary, "--list-ports", *args], env=env, capture_output=True,
                            text=True, timeout=30)
    return result.returncode, result.stdout, result.stderr


def status_line(tmux):
    return next((line for line in tmux.screen().split("\n")
                 if re.match(r"\[[x ]\] synth:", line)), "")


class Run:
    """Tonaril in a tmux pane, run by the pane shell, which shows its exit code afterwards."""

    def __init__(self, name, binary, workdir, env, *args):
        self.tmux = Tmux("tonaril-connect-%s-%d" % (name, os.getpid()), binary, workdir,
                         {"JACK_DEFAULT_SERVER": env["JACK_DEFAULT_SERVER"]}, width=WIDTH,
                         arguments=args)

    def quit(self):
        self.tmux.keys("q")
        return self.tmux.ended()

    def close(self):
        self.tmux.kill()


def main():
    def test(setup):
        jack = setup.jack
        for name in ("usbkeys", "padkeys"):
            setup.closing(FakeKeyboard(name))

        # --list-ports: both keyboards, marked only where the pattern chooses; Tonaril's own
        # client (the one that lists) is not among them.
        code, out, err = list_ports(setup.binary, jack.env, "--midi=jack", "--connect=PAD")
        check(code == 0, "--list-ports exit code %d: %s" % (code, err))
        check(out.startswith("MIDI system: JACK\n"), "--list-ports:\n" + out)
        check(re.search(r"\nSettings: /\S*Tonaril.ini \(.*\)\n$", out), "no settings line:\n" + out)
        check(err == "", "--list-ports said more than its own lines:\n" + err)
        inputs = out.split("Outputs")[0]
        check("* padkeys:capture  [hardware]" in inputs, "padkeys not chosen:\n" + out)
        check("  usbkeys:capture  [hardware]" in inputs and "* usbkeys" not in inputs,
              "usbkeys listed wrongly:\n" + out)
        check(not re.search(r"^[* ] Tonaril", out, re.M), "Tonaril's own ports listed:\n" + out)
        code, out, _ = list_ports(setup.binary, jack.env, "--midi=jack")
        check("* usbkeys:capture" in out and "* padkeys:capture" in out,
              "without --connect every hardware input is chosen:\n" + out)

        # --connect=pad: only padkeys is connected, and the status line says one input.
        run = Run("pattern", setup.binary, setup.workdir, jack.env, "--midi=jack", "--connect=pad")
        setup.pane(run.tmux)
        wait_for("padkeys connected",
                 lambda: "Tonaril:midi_in" in jack.connections().get("padkeys:capture", []))
        check(jack.connections().get("usbkeys:capture", []) == [],
              "usbkeys connected: %s" % jack.connections().get("usbkeys:capture"))
        wait_for("the status line with one input",
                 has(run.tmux, "in JACK Tonaril:midi_in +1 input"))
        to_first_question(run.tmux)
        wait_for("the patch in the status line", has(run.tmux, "ch 2 \u00b7 Acoustic Grand Piano"))
        run.quit()
        run.close()

        # A soundfont that is not there: named in the status line, the next one plays; after the
        # last screen one line says so and sends the user to the log, which has FluidSynth's
        # complaint once.
        missing = os.path.join(setup.workdir, "missing.sf2")
        run = Run("soundfont", setup.binary, setup.workdir, jack.env, "--midi=jack",
                  "--soundfont=" + missing)
        setup.pane(run.tmux)
        wait_for("the soundfont named", has(run.tmux, "[x] synth: jack, cannot load missing.sf2"))
        to_first_question(run.tmux)
        screen = run.quit()
        check(ends_with_bye(screen), "the last screen:\n" + screen)
        after_bye = screen[screen.find("Bye\n"):].split("EXIT=")[0]
        told = [line for line in after_bye.split("\n")[1:] if line.strip()]
        log = os.path.join(setup.workdir, "state", "tonaril", "tonaril.log")
        joined = after_bye.replace("\n  ", " ")
        check(len(told) >= 1
              and "tonaril: soundfont: cannot load missing.sf2, another played" in joined
              and "; see /" in joined and "tonaril.log" in joined,
              "the line after the last screen:\n" + screen)
        check(all(len(line) <= 80 for line in told), "a line over 80 columns:\n" + screen)
        with open(log) as file:
            report = file.read().split("\n")
        check(any("missing.sf2" in line for line in report),
              "the soundfont not in the log:\n%s" % report)
        check(len(report) == len(set(report)), "a line twice in the log:\n%s" % report)
        run.close()

        # --no-synth --connect=none: no synthesizer client joins, no keyboard is connected.
        run = Run("none", setup.binary, setup.workdir, jack.env, "--midi=jack", "--no-synth",
                  "--connect=none")
        setup.pane(run.tmux)
        wait_for("the status line", has(run.tmux, "[ ] synth: off  in JACK Tonaril:midi_in  out"))
        to_first_question(run.tmux)
        connections = jack.connections()
        check(all(not connections.get(k + ":capture") for k in ("usbkeys", "padkeys")),
              "a keyboard connected with --connect=none: %s" % connections)
        # (It renders in Tonaril's own client, whose audio outputs appear once it is made.)
        check(not any(p.startswith(("Tonaril synth", "Tonaril:synth_")) for p in connections),
              "the synthesizer joined JACK with --no-synth: %s" % sorted(connections))
        # A click on the switch loads it and switches it on.
        row = next(i for i, line in enumerate(run.tmux.screen().split("\n"))
                   if line.startswith("[ ] synth:"))
        run.tmux.raw(x10_mouse(0, 1, row + 1))
        run.tmux.raw(x10_mouse(3, 1, row + 1))
        wait_for("the synthesizer on JACK once switched on", has(run.tmux, "[x] synth: jack"))
        check({"Tonaril:synth_left", "Tonaril:synth_right"} <= set(jack.connections()),
              "no synthesizer outputs on JACK: %s" % sorted(jack.connections()))
        run.quit()

    return run_jack_test("connect", test)


if __name__ == "__main__":
    sys.exit(main())
