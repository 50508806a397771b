#!/usr/bin/python3
"""Tonaril's real binary in tmux against a JACK server on its dummy backend.

Each test runs with a /dev/shm of its own (private_shm), where its JACK server and clients meet
no other test's: the counterpart of tests/support/host/private_shm.h, which says why. Where it
cannot have one, JACK's registry of servers has eight slots for the whole machine, and a killed
server keeps its slot until a server of the same name starts again; so there the JACK tests (these
and the C++ ones, see tests/support/host/test_jack_server.h) take their server's name from one
small pool, each name held with a lock file while a test runs on it: the tests never hold more
than the pool's slots, and a slot a killed server left is reclaimed by the next server of that
name.

A MIDI client on JACK listens to Tonaril's output port and plays into its input port: it hears each
question note (note-on on channel 2, velocity 80), answers on channel 1, and reads the score from
the screen. A second JACK client stands in for a hardware keyboard (a physical MIDI port) and must
be connected at start. The last answer is a click on the on-screen piano, sent as X10 mouse bytes.

Usage: midi_system_test.py TONARIL_BINARY
"""
import contextlib
import ctypes
import fcntl
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import rtmidi

from tmux_pane import (TIME_SCALE, Failure, Tmux, ends_with_bye, has, pass_start_menus,
                       sample_settings, wait_for)

NOTE_LENGTH_MS = 100  # the shortest the program takes: the answer is read after the note
ROWS = 30  # the PC's 25 rows and the host's panel below
# The server names the JACK tests share out on the machine's /dev/shm (the same in
# test_jack_server.h), and the name in a /dev/shm of the test's own.
SERVER_POOL = ["tonaril-jack-%d" % n for n in range(1, 6)]
PRIVATE_SERVER = "tonaril-test"


def private_shm():
    """Gives the process (and what it starts from now on) a /dev/shm of its own: a mount namespace
    of its own (in a user namespace of its own, as the same user, where the user may not make one)
    with an empty tmpfs on /dev/shm. True when it has one; called while the process has one
    thread."""
    libc = ctypes.CDLL(None, use_errno=True)
    clone_newns, clone_newuser = 0x00020000, 0x10000000
    uid, gid = os.geteuid(), os.getegid()
    if libc.unshare(clone_newns) != 0:
        if libc.unshare(clone_newuser | clone_newns) != 0:
            return False
        try:
            for path, text in [("/proc/self/setgroups", "deny"),
                               ("/proc/self/uid_map", "%d %d 1" % (uid, uid)),
                               ("/proc/self/gid_map", "%d %d 1" % (gid, gid))]:
                with open(path, "w") as proc_file:
                    proc_file.write(text)
        except OSError:
            return False
    ms_nosuid, ms_nodev, ms_rec, ms_private = 0x2, 0x4, 0x4000, 0x40000
    # Nothing mounted here reaches the machine's mounts.
    if libc.mount(None, b"/", None, ms_rec | ms_private, None) != 0:
        return False
    return libc.mount(b"tonaril-test-shm", b"/dev/shm", b"tmpfs", ms_nosuid | ms_nodev,
                      b"mode=1777") == 0


def take_server_name():
    """Waits (bounded) for a name of the pool that no other test holds, and gives it with its lock
    file (the lock goes with the file). A server left running on the name by a test that was killed
    (its pid in the lock file) is ended first."""
    def take():
        for name in SERVER_POOL:
            lock = open("/tmp/%s.lock" % name, "a+")
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                lock.close()
                continue
            end_left_server(lock, name)
            return name, lock
        return None
    return wait_for("a JACK server name free of other tests", take, timeout=100, interval=0.1)


def end_left_server(lock, name):
    """Kills the server whose pid the lock file holds when it still runs as that name's jackd."""
    lock.seek(0)
    text = lock.read().strip()
    if not text.isdigit():
        return
    try:
        with open("/proc/%s/cmdline" % text, "rb") as cmdline:
            words = cmdline.read().split(b"\0")
    except OSError:
        return
    if os.path.basename(words[0]) == b"jackd" and name.encode() in words:
        os.kill(int(text), signal.SIGCONT)
        os.kill(int(text), signal.SIGKILL)


def note_server_pid(lock, pid):
    lock.seek(0)
    lock.truncate()
    lock.write("%d\n" % pid)
    lock.flush()


