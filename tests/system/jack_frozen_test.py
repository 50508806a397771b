#!/usr/bin/python3
"""A JACK server that does not answer (stopped with SIGSTOP) holds Tonaril up nowhere:

- started while the server is stopped, Tonaril shows its title box after the opening's bound (about
  two seconds), says "in JACK: server not answering" (not gone: it may go on), and joins once the
  server goes on (SIGCONT);
- with the server stopped again, Q ends it with "Bye" and exit code 0 within a bound;
- SIGTERM during the start-up wait, and in the question screen with the server stopped, ends it
  within a second.

A server of the test's own (see midi_system_test.py), stopped by its pid at the end.
Reuses the helpers of midi_system_test.py.
Usage: jack_frozen_test.py TONARIL_BINARY
"""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from midi_system_test import check, run_jack_test  # noqa: E402
from tmux_pane import Tmux, ends_with_bye, has, to_first_question, wait_for  # noqa: E402


def program_pid(tmux):
    """The pid of the program the pane's shell runs (the shell's child named after the binary)."""
    shell = tmux.run("display-message", "-p", "-t", "t", "#{pane_pid}").stdout.strip()

    def child():
        try:
            with open("/proc/%s/task/%s/children" % (shell, shell)) as children:
                for pid in children.read().split():
                    with open("/proc/%s/comm" % pid) as comm:
                        if comm.read().strip() == "tonaril":
                            return int(pid)
        except OSError:
            pass
        return None
    return wait_for("the program's process", child, timeout=10)


def start(socket, binary, workdir):
    return Tmux(socket, binary, workdir, {"JACK_DEFAULT_SERVER": os.environ["JACK_DEFAULT_SERVER"]})


def main():
    def test(run):
        jack = run.jack

        # Started while the server is stopped: the opening gives up and the program goes on.
        os.kill(jack.process.pid, signal.SIGSTOP)
        tmux = run.pane(start("tonaril-jack-frozen-a-%d" % os.getpid(), run.binary, run.workdir))
        began = time.monotonic()
        wait_for("the note-set menu", has(tmux, "Choose the Notes to Practice"), timeout=8)
        check(time.monotonic() - began < 6,
              "the title box came after %.1f s" % (time.monotonic() - began))
        to_first_question(tmux)
        wait_for("the status line telling JACK not answering",
                 has(tmux, "in JACK: server not answering"))

        # The server goes on: Tonaril joins it by itself.
        os.kill(jack.process.pid, signal.SIGCONT)
        wait_for("the status line wired to JACK",
                 has(tmux, "in JACK Tonaril:midi_in  out Tonaril:midi_out"), timeout=15)
        check({"Tonaril:midi_in", "Tonaril:midi_out"} <= set(jack.connections()), "Tonaril's ports")

        # Stopped again: Q still ends the program, and its end does not wait for the server.
        os.kill(jack.process.pid, signal.SIGSTOP)
        tmux.keys("q")
        screen = tmux.ended(timeout=3)
        check(ends_with_bye(screen), "the last screen:\n" + screen)

        # SIGTERM while the opening waits for the stopped server.
        tmux = run.pane(start("tonaril-jack-frozen-b-%d" % os.getpid(), run.binary, run.workdir))
        pid = program_pid(tmux)
        time.sleep(0.3)  # well inside the opening's wait (a start, not an assertion)
        os.kill(pid, signal.SIGTERM)
        tmux.ended(timeout=1.0)
        check("EXIT=0" in tmux.screen(), "the last screen:\n" + tmux.screen())

        # SIGTERM in the question screen, the server stopped after Tonaril joined it.
        os.kill(jack.process.pid, signal.SIGCONT)
        tmux = run.pane(start("tonaril-jack-frozen-c-%d" % os.getpid(), run.binary, run.workdir))
        to_first_question(tmux)
        wait_for("the status line wired to JACK",
                 has(tmux, "in JACK Tonaril:midi_in  out Tonaril:midi_out"))
        os.kill(jack.process.pid, signal.SIGSTOP)
        os.kill(program_pid(tmux), signal.SIGTERM)
        screen = tmux.ended(timeout=1.0)
        check(ends_with_bye(screen), "the last screen:\n" + screen)

    return run_jack_test("jack-frozen", test)


if __name__ == "__main__":
    sys.exit(main())
