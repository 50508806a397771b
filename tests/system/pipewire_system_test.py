#!/usr/bin/python3
"""Tonaril on the desktop's sound server: a PipeWire session of the test's own (pipewire,
wireplumber, pipewire-pulse and a null sink, in a runtime folder of its own, with a session bus of
its own, which wireplumber needs).

1. `tonaril` with no options plays its question note on the built-in synthesizer through
   PipeWire's PulseAudio face: recorded from the sink's monitor, its pitch (harmonic product
   spectrum of an FFT) is a note of equal temperament, and its peak about -12 dBFS; the note's pitch
   class played back on the keyboard piano is counted correct.
2. Under pw-jack, Tonaril joins PipeWire's graph as a JACK client: a JACK client of the test's (on
   PipeWire's libjack) hears the question note on Tonaril:midi_out and answers it on
   Tonaril:midi_in, and the answer is counted.

Exits 77 (a skip) only when PipeWire itself cannot start here, or under ThreadSanitizer.

Usage: pipewire_system_test.py TONARIL_BINARY
"""
import contextlib
import ctypes
import glob
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

from tmux_pane import Failure, Tmux, has, pass_start_menus, to_first_question, wait_for

RATE = 48000
SINK = "tonaril_desktop_sink"
TAG = "tonaril-desktop-pw-%d" % os.getpid()
NOTE_LENGTH_MS = 600
JACK_NOTE_LENGTH_MS = 300
LEVEL_DBFS = -12.0
LEVEL_TOLERANCE_DB = 4.0
PITCH_TOLERANCE_CENTS = 30
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
PIANO_ROW = "awsedftgyhuj"  # the keyboard piano's keys from C up, one a semitone


def write_settings(workdir, note_length_ms):
    with open(os.path.join(workdir, "Tonaril.ini"), "wb") as ini:
        ini.write(b"".join(b"%d\r\n" % v for v in (15, 1, note_length_ms, 4, 2, 0, 127, 2)))


class Skip(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class Session:
    """The PipeWire session: each process started here, stopped by its pid, newest first."""

    def __init__(self, stack, runtime):
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime, PIPEWIRE_RUNTIME_DIR=runtime,
                        XDG_STATE_HOME=os.path.join(runtime, "state"),
                        XDG_CONFIG_HOME=os.path.join(runtime, "config"),
                        DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(runtime, "bus"))
        self.env.pop("PULSE_SERVER", None)
        self.env.pop("JACK_DEFAULT_SERVER", None)
        self.runtime = runtime
        self.stack = stack
        for program in ("pipewire", "wireplumber", "pipewire-pulse", "pactl", "parec",
                        "dbus-daemon"):
            if not shutil.which(program):
                raise Skip("%s is not installed (scripts/install-deps test installs it)" % program)
        # wireplumber ends without a session bus: one of the session's own, for it alone.
        self.start("dbus-daemon", "--session", "--nofork", "--nopidfile",
                   "--address=" + self.env["DBUS_SESSION_BUS_ADDRESS"])
        wait_for("the session bus", lambda: os.path.exists(os.path.join(runtime, "bus")),
                 timeout=10)
        self.start("pipewire")
        if not self.waits_for(lambda: os.path.exists(os.path.join(runtime, "pipewire-0")), 10):
            raise Skip("PipeWire did not start: " + self.log("pipewire"))
        self.start("wireplumber")
        self.start("pipewire-pulse")
        # Not asked before its socket is there: a PulseAudio client makes the folder the server
        # then fails to make.
        wait_for(lambda: "pipewire-pulse's socket: " + self.log("pipewire-pulse"),
                 lambda: os.path.exists(os.path.join(runtime, "pulse", "native")), timeout=15)
        wait_for(lambda: "pipewire-pulse to answer: " + self.log("pipewire-pulse"),
                 lambda: self.pactl("info") is not None, timeout=15)
        check(self.pactl("load-module", "module-null-sink", "sink_name=" + SINK,
                         "rate=%d" % RATE, "channels=2") is not None, "no null sink")
        self.pactl("set-default-sink", SINK)
        wait_for("the null sink as the default",
                 lambda: "Default Sink: " + SINK in (self.pactl("info") or ""), timeout=10)
        wait_for(lambda: "wireplumber running: " + self.log("wireplumber"),
                 lambda: self.processes["wireplumber"].poll() is None, timeout=1)

    processes = {}

    def start(self, program, *args):
        log = open(os.path.join(self.runtime, program + ".log"), "w")
        process = subprocess.Popen([program, *args], env=self.env, stdout=log, stderr=log,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        self.processes[program] = process
        self.stack.callback(stop, process)
        self.stack.callback(log.close)

    def log(self, program):
        with open(os.path.join(self.runtime, program + ".log")) as file:
            return file.read()[-2000:]

    @staticmethod
    def waits_for(predicate, seconds):
        try:
            wait_for("", predicate, timeout=seconds)
            return True
        except Failure:
            return False

    def pactl(self, *args):
        try:
            result = subprocess.run(["pactl", *args], env=self.env, capture_output=True, text=True,
                                    timeout=10)
        except subprocess.TimeoutExpired:
            return None
        return result.stdout if result.returncode == 0 else None


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=5)