class JackRun:
    """What one JACK system test holds while it runs (see run_jack_test)."""

    def __init__(self, stack, binary, workdir, server):
        self.stack = stack
        self.server = server  # the JACK server's name, this test's own while it runs
        self.binary = binary
        self.workdir = workdir
        self.jack = None  # the server now; a test that starts another puts it here
        self.panes = []

    def pane(self, tmux):
        """A tmux pane: killed at the end, and shown when the test fails."""
        self.panes.append(tmux)
        self.stack.callback(tmux.kill)
        return tmux

    def closing(self, thing):
        """Anything with close(), closed at the end."""
        self.stack.callback(thing.close)
        return thing


def run_jack_test(name, body, note_length_ms=NOTE_LENGTH_MS):
    """Runs body(run) against a JACK server of its own (run.server: in a /dev/shm of the test's
    own, or else a name of the pool held while it runs), in a scratch directory holding a
    Tonaril.ini; prints the verdict lines and gives the exit code. What body registers with run is
    closed afterwards, newest first, then the server is stopped (on the machine's /dev/shm, a killed
    one's registry slot reclaimed), the name given up and the directory removed."""
    binary = os.path.abspath(sys.argv[1])
    os.environ["JACK_NO_START_SERVER"] = "1"
    with contextlib.ExitStack() as stack:
        workdir = tempfile.mkdtemp(prefix="tonaril-%s-" % name)
        stack.callback(shutil.rmtree, workdir, ignore_errors=True)
        run = JackRun(stack, binary, workdir, None)
        try:
            if private_shm():
                run.server, lock = PRIVATE_SERVER, None
            else:
                run.server, lock = take_server_name()
                stack.callback(lock.close)
            os.environ["JACK_DEFAULT_SERVER"] = run.server
            with open(os.path.join(workdir, "Tonaril.ini"), "wb") as ini:
                ini.write(sample_settings(note_length_ms))
            stack.callback(lambda: run.jack and run.jack.stop())
            run.jack = Jack(run.server, lock)
            body(run)
            print("1 passed, 0 failed")
            return 0
        except Failure as failure:
            print("FAILED:", failure)
            for pane in run.panes:
                screen = pane.screen()
                if screen:
                    print(screen)
            print("0 passed, 1 failed")
            return 1


