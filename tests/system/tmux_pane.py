"""The built program in a pane of its own tmux server, for the system tests written in Python: the
counterpart of tmux_pane.h. The program runs from its directory through pane_shell.sh, as there,
which shows "EXIT=<exit code>" once it has ended and keeps the pane open to be read.
"""
import os
import re
import shutil
import subprocess
import time

PANE_SHELL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pane_shell.sh")
# Ends a pane's tmux server once the test's process has ended, however it ended (see the script).
PANE_GUARD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pane_guard.sh")


class Failure(Exception):
    pass


# Under a sanitizer (scripts/test --sanitize) the program runs several times slower: every bound
# grows by this factor.
TIME_SCALE = float(os.environ.get("TONARIL_TEST_TIME_SCALE", "1"))


def wait_for(what, predicate, timeout=20.0, interval=0.02):
    """Polls predicate until it returns something true, and gives that; bounded, and names what
    timed out (what may be a function, to tell the state at that moment)."""
    timeout *= TIME_SCALE
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out after %.1f s waiting for %s"
                          % (timeout, what() if callable(what) else what))
        time.sleep(interval)


def sample_settings(note_length_ms=2000):
    """A settings file as the program writes it: the defaults, with the note length given (the
    counterpart of tests/support/sample_settings.h)."""
    values = [15, 1, note_length_ms, 1, 2, 0, 127, 2]
    return b"".join(b"%d\r\n" % value for value in values)


class Tmux:
    """The program in a pane of the tmux server named socket (unique to the run), started in workdir
    with the environment variables given besides the test's own, and the arguments given. The
    practice history, the user's settings folder and the log go into workdir, not the user's."""

    def __init__(self, socket, binary, workdir, variables=None, width=80, height=30, arguments=()):
        self.socket = socket
        self.base = ["tmux", "-L", socket, "-f", "/dev/null"]
        # The guard reads a pipe whose write end only this process holds (a pipe's ends are not
        # inherited here: the tmux server never holds it), so that it sees the end of this process.
        read_end, self.guard = os.pipe()
        subprocess.run([PANE_GUARD, shutil.which("tmux") or "tmux", socket], stdin=read_end,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        os.close(read_end)
        settings = []
        variables = dict({"XDG_STATE_HOME": os.path.join(workdir, "state"),
                          "XDG_CONFIG_HOME": os.path.join(workdir, "config")}, **(variables or {}))
        for name, value in variables.items():
            settings += ["-e", "%s=%s" % (name, value)]
        self.run("new-session", "-d", "-s", "t", "-x", str(width), "-y", str(height), "-c", workdir,
                 *settings, PANE_SHELL, binary, *arguments)

    def run(self, *args):
        return subprocess.run([*self.base, *args], capture_output=True, text=True, timeout=10)

    def screen(self, attributes=False):
        result = self.run("capture-pane", "-p", "-t", "t", *(["-e"] if attributes else []))
        return result.stdout if result.returncode == 0 else ""

    def pc_look(self):
        """The PC's 25 rows with their attributes: the status line below them changes on its own
        (the MIDI system and the synthesizer come up while the first menu shows)."""
        return "\n".join(self.screen(attributes=True).split("\n")[:25])

    def keys(self, *keys):
        self.run("send-keys", "-t", "t", *keys)

    def raw(self, data):
        """Bytes into the pane, as a terminal would send them."""
        self.run("send-keys", "-t", "t", "-H", *["%02x" % b for b in data])

    def ended(self, timeout=20):
        """Waits until the program has ended and gives the pane's last screen."""
        return wait_for("the end of the program",
                        lambda: (lambda s: s if "EXIT=" in s else None)(self.screen()),
                        timeout=timeout)

    def kill(self):
        self.run("kill-server")
        if self.guard is not None:
            os.close(self.guard)
            self.guard = None


REPORT_LINE = re.compile(r"^\S*tonaril: (no sound|no MIDI|soundfont):")


def without_library_report(screen):
    """The pane's text without the lines Tonaril prints on stderr after its last screen for the
    parts of the sound that did not work on this machine ("tonaril: no sound: ...", "tonaril: no
    MIDI: ...", each with the lines it wraps onto, indented)."""
    kept, in_report = [], False
    for line in screen.split("\n"):
        if REPORT_LINE.search(line):
            in_report = True
        elif not (in_report and line.startswith("  ") and line.strip()):
            in_report = False
        if not in_report:
            kept.append(line)
    return "\n".join(kept)


def has(tmux, text):
    """A predicate for wait_for: the pane shows the text."""
    return lambda: text in tmux.screen()


def changes_from(tmux, look):
    """A predicate for wait_for: the PC's rows no longer look as given (tmux.pc_look()), so that
    the program has taken the key that changes them and the next one may follow."""
    return lambda: tmux.pc_look() != look


def pass_start_menus(tmux, moves=()):
    """Passes the start-up menus: the note-set menu under the title box, where the keys in moves
    are pressed first, then Enter, and the octave menu, Enter. The program empties its type-ahead
    after each key it takes, so each key goes only once the screen it is meant for shows: the menu
    it opens, or a look of the PC's rows it changes from (the counterpart of PassStartMenus in
    tmux_pane.h)."""
    wait_for("the note-set menu", has(tmux, "Choose the Notes to Practice"))
    for key in moves:
        look = tmux.pc_look()
        tmux.keys(key)
        wait_for("the note-set menu to take %s" % key, changes_from(tmux, look))
    tmux.keys("Enter")
    wait_for("the octave-range menu", has(tmux, "Choose the octave"))
    tmux.keys("Enter")


def to_first_question(tmux, moves=()):
    """Passes the start-up menus (see pass_start_menus) and waits for the first question's answer
    prompt, which shows once its note has sounded."""
    pass_start_menus(tmux, moves)
    wait_for("the answer prompt", has(tmux, "Play the note"))


def ends_with_bye(screen):
    """The pane's last screen ends as a program's end leaves it: "Bye", the session's summary when
    there were answers or the course's standing with --course, and the shell's line with exit code
    0 (the report of the sound libraries' messages left out)."""
    return re.search(r"(^|\n)Bye\n(\n(This session|Course): [^\n]*\n([^\n]*\n)*)?EXIT=0\n",
                     without_library_report(screen)) is not None