class Recording:
    """The null sink's monitor, recorded as 32-bit float stereo at RATE while it lives."""

    def __init__(self, session, path):
        self.path = path
        self.process = subprocess.Popen(
            ["parec", "--device=" + SINK + ".monitor", "--raw", "--format=float32le",
             "--rate=%d" % RATE, "--channels=2", "--latency-msec=20", path],
            env=session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        session.stack.callback(stop, self.process)

    def samples(self):
        with open(self.path, "rb") as file:
            data = file.read()
        return np.frombuffer(data[:len(data) // 8 * 8], dtype=np.float32).reshape(-1, 2)

    def note(self):
        """The question note once it has sounded for most of its length: (onset in samples, the
        samples), or None before."""
        x = self.samples()
        if len(x) == 0:
            return None
        loud = np.nonzero(np.abs(x).max(axis=1) > 0.01)[0]
        if len(loud) == 0 or len(x) - loud[0] < RATE * NOTE_LENGTH_MS // 1000:
            return None
        return loud[0], x


def pitch_of(mono):
    """The fundamental of a note: the harmonic product spectrum over four harmonics of a
    Hann-windowed FFT, refined by the centroid of the peak's neighbours; in Hz."""
    size = 1 << 19
    spectrum = np.abs(np.fft.rfft(mono * np.hanning(len(mono)), size))
    product = spectrum.copy()
    for harmonic in (2, 3, 4):
        decimated = spectrum[::harmonic]
        product[:len(decimated)] *= decimated
        product[len(decimated):] = 0
    bin_hz = RATE / size
    low, high = int(40 / bin_hz), int(2000 / bin_hz)
    peak = low + int(np.argmax(product[low:high]))
    # The fundamental's own peak in the plain spectrum, near the product's.
    around = spectrum[peak - 8:peak + 9]
    top = peak - 8 + int(np.argmax(around))
    weights = spectrum[top - 2:top + 3]
    return float(np.sum(weights * np.arange(top - 2, top + 3)) / np.sum(weights)) * bin_hz


def nearest_note(hz):
    midi = 69 + 12 * np.log2(hz / 440.0)
    note = int(round(midi))
    return note, (midi - note) * 100


def desktop_sound(session, binary, workdir):
    """First: the question note through pipewire-pulse, its pitch and level; answered on the
    keyboard piano."""
    recording = Recording(session, os.path.join(workdir, "monitor.raw"))
    variables = {k: session.env[k] for k in ("XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS")}
    variables["JACK_DEFAULT_SERVER"] = TAG + "-none"  # no JACK server of anyone else's
    tmux = Tmux(TAG + "-pulse", binary, workdir, variables=variables, width=100, height=30)
    session.stack.callback(tmux.kill)
    try:
        to_first_question(tmux)
        wait_for("the synthesizer on PipeWire's PulseAudio", has(tmux, "[x] synth: pulseaudio"))
        onset, x = wait_for("the question note on the sink's monitor", recording.note, timeout=20)
        note_samples = x[onset:onset + RATE * NOTE_LENGTH_MS // 1000]
        peak_dbfs = 20 * np.log10(float(np.abs(note_samples).max()))
        hz = pitch_of(note_samples[RATE // 20:RATE // 2].mean(axis=1))
        note, cents = nearest_note(hz)
        print("question note: %.2f Hz, MIDI note %d (%s%d) %+.1f cents; peak %.1f dBFS"
              % (hz, note, NAMES[note % 12], note // 12 - 1, cents, peak_dbfs))
        check(abs(cents) <= PITCH_TOLERANCE_CENTS,
              "%.2f Hz is %+.0f cents off any note" % (hz, cents))
        check(NAMES[note % 12] in ("C", "D") and 48 <= note <= 71,
              "the note %d is not in the practice set, C and D from C3 to B4" % note)
        check(abs(peak_dbfs - LEVEL_DBFS) <= LEVEL_TOLERANCE_DB,
              "the note peaks at %.1f dBFS, not about %.0f" % (peak_dbfs, LEVEL_DBFS))
        # The pitch class heard, played back: the program counts it right.
        tmux.keys("F12")
        wait_for("the keyboard piano", has(tmux, "keyboard piano"))
        tmux.keys(PIANO_ROW[note % 12])
        wait_for("the answer counted right", has(tmux, "1 correct answers out of 1"))
        tmux.keys("F12")
        wait_for("the keys back to the PC", lambda: "F12: PC keys" not in tmux.screen())
        tmux.keys("q")
        screen = tmux.ended()
        check("EXIT=0" in screen, "the end:\n" + screen)
        print("passed: the question note through PipeWire's PulseAudio, recorded, answered")
    except Failure:
        print(tmux.screen())
        raise


class JackClient:
    """A JACK client on PipeWire's libjack with a MIDI input and output: it hears note-ons on its
    input and, once the note has ended (the program counts no answer while its question sounds),
    answers it with a note-on of the same note on channel 1, and its note-off, in the next
    cycles."""

    def __init__(self, library, name):
        self.lib = ctypes.CDLL(library)
        self.lib.jack_client_open.restype = ctypes.c_void_p
        self.lib.jack_client_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p]
        self.lib.jack_port_register.restype = ctypes.c_void_p
        self.lib.jack_port_register.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
                                                ctypes.c_ulong, ctypes.c_ulong]
        self.lib.jack_port_get_buffer.restype = ctypes.c_void_p
        self.lib.jack_port_get_buffer.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
        self.lib.jack_midi_get_event_count.restype = ctypes.c_uint32
        self.lib.jack_midi_get_event_count.argtypes = [ctypes.c_void_p]
        self.lib.jack_midi_event_get.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32]
        self.lib.jack_midi_clear_buffer.argtypes = [ctypes.c_void_p]
        self.lib.jack_midi_event_write.argtypes = [ctypes.c_void_p, ctypes.c_uint32,
                                                   ctypes.c_char_p, ctypes.c_size_t]
        self.lib.jack_connect.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
        self.lib.jack_activate.argtypes = [ctypes.c_void_p]
        self.lib.jack_deactivate.argtypes = [ctypes.c_void_p]
        self.lib.jack_client_close.argtypes = [ctypes.c_void_p]
        self.lib.jack_set_process_callback.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                                                       ctypes.c_void_p]
        self.client = self.lib.jack_client_open(name.encode(), 0x01, None)
        if not self.client:
            raise Failure("the test's JACK client could not join PipeWire's graph")
        self.name = name
        is_input, is_output = 0x1, 0x2
        self.input = self.lib.jack_port_register(self.client, b"in", b"8 bit raw midi", is_input, 0)
        self.output = self.lib.jack_port_register(self.client, b"out", b"8 bit raw midi",
                                                  is_output, 0)
        if not self.input or not self.output:
            raise Failure("the test's JACK client has no MIDI ports")
        self.heard = []    # note-ons heard: (channel, note, velocity)
        self.pending = []  # messages for the next cycles, one a cycle
        self.process = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint32, ctypes.c_void_p)(self.cycle)
        self.lib.jack_set_process_callback(self.client, self.process, None)
        self.lib.jack_activate(self.client)

    class Event(ctypes.Structure):
        _fields_ = [("time", ctypes.c_uint32), ("size", ctypes.c_size_t),
                    ("buffer", ctypes.POINTER(ctypes.c_ubyte))]

    def cycle(self, frames, _):
        incoming = self.lib.jack_port_get_buffer(self.input, frames)
        event = JackClient.Event()
        for i in range(self.lib.jack_midi_get_event_count(incoming)):
            if (self.lib.jack_midi_event_get(ctypes.byref(event), incoming, i) != 0
                    or event.size < 3):
                continue
            status, note, velocity = event.buffer[0], event.buffer[1], event.buffer[2]
            if status & 0xF0 == 0x90 and velocity > 0:
                self.heard.append((status & 0x0F, note, velocity))
            elif status & 0xF0 == 0x80 or (status & 0xF0 == 0x90 and velocity == 0):
                self.pending += [bytes([0x90, note, 80]), bytes([0x90, note, 0])]
        outgoing = self.lib.jack_port_get_buffer(self.output, frames)
        self.lib.jack_midi_clear_buffer(outgoing)
        if self.pending:
            message = self.pending.pop(0)
            self.lib.jack_midi_event_write(outgoing, 0, message, len(message))
        return 0

    def connect(self, source, destination):
        return self.lib.jack_connect(self.client, source.encode(), destination.encode()) in (0, 17)

    def close(self):
        self.lib.jack_deactivate(self.client)
        self.lib.jack_client_close(self.client)


def jack_on_pipewire(session, binary, workdir):
    """Second: under pw-jack, the question note to a JACK client on PipeWire's graph, and its
    answer counted."""
    libraries = glob.glob("/usr/lib/*/pipewire-0.3/jack/libjack.so.0")
    check(libraries and shutil.which("pw-jack"), "PipeWire's JACK (pipewire-jack) is not installed")
    for name in ("XDG_RUNTIME_DIR", "PIPEWIRE_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"):
        os.environ[name] = session.env[name]
    os.environ.pop("JACK_DEFAULT_SERVER", None)
    # Nothing is recorded here: the shortest notes, as the program reads the answer after its note.
    write_settings(workdir, JACK_NOTE_LENGTH_MS)
    client = JackClient(libraries[0], "desktop")
    session.stack.callback(client.close)
    variables = {k: session.env[k] for k in ("XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS")}
    # Under AddressSanitizer: what PipeWire's libjack keeps after the client closes is its own. Its
    # suppressions are read with a leak's stack cut to the allocator and its caller, so that they
    # match the library's own allocations alone (the file says why).
    suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sanitizers",
                                "lsan_pipewire_jack.supp")
    variables["LSAN_OPTIONS"] = ":".join(filter(None, [
        os.environ.get("LSAN_OPTIONS"), "suppressions=" + os.path.abspath(suppressions),
        "print_suppressions=0"]))
    variables["ASAN_OPTIONS"] = ":".join(filter(None, [
        os.environ.get("ASAN_OPTIONS"), "malloc_context_size=2"]))
    tmux = Tmux(TAG + "-jack", shutil.which("pw-jack"), workdir, variables=variables, width=100,
                height=30, arguments=(binary,))
    session.stack.callback(tmux.kill)
    try:
        wait_for("the first menu", has(tmux, "Choose the Notes to Practice"))
        wait_for("Tonaril on PipeWire's JACK", has(tmux, "in JACK Tonaril:midi_in"))
        check(client.connect("Tonaril:midi_out", "desktop:in"), "Tonaril:midi_out not connected")
        check(client.connect("desktop:out", "Tonaril:midi_in"), "Tonaril:midi_in not connected")
        pass_start_menus(tmux)
        wait_for("the question note on the JACK client", lambda: client.heard, timeout=15)
        channel, note, velocity = client.heard[0]
        print("the JACK client heard note-on channel %d, note %d (%s%d), velocity %d"
              % (channel + 1, note, NAMES[note % 12], note // 12 - 1, velocity))
        check((channel, velocity) == (1, 80), "the question note: channel %d, velocity %d"
              % (channel + 1, velocity))
        wait_for("the answer counted right", has(tmux, "1 correct answers out of 1"))
        wait_for("the next question", has(tmux, "Note Number 2"))
        tmux.keys("q")
        screen = tmux.ended()
        check("EXIT=0" in screen, "the end:\n" + screen)
        print("passed: under pw-jack the question note reached a JACK client, "
              "and its answer counted")
    except Failure:
        print(tmux.screen())
        raise


def main():
    binary = os.path.abspath(sys.argv[1])
    # Under ThreadSanitizer the synthesizer renders many times slower than the sound server plays:
    # the recording measures nothing there (the run with AddressSanitizer still plays it).
    if os.environ.get("TONARIL_SANITIZE") == "thread":
        print("skipped: real-time audio under ThreadSanitizer")
        return 77
    with contextlib.ExitStack() as stack:
        runtime = tempfile.mkdtemp(prefix=TAG + "-run-")
        os.chmod(runtime, 0o700)
        stack.callback(shutil.rmtree, runtime, ignore_errors=True)
        workdir = tempfile.mkdtemp(prefix=TAG + "-")
        stack.callback(shutil.rmtree, workdir, ignore_errors=True)
        # Notes of 0.6 s (the pitch is read from their first half second), C and D in the middle two
        # octaves (C3 to B4), the range where the gain's calibration puts a question note's peak
        # near -12 dBFS (the lowest octaves peak lower).
        write_settings(workdir, NOTE_LENGTH_MS)
        try:
            session = Session(stack, runtime)
        except Skip as skip:
            print("SKIPPED:", skip)
            return 77
        try:
            desktop_sound(session, binary, workdir)
            jack_on_pipewire(session, binary, workdir)
        except Failure as failure:
            print("FAILED:", failure)
            for program in ("pipewire", "wireplumber", "pipewire-pulse"):
                print("--- %s's log:\n%s" % (program, session.log(program)))
            return 1
    print("2 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