def dies_with_parent():
    """In the child before exec: the kernel kills it when the test's process ends without having
    stopped it."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None).prctl(pr_set_pdeathsig, signal.SIGKILL)


class Jack:
    """A server of the name given, killed with the test should the test be killed; on the machine's
    /dev/shm its pid goes into the name's lock file, when given, so that the next test on the name
    can end it if this one is killed before it and leaves it behind."""

    def __init__(self, server, lock=None):
        self.env = dict(os.environ, JACK_DEFAULT_SERVER=server, JACK_NO_START_SERVER="1")
        self.lock = lock
        self.process = subprocess.Popen(
            # Periods of 1024 frames (21 ms): with shorter ones, clients without real-time
            # scheduling on a machine busy with other tests miss cycles often enough for the MIDI of
            # a missed cycle (a question note) to be lost.
            ["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "1024"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=dies_with_parent)
        if lock:
            note_server_pid(lock, self.process.pid)
        def up():
            if self.process.poll() is not None:
                raise Failure("jackd -n %s ended at once (its name in use, or JACK's eight slots "
                              "taken)" % server)
            return self.lsp() is not None
        wait_for("the JACK server", up, timeout=15)

    def lsp(self, *args):
        # A jack_lsp has been seen never to end on a loaded machine while other clients joined the
        # server; one that has not ended in 4 s is killed and run again, three times at most.
        for _ in range(3):
            try:
                result = subprocess.run(["jack_lsp", *args], env=self.env, capture_output=True,
                                        text=True, timeout=4)
            except subprocess.TimeoutExpired:
                continue
            return result.stdout if result.returncode == 0 else None
        raise Failure("jack_lsp %s did not end three times in a row" % " ".join(args))

    def connections(self):
        """{port: [connected ports]} from jack_lsp -c."""
        out, table, port = self.lsp("-c") or "", {}, None
        for line in out.splitlines():
            if line.startswith(" ") or line.startswith("\t"):
                table.setdefault(port, []).append(line.strip())
            else:
                port = line.strip()
                table.setdefault(port, [])
        return table

    def stop(self):
        """Ends the server (one a test stopped with SIGSTOP is let go on first, and the clients
        still in it leave first: see clients_left); on the machine's /dev/shm, a server that was
        killed (by the test, or here when it did not end) gets its slot in JACK's registry back
        from a server of the same name, started and stopped for that."""
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGCONT)
            self.clients_left()
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        if self.process.returncode == -signal.SIGKILL and self.lock:
            try:
                Jack(self.env["JACK_DEFAULT_SERVER"], self.lock).stop()
            except Failure as failure:
                print("the killed server's slot was not reclaimed:", failure)

    def clients_left(self, timeout=3):
        """Waits (bounded; no failure) until the server lists no port but its own. A server that
        stops while a client is still leaving it (the program that ended while the server was
        stopped, which it notices only once it goes on) waits for that client for ten times its
        time-out, five seconds."""
        deadline = time.monotonic() + timeout * TIME_SCALE
        while time.monotonic() < deadline:
            ports = self.lsp()
            if ports is None or all(line.startswith("system:") for line in ports.splitlines()):
                return
            time.sleep(0.02)


class KeyboardClient:
    """A JACK client with one physical MIDI output port, as a bridged USB keyboard shows up. Notes
    given to play() go out in its next cycle (a note-on, and the note-off a cycle later)."""

    def __init__(self, name="usbkeys"):
        self.lib = ctypes.CDLL("libjack.so.0")
        # libjack's messages in this process (the server going away at the end) stay off the log.
        self.quiet = ctypes.CFUNCTYPE(None, ctypes.c_char_p)(lambda message: None)
        self.lib.jack_set_error_function(self.quiet)
        self.lib.jack_set_info_function(self.quiet)
        self.lib.jack_client_open.restype = ctypes.c_void_p
        self.lib.jack_client_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p]
        self.lib.jack_port_register.restype = ctypes.c_void_p
        self.lib.jack_port_register.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
                                                ctypes.c_ulong, ctypes.c_ulong]
        self.lib.jack_activate.argtypes = [ctypes.c_void_p]
        self.lib.jack_client_close.argtypes = [ctypes.c_void_p]
        no_start_server = 0x01
        self.client = self.lib.jack_client_open(name.encode(), no_start_server, None)
        if not self.client:
            raise Failure("the fake keyboard could not join the JACK server")
        is_output, is_physical = 0x2, 0x4
        self.port = self.lib.jack_port_register(self.client, b"capture", b"8 bit raw midi",
                                                is_output | is_physical, 0)
        if not self.port:
            raise Failure("the fake keyboard's port could not be registered")
        # A keyboard nobody plays still runs every cycle, with an empty buffer: JACK runs a client
        # connected to its port only once it has, so a client without one would stall that one.
        self.lib.jack_port_get_buffer.restype = ctypes.c_void_p
        self.lib.jack_port_get_buffer.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
        self.lib.jack_midi_clear_buffer.argtypes = [ctypes.c_void_p]
        self.lib.jack_midi_event_write.argtypes = [ctypes.c_void_p, ctypes.c_uint32,
                                                   ctypes.c_char_p, ctypes.c_size_t]
        self.pending = []  # messages for the next cycles, one a cycle
        self.process = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint32, ctypes.c_void_p)(self.cycle)
        self.lib.jack_set_process_callback.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                                                       ctypes.c_void_p]
        self.lib.jack_set_process_callback(self.client, self.process, None)
        self.lib.jack_activate(self.client)

    def cycle(self, frames, _):
        buffer = self.lib.jack_port_get_buffer(self.port, frames)
        self.lib.jack_midi_clear_buffer(buffer)
        if self.pending:
            self.lib.jack_midi_event_write(buffer, 0, self.pending.pop(0), 3)
        return 0

    def play(self, note):
        self.pending += [bytes([0x90, note, 0x40]), bytes([0x80, note, 0x40])]

    def close(self):
        if self.client:
            self.lib.jack_client_close(self.client)
            self.client = None


def keyboard_process(name):
    """The fake keyboard on its own: says "ready", plays the notes of "play N" lines, and lives
    until its stdin closes."""
    try:
        keyboard = KeyboardClient(name)
    except Failure as failure:
        print("failed:", failure, flush=True)
        return 1
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if words[:1] == ["play"]:
            keyboard.play(int(words[1]))
    keyboard.close()
    return 0


class FakeKeyboard:
    """The keyboard client in a process of its own: its process callback is Python, and in this
    process it would wait for the interpreter's lock while the test polls, stalling the JACK
    graph."""

    def __init__(self, name="usbkeys"):
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__),
                                         "--keyboard", name],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 15)
        answer = self.process.stdout.readline().strip() if ready else "no answer"
        if answer != "ready":
            self.close()
            raise Failure("the fake keyboard: " + answer)

    def play(self, note):
        self.process.stdin.write("play %d\n" % note)
        self.process.stdin.flush()

    def close(self):
        if self.process:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
            self.process = None


def joined(make, attempts=5):
    """A client made by make(), a refusal tried again a fifth of a second later, a few times: on
    the machine's /dev/shm, a client of the same name joining another server at the same moment
    takes over this one's socket (see private_shm)."""
    for attempt in range(attempts):
        try:
            return make()
        except rtmidi.SystemError:
            if attempt == attempts - 1:
                raise
            time.sleep(0.2)


class Tester:
    """The MIDI client that answers: listens to Tonaril's output, plays into its input."""

    def __init__(self):
        self.midi_in = joined(lambda: rtmidi.MidiIn(rtmidi.API_UNIX_JACK, "tester"))
        self.midi_in.ignore_types(sysex=True, timing=True, active_sense=True)
        self.midi_out = joined(lambda: rtmidi.MidiOut(rtmidi.API_UNIX_JACK, "tester"))

    def connect(self):
        def find(ports, port):
            for index, name in enumerate(ports):
                if name == port:
                    return index + 1
            return None
        out_index = wait_for("Tonaril's output port",
                             lambda: find(self.midi_in.get_ports(), "Tonaril:midi_out"))
        in_index = wait_for("Tonaril's input port",
                            lambda: find(self.midi_out.get_ports(), "Tonaril:midi_in"))
        self.midi_in.open_port(out_index - 1, "in")
        self.midi_out.open_port(in_index - 1, "out")

    def note_ons(self, count, timeout):
        """The next count note-ons (velocity above 0) Tonaril sends, as (status, note, velocity)."""
        heard = []

        def take():
            while True:
                message = self.midi_in.get_message()
                if not message:
                    return len(heard) >= count
                data = message[0]
                if len(data) == 3 and data[0] & 0xF0 == 0x90 and data[2] > 0:
                    heard.append(tuple(data))
                    if len(heard) >= count:
                        return True
        wait_for("%d note-ons from Tonaril" % count, take, timeout=timeout, interval=0.005)
        return heard

    def play(self, note):
        self.midi_out.send_message([0x90, note, 0x40])
        self.midi_out.send_message([0x80, note, 0x40])

    def close(self):
        # Deleting the objects closes their JACK clients while the server still runs.
        if not hasattr(self, "midi_in"):
            return
        self.midi_in.close_port()
        self.midi_out.close_port()
        del self.midi_in, self.midi_out


def placed_answer(current, answer):
    placed = current // 12 * 12 + answer % 12
    if current - placed > 6:
        placed += 12
    if placed - current > 5:
        placed -= 12
    return placed


def piano_cell(screen, note):
    """Column and row (1-based) of a key of the on-screen piano for the note's pitch class."""
    lines = screen.split("\n")
    status = next((i for i, line in enumerate(lines) if line.startswith("[x] synth:")), None)
    if status is None:
        raise Failure("no piano status line on the screen:\n" + screen)
    # 80 columns: white keys from column 10 (0-based), 4 apart, from C3; black keys over the gap.
    pitch = note % 12
    whites = [0, 2, 4, 5, 7, 9, 11]
    if pitch in whites:
        return 10 + 4 * whites.index(pitch) + 1 + 1, status + 3 + 1  # bottom keyboard row
    return 10 + 4 * whites.index(pitch - 1) + 3 + 1, status + 1 + 1  # upper row, over the gap


def x10_mouse(button, column, row):
    return bytes([0x1B, ord("["), ord("M"), 32 + button, 32 + column, 32 + row])


def check(condition, message):
    if not condition:
        raise Failure(message)


def main():
    def test(run):
        jack = run.jack
        keyboard = run.closing(FakeKeyboard())
        tester = run.closing(Tester())
        tmux = run.pane(Tmux("tonaril-system-%d" % os.getpid(), run.binary, run.workdir,
                             {"JACK_DEFAULT_SERVER": run.server}, height=ROWS))
        tester.connect()

        # Start-up: the note set and the octave range as they come.
        pass_start_menus(tmux)

        # The hardware input was connected at start, and the status line says so.
        wait_for("the keyboard connected to Tonaril",
                 lambda: "Tonaril:midi_in" in jack.connections().get("usbkeys:capture", []))
        wait_for("the status line", has(tmux, "in JACK Tonaril:midi_in +1 input"))
        check(re.search(r"out Tonaril:midi_out\b", tmux.screen()), "out wiring:\n" + tmux.screen())
        # The keyboard is unplugged: Tonaril runs after it in every cycle, and its process callback,
        # in Python, makes the dummy server's short cycles overrun often enough to lose a note.
        keyboard.close()
        wait_for("the built-in synthesizer on JACK audio", has(tmux, "[x] synth: jack"))
        # One client, Tonaril, holds the MIDI ports and the synthesizer's audio outputs: no second
        # client (JACK would call it Tonaril-01 or "Tonaril synth") for the output, the keyboard or
        # the sound, and the audio goes to the system's playback.
        table = jack.connections()
        ports = sorted(p for p in table if re.match(r"Tonaril", p))
        check(ports == ["Tonaril:midi_in", "Tonaril:midi_out",
                        "Tonaril:synth_left", "Tonaril:synth_right"],
              "Tonaril's JACK ports: %s" % ports)
        check(table["Tonaril:synth_left"] == ["system:playback_1"]
              and table["Tonaril:synth_right"] == ["system:playback_2"], "audio wiring: %s" % table)

        # A right answer in another octave.
        (status, note, velocity), = tester.note_ons(1, timeout=20)
        check((status, velocity) == (0x91, 0x50),
              "question note %02x %d %d" % (status, note, velocity))
        wait_for("the answer prompt", has(tmux, "Play the note"))
        tester.play(note + 12 if note + 12 <= 127 else note - 12)
        wait_for("the score with one right answer",
                 has(tmux, "1 correct answers out of 1 (100 percent)"))
        check("Note Number 2" in tmux.screen(), "second question:\n" + tmux.screen())

        # A wrong answer: the screen says so and the right note and the answer alternate seven
        # times.
        (_, note, _), = tester.note_ons(1, timeout=20)
        wait_for("the answer prompt", has(tmux, "Play the note"))
        wrong = note + 1
        tester.play(wrong)
        wait_for("the wrong-answer screen", has(tmux, "Wrong answer."))
        plays = [n for _, n, _ in tester.note_ons(7, timeout=20 + 7 * NOTE_LENGTH_MS / 1000)]
        placed = placed_answer(note, wrong)
        check(plays == [note, placed] * 3 + [note],
              "comparison %s for %d and %d" % (plays, note, placed))
        wait_for("the continue prompt", has(tmux, "Press <space> to continue"))
        tmux.keys("Space")

        # A click on the on-screen piano answers the third question.
        (_, note, _), = tester.note_ons(1, timeout=20)
        wait_for("the answer prompt", has(tmux, "Play the note"))
        column, row = piano_cell(tmux.screen(), note)
        tmux.raw(x10_mouse(0, column, row))
        tmux.raw(x10_mouse(3, column, row))
        wait_for("the score with the click counted",
                 has(tmux, "2 correct answers out of 3 (66 percent)"))

        tmux.keys("q")
        screen = tmux.ended()
        check(ends_with_bye(screen), "the last screen:\n" + screen)
        with open(os.path.join(run.workdir, "Tonaril.ini"), "rb") as ini:
            check(ini.read().split(b"\r\n")[2] == b"%d" % NOTE_LENGTH_MS, "settings file rewritten")

    return run_jack_test("system", test)


if __name__ == "__main__":
    sys.exit(keyboard_process(sys.argv[2]) if sys.argv[1:2] == ["--keyboard"] else main())
