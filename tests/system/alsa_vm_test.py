#!/usr/bin/python3
"""Tonaril's ALSA sequencer path, run for real: a Debian kernel in QEMU under software emulation.

This machine has no sound card and cannot load kernel modules, but a guest can. The guest boots the
Debian kernel with an initramfs built here from the freshly built binary: busybox, the sequencer's
modules, Tonaril with its libraries, tmux, aconnect and aseqdump. QEMU gives it two 16550 UARTs
besides the console, which the kernel's serial MIDI driver (snd-serial-u16550) drives as MIDI
interfaces: their sequencer ports are of type HARDWARE, as a USB keyboard's are, and what this side
writes into a UART's socket arrives in the guest as bytes down a MIDI cable. Midi Through
(snd-seq-dummy) is there too, a software port that must not be connected. The second interface is
unbound from its driver before Tonaril starts and bound while it runs: a keyboard plugged in, then
pulled out again.

The guest's /init runs each console line as a shell command; this side sends one command at a time
and reads its output up to a marker, so every check is made here, each wait bounded and named.

Exit code 0 when every check passed, 1 when one failed, 77 (skipped) only when QEMU cannot start at
all here.

Usage: alsa_vm_test.py TONARIL_BINARY
"""
import ctypes
import glob
import lzma
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from tmux_pane import Failure, wait_for as wait_for_bounded

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))
NOTE_LENGTH_MS = 200
ROWS = 30  # the PC's 25 rows and the status line and piano below
# The sequencer and the two serial MIDI interfaces. ttyS1 (0x2f8, IRQ 3) and the third UART (0x3e8,
# moved to IRQ 5 so that it does not share the console's IRQ 4) are left to the MIDI driver by
# 8250.nr_uarts=1; pnpacpi=off keeps the ACPI serial probe from taking the console away.
MODULES = ["snd-seq", "snd-seq-dummy", "snd-seq-midi", "snd-serial-u16550"]
UARTS = [(0x2F8, 3), (0x3E8, 5)]
SERIAL_MIDI = "snd_serial_u16550"  # the platform driver, and its devices .0 and .1
# mitigations=off: the guest runs nothing but the test, and emulated, the mitigations cost time.
KERNEL_ARGS = ("console=ttyS0 quiet loglevel=3 panic=-1 8250.nr_uarts=1 pnpacpi=off "
               "mitigations=off")
# A JACK server runs in the guest beside the sequencer, as on a desktop that has both: --midi=alsa
# must take the sequencer all the same.
JACK_SERVER = "tonaril-vm"
# --midi chooses the MIDI system: the --midi=none run below is checked too.
MIDI_OPTION_CHOOSES = True


class Skip(Exception):
    pass


def wait_for(what, predicate, timeout=10.0, interval=0.05):
    """tmux_pane's wait_for with the guest's shorter bound and slower polling."""
    return wait_for_bounded(what, predicate, timeout, interval)


def check(condition, message):
    if not condition:
        raise Failure(message)


def die_with_parent():
    """QEMU goes when the test does, however the test ends (a ctest time-out kills only the
    test)."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


# The guest image ------------------------------------------------------------------------------

def find_kernel():
    """A kernel image and its version whose modules have the sequencer: the running kernel's when
    it has them, else the newest installed (linux-image-amd64, which scripts/install-deps
    installs)."""
    def usable(version):
        return (os.access("/boot/vmlinuz-" + version, os.R_OK) and
                os.path.exists("/lib/modules/%s/kernel/sound/core/seq" % version))
    running = os.uname().release
    if usable(running):
        return "/boot/vmlinuz-" + running, running
    versions = [os.path.basename(path) for path in glob.glob("/lib/modules/*")
                if usable(os.path.basename(path))]
    if not versions:
        raise Failure("no readable /boot/vmlinuz-* with the ALSA sequencer's modules in "
                      "/lib/modules: "
                      "scripts/install-deps installs linux-image-amd64")
    def key(version):
        return [int(part) if part.isdigit() else part for part in re.split(r"[.-]", version)]
    version = max(versions, key=key)
    return "/boot/vmlinuz-" + version, version


def uncompressed_kernel(kernel, version, workdir):
    """The kernel's ELF image, unpacked from its bzImage, when it has an entry that QEMU can start
    directly (PVH): a guest under software emulation takes seconds to inflate the bzImage itself,
    this side a fraction of one. None where it has no such entry or its payload is not xz."""
    try:
        with open("/boot/config-" + version) as config:
            if "CONFIG_PVH=y\n" not in config.read():
                return None
        with open(kernel, "rb") as image:
            data = image.read()
    except OSError:
        return None
    start = data.find(b"\xfd7zXZ\x00")
    if start < 0:
        return None
    try:
        elf = lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(data[start:])
    except lzma.LZMAError:
        return None
    if not elf.startswith(b"\x7fELF"):
        return None
    path = os.path.join(workdir, "vmlinux")
    with open(path, "wb") as out:
        out.write(elf)
    return path


def module_closure(version, names):
    """The modules.dep lines for the named modules and all they depend on, in load order."""
    root = "/lib/modules/" + version
    deps = {}
    with open(root + "/modules.dep") as table:
        for line in table:
            module, _, needs = line.partition(":")
            deps[module] = needs.split()
    by_name = {os.path.basename(m).split(".ko")[0].replace("_", "-"): m for m in deps}
    wanted = set()

    def add(module):
        if module not in wanted:
            wanted.add(module)
            for need in deps[module]:
                add(need)
    for name in names:
        if name not in by_name:
            raise Failure("the kernel %s has no module %s" % (version, name))
        add(by_name[name])
    return {module: deps[module] for module in wanted}


def copy_program(root, path, dest, strip=False):
    """A program and every shared library ldd names for it, at the paths the loader looks in. With
    strip, the program without its debugging information (which the guest would only unpack)."""
    def place(source, target):
        full = root + target
        if not os.path.exists(full):
            os.makedirs(os.path.dirname(full), exist_ok=True)
            shutil.copy2(os.path.realpath(source), full)
    if strip and shutil.which("objcopy"):
        os.makedirs(os.path.dirname(root + dest), exist_ok=True)
        subprocess.run(["objcopy", "--strip-debug", path, root + dest], check=True, timeout=60)
    place(path, dest)
    libraries = subprocess.run(["ldd", path], capture_output=True, text=True, timeout=30).stdout
    for line in libraries.splitlines():
        match = re.search(r"=> (/\S+)", line) or re.match(r"\s*(/\S+)", line)
        if match:
            place(match.group(1), match.group(1))


def build_guest(binary, version, workdir):
    """The initramfs (uncompressed: the guest unpacks it faster than it would inflate it)."""
    root = os.path.join(workdir, "root")
    for folder in ["bin", "usr/bin", "etc", "proc", "sys", "dev", "tmp", "run", "root", "lib",
                   "usr/share", "usr/lib/locale"]:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    busybox = shutil.which("busybox") or "/bin/busybox"
    shutil.copy2(busybox, root + "/bin/busybox")
    applets = subprocess.run([busybox, "--list"], capture_output=True, text=True,
                             timeout=10).stdout.split()
    for applet in applets:
        if applet != "busybox":
            os.symlink("busybox", root + "/bin/" + applet)
    modules = module_closure(version, MODULES)
    tree = "/lib/modules/" + version
    os.makedirs(root + tree, exist_ok=True)
    with open(root + tree + "/modules.dep", "w") as dep:
        for module, needs in sorted(modules.items()):
            os.makedirs(os.path.dirname(root + tree + "/" + module), exist_ok=True)
            shutil.copy2(tree + "/" + module, root + tree + "/" + module)
            dep.write("%s: %s\n" % (module, " ".join(needs)))
    copy_program(root, binary, "/usr/bin/tonaril", strip=True)
    # The MIDI systems' module, where the binary opens it (../lib/tonaril/ beside its folder).
    midi_module = os.path.join(os.path.dirname(binary), "..", "lib", "tonaril", "tonaril-midi.so")
    if not os.path.exists(midi_module):
        raise Failure("no MIDI module beside the binary: %s" % os.path.normpath(midi_module))
    copy_program(root, midi_module, "/usr/lib/tonaril/tonaril-midi.so", strip=True)
    for program in ["tmux", "aconnect", "aseqdump", "jackd", "jack_lsp"]:
        path = shutil.which(program)
        if not path:
            raise Failure("%s is not installed: scripts/install-deps installs it" % program)
        copy_program(root, path, "/usr/bin/" + program)
    # The JACK server's dummy backend, which it loads by name.
    dummy = glob.glob("/usr/lib/*/jack/jack_dummy.so")
    if not dummy:
        raise Failure("no JACK dummy backend (jackd2) to run a JACK server in the guest")
    copy_program(root, dummy[0], dummy[0])
    # alsa-lib's configuration (it opens the sequencer as "default"; the use-case profiles of sound
    # cards in ucm2 it does not read for that), terminfo, the UTF-8 locale.
    shutil.copytree("/usr/share/alsa", root + "/usr/share/alsa", symlinks=True,
                    ignore=lambda folder, names: ["ucm2"] if folder == "/usr/share/alsa" else [])
    shutil.copytree("/lib/terminfo", root + "/lib/terminfo", symlinks=True, dirs_exist_ok=True)
    if os.path.isdir("/usr/lib/locale/C.utf8"):
        shutil.copytree("/usr/lib/locale/C.utf8", root + "/usr/lib/locale/C.utf8", symlinks=True)
    with open(root + "/etc/passwd", "w") as passwd:
        passwd.write("root:x:0:0:root:/root:/bin/sh\n")
    with open(root + "/etc/group", "w") as group:
        group.write("root:x:0:\n")
    shutil.copy2(os.path.join(HERE, "alsa_vm_guest_init.sh"), root + "/init")
    os.chmod(root + "/init", 0o755)
    image = os.path.join(workdir, "initramfs.cpio")
    files = subprocess.run(["find", "."], cwd=root, capture_output=True, timeout=30).stdout
    with open(image, "wb") as out:
        subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=files, stdout=out,
                       check=True, timeout=60)
    return image


# The guest ------------------------------------------------------------------------------------

class Guest:
    """QEMU running the guest; its console carries one shell command at a time."""

    def __init__(self, kernel, image, workdir):
        self.qemu_program = shutil.which("qemu-system-x86_64")
        if not self.qemu_program:
            raise Skip("qemu-system-x86_64 is not installed "
                       "(scripts/install-deps installs qemu-system-x86)")
        self.sockets = [os.path.join(workdir, "uart%d.sock" % i) for i in range(len(UARTS))]
        uarts = []
        for i, ((iobase, irq), path) in enumerate(zip(UARTS, self.sockets)):
            uarts += ["-chardev", "socket,id=midi%d,path=%s,server=on,wait=off" % (i, path),
                      "-device", "isa-serial,chardev=midi%d,iobase=%#x,irq=%d" % (i, iobase, irq)]
        self.lines = []
        self.changed = threading.Condition()
        self.count = 0
        self.started = time.monotonic()
        # KVM hangs on some hosts before the kernel's first message; software emulation works
        # everywhere and is fast enough for this.
        self.process = subprocess.Popen(
            [self.qemu_program, "-accel", "tcg", "-m", "512", "-smp", "2", "-nodefaults",
             "-no-reboot",
             "-display", "none", "-kernel", kernel, "-initrd", image, "-append", KERNEL_ARGS,
             "-serial", "stdio", *uarts],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=die_with_parent)
        self.stderr = b""
        threading.Thread(target=self.read_console, daemon=True).start()
        threading.Thread(target=self.read_stderr, daemon=True).start()
        self.cables = []

    def read_console(self):
        pending = b""
        while True:
            chunk = self.process.stdout.read1(65536)
            if not chunk:
                break
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self.changed:
                self.lines += [line.decode("utf-8", "replace").replace("\r", "")
                               for line in complete]
                self.changed.notify_all()
        with self.changed:
            self.changed.notify_all()

    def read_stderr(self):
        self.stderr = self.process.stderr.read()

    def wait_line(self, pattern, timeout, start=0):
        """The index and match of the first console line from start on that matches; bounded."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for index in range(start, len(self.lines)):
                    match = re.search(pattern, self.lines[index])
                    if match:
                        return index, match
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    return None, None
                self.changed.wait(min(left, 0.5))

    def boot(self, timeout):
        if self.wait_line(r"^@@READY", timeout)[0] is not None:
            return time.monotonic() - self.started
        if self.process.poll() is not None and not self.lines:
            # QEMU ended before the guest said anything: it could not start here at all.
            raise Skip("QEMU could not start (exit %d): %s" % (
                self.process.returncode, self.stderr.decode("utf-8", "replace").strip()[:500]))
        raise Failure("timed out after %.0f s waiting for the guest's /init; console:\n%s"
                      % (timeout, "\n".join(self.lines[-40:])))

    def run(self, command, timeout=10):
        """Runs a shell command in the guest; its output (stdout and stderr) and exit status."""
        self.count += 1
        marker = "@@DONE%d" % self.count
        with self.changed:
            start = len(self.lines)
        # A command run in the background ends in "&", which takes no ";" after it.
        group = "{ %s }" if command.rstrip().endswith("&") else "{ %s ; }"
        line = (group + " </dev/null 2>&1; echo \"%s $?\"\n") % (command, marker)
        self.process.stdin.write(line.encode())
        self.process.stdin.flush()
        # The marker may follow output that ended without a newline, on the same line.
        end, match = self.wait_line(marker + r" (\d+)$", timeout, start)
        if end is None:
            with self.changed:
                since = self.lines[start:]
            ended = self.process.poll()
            raise Failure("%s waiting for the guest to run: %s\nthe console since:\n%s%s" % (
                "timed out after %.0f s" % timeout if ended is None
                else "QEMU ended (exit %d)" % ended,
                command, "\n".join(since[:12]) or "(nothing)",
                "\n(%d lines more)" % (len(since) - 12) if len(since) > 12 else ""))
        with self.changed:
            output = self.lines[start:end] + ([self.lines[end][:match.start()]]
                                              if match.start() else [])
        return "\n".join(output), int(match.group(1))

    def cable(self, index):
        """The socket that feeds a UART: bytes sent here arrive at the guest's serial MIDI IN."""
        while len(self.cables) <= index:
            self.cables.append(None)
        if self.cables[index] is None:
            cable = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            cable.connect(self.sockets[index])
            self.cables[index] = cable
        return self.cables[index]

    def close(self):
        for cable in self.cables:
            if cable:
                cable.close()
        # Nothing in the guest needs a clean shutdown (its only disk is the initramfs in memory).
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)


# What the guest shows -------------------------------------------------------------------------

class Port:
    def __init__(self, name, flags):
        self.name, self.flags = name, flags
        self.to, self.sources = [], []  # "Connecting To" and "Connected From", as "client:port"


def sequencer(guest):
    """{client: (name, {port: Port})} from the kernel's own listing, connections included."""
    listing, _ = guest.run("cat /proc/asound/seq/clients")
    clients, ports, port = {}, None, None
    for line in listing.splitlines():
        match = re.match(r'Client +(\d+) : "(.*)" \[', line)
        if match:
            ports, port = {}, None
            clients[int(match.group(1))] = (match.group(2), ports)
            continue
        match = re.match(r'  Port +(\d+) : "(.*)" \((.{4})\)', line)
        if match and ports is not None:
            port = ports[int(match.group(1))] = Port(match.group(2), match.group(3))
            continue
        match = re.match(r"    (Connecting To|Connected From): (.*)", line)
        if match and port:
            addresses = re.findall(r"\d+:\d+", match.group(2))
            (port.to if match.group(1) == "Connecting To" else port.sources).extend(addresses)
    return clients


def clients_named(clients, name):
    return {number: ports for number, (client, ports) in clients.items() if client == name}


class Pane:
    """Tonaril in a pane of the guest's tmux, run by a shell that notes the terminal's modes before
    and after it and its exit code, then stays so that the pane can still be read.

    The pane is read and typed into through one tmux client in control mode, which stays attached
    (without the pane's output) and takes a command a line: under emulation a tmux client started
    for each command costs three to four times as long as the command itself. Its commands come
    from the console's shell on file descriptor 7, so one pane is open at a time."""

    def __init__(self, guest, name, arguments=""):
        self.guest, self.dir = guest, "/srv/" + name
        self.tmux = "tmux -L %s -f /dev/null" % name
        script = ("stty -g > before; tonaril %s 2> stderr; echo \\$? > rc; stty -g > after; "
                  "exec sleep 600" % arguments)
        settings = "15\\r\\n1\\r\\n%d\\r\\n1\\r\\n2\\r\\n0\\r\\n127\\r\\n2\\r\\n" % NOTE_LENGTH_MS
        _, status = guest.run("mkdir -p %s && cd %s && printf '%s' > Tonaril.ini && "
                              "%s new-session -d -s t "
                              "-x 160 -y %d -e JACK_DEFAULT_SERVER=%s \"sh -c '%s'\"; cd /"
                              % (self.dir, self.dir, settings, self.tmux, ROWS, JACK_SERVER,
                                 script))
        check(status == 0, "tmux did not start in the guest")
        self.replies = self.dir + "/replies"
        _, status = guest.run("mkfifo {0}/control && {{ {1} -C attach -f no-output -t t "
                              "< {0}/control >> {2} 2>&1 & }} && exec 7>{0}/control"
                              .format(self.dir, self.tmux, self.replies))
        check(status == 0, "tmux's control client did not start in the guest")

    def command(self, command):
        """A tmux command through the control client: its output, and whether it succeeded. The
        reply is the block between %begin and %end (%error for a failure); the wait for it is
        bounded in the guest too (about five seconds)."""
        return self.guest.run(
            ": > {0}; printf '%s\\n' '{1}' >&7; i=0; "
            "while ! grep -q -E '^%(end|error) ' {0} && [ $i -lt 1000 ]; do "
            "i=$((i+1)); usleep 5000; done; "
            "awk '/^%begin /{{on=1; next}} /^%(end|error) /{{on=0}} on' {0}; "
            "grep -q '^%end ' {0}".format(self.replies, command))

    def screen(self):
        return self.command("capture-pane -p -t t")[0]

    def shows(self, text, timeout=10):
        return wait_for("%r on the screen" % text, lambda: text in self.screen() or None, timeout)

    def line(self, pattern):
        return next((line for line in self.screen().splitlines() if re.search(pattern, line)), "")

    def keys(self, *keys):
        output, status = self.command("send-keys -t t " + " ".join(keys))
        check(status == 0, "tmux did not take the keys %s: %s" % (" ".join(keys), output))

    def file(self, name):
        text, status = self.guest.run("cat %s/%s" % (self.dir, name))
        return text if status == 0 else None

    def flags(self):
        return self.command("display-message -p -t t "
                            "\"#{alternate_on} #{cursor_flag} "
                            "#{mouse_any_flag}#{mouse_button_flag}"
                            "#{mouse_standard_flag}#{mouse_sgr_flag} "
                            "#{keypad_cursor_flag}#{keypad_flag}\"")[0].strip()

    def ended(self, timeout=10):
        """The program's exit code, once the pane's shell has noted it; and that the terminal is as
        it was found: normal screen, cursor shown, no mouse tracking or keypad mode, same modes."""
        code = wait_for("the end of the program", lambda: (self.file("rc") or "").strip(), timeout)
        flags = self.flags()
        check(flags == "0 1 0000 00",
              "terminal not restored (alternate screen, cursor, mouse, keypad): %s" % flags)
        check(self.file("after") == self.file("before"), "terminal modes differ after the program")
        return int(code)

    def close(self):
        self.guest.run("exec 7>&-; " + self.tmux + " kill-server")


# The checks -----------------------------------------------------------------------------------

UNBIND = "echo %s.1 > /sys/bus/platform/drivers/%s/unbind" % (SERIAL_MIDI, SERIAL_MIDI)
BIND = "echo %s.1 > /sys/bus/platform/drivers/%s/bind" % (SERIAL_MIDI, SERIAL_MIDI)


def passed(what):
    print("PASS", what, flush=True)


def serial_midi(clients):
    """The serial MIDI interfaces' client numbers, lowest first."""
    return sorted(number for number, (name, _) in clients.items() if name.startswith("Serial MIDI"))


def has_option(binary, option):
    """Whether the binary's --help names the option (a binary without options would start instead,
    and end at once for want of a terminal)."""
    try:
        result = subprocess.run([binary, "--help"], stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=10)
    except subprocess.TimeoutExpired:
        return False
    return result.returncode == 0 and option in result.stdout


def question_notes(guest):
    """The note-ons (velocity above 0) aseqdump heard on midi_out: (channel from 0, note,
    velocity)."""
    dump, _ = guest.run("cat /tmp/midi_out.txt")
    notes = [tuple(map(int, found)) for found in
             re.findall(r"Note on\s+(\d+), note (\d+), velocity (\d+)", dump)]
    return [note for note in notes if note[2] > 0]


def question(guest, pane, number):
    """The number-th question note; checks it is on channel 2 (status 0x91) with velocity 80."""
    notes = wait_for("question note %d on midi_out" % number,
                     lambda: (lambda notes: notes if len(notes) >= number else None)(
                         question_notes(guest)))
    channel, note, velocity = notes[number - 1]
    check((channel, velocity) == (1, 80), "question note %d: channel %d (from 1), velocity %d"
          % (number, channel + 1, velocity))
    pane.shows("Play the note")
    return note


def in_octave_above(note):
    return note + 12 if note + 12 <= 127 else note - 12


def main_run(guest, arguments, first):
    """Tonaril on the ALSA sequencer: its ports, the inputs it connects, questions and answers."""
    pane = Pane(guest, "main", arguments)
    pane.shows("Choose the Notes to Practice", timeout=20)

    # The MIDI system opens on a thread of its own once the first screen is up: its client comes
    # a moment after the menu, later still in an emulated guest, and its ports a moment after the
    # client (the sequencer may list the client before them).
    def one_client():
        named = clients_named(sequencer(guest), "Tonaril")
        if len(named) == 1 and len(next(iter(named.values()))) < 2:
            return None
        return named if len(named) >= 1 else None
    try:
        named = wait_for("a client named Tonaril", one_client, timeout=20)
    except Failure:
        named = {}
    check(len(named) == 1, "clients named Tonaril: %s (one expected)" % sorted(named))
    (client, ports), = named.items()
    found = sorted((number, port.name, port.flags) for number, port in ports.items())
    # -We-: writable and subscribable; R-e-: readable and subscribable; both exported.
    check(found == [(0, "midi_in", "-We-"), (1, "midi_out", "R-e-")], "Tonaril's ports: %s" % found)
    midi_in, midi_out = "%d:0" % client, "%d:1" % client
    jack_ports, _ = guest.run("JACK_DEFAULT_SERVER=%s jack_lsp" % JACK_SERVER)
    check("system:playback_1" in jack_ports,
          "the guest's JACK server is not running: " + jack_ports)
    check(not re.search(r"^Tonaril:midi_", jack_ports, re.M),
          "MIDI ports on JACK too:\n" + jack_ports)
    passed("one client Tonaril (%d) with midi_in %s and midi_out %s; no MIDI port on the JACK "
           "server beside it" % (client, midi_in, midi_out))

    def sources():
        return sorted(sequencer(guest).get(client, ("", {}))[1].get(0, Port("", "")).sources)
    # The announcements, and the serial MIDI interface; not Midi Through, a software port.
    expected = sorted(["0:1", "%d:0" % first])
    wait_for(lambda: "midi_in connected from %s (it is from %s)" % (expected, sources()),
             lambda: sources() == expected)
    passed("the HARDWARE input %d:0 present at start connected to midi_in; Midi Through not"
           % first)

    guest.run("aseqdump -p %s > /tmp/midi_out.txt 2>&1 &" % midi_out)
    wait_for("aseqdump listening to midi_out", lambda: sequencer(guest)[client][1][1].to)
    pane.keys("Enter")
    pane.shows("Choose the octave")
    pane.keys("Enter")
    wiring = r"in ALSA %s \+%%s +out %s\b" % (midi_in, midi_out)
    wait_for(lambda: "the status line to read in ALSA %s +1 input  out %s (it reads: %s)"
             % (midi_in, midi_out, pane.line("synth:")),
             lambda: re.search(wiring % "1 input", pane.screen()))
    passed("status line: " + pane.line(r"in ALSA"))

    # Question 1, answered an octave up through the interface present at start, after a clock,
    # active sensing, a SysEx and another clock.
    note = question(guest, pane, 1)
    passed("question note on midi_out: channel 2 (0x91), note %d, velocity 80" % note)
    answer = in_octave_above(note)
    guest.cable(0).sendall(bytes([0xF8, 0xFE, 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF8,
                                  0x90, answer, 0x50, 0x80, answer, 0x00]))
    pane.shows("1 correct answers out of 1 (100 percent)")
    passed("a right answer through the hardware port counted after clock, active sensing and SysEx")

    # The second interface plugged in while Tonaril runs.
    guest.run(BIND)
    plugged = time.monotonic()

    def second_connected():
        now = sequencer(guest)
        new = [number for number in serial_midi(now) if number != first]
        return new and "%d:0" % new[0] in now[client][1][0].sources and new[0]
    second = wait_for("the serial MIDI interface plugged in while Tonaril runs connected to "
                      "midi_in within a second", second_connected, timeout=1.0, interval=0.02)
    passed("the HARDWARE input %d:0 plugged in while Tonaril runs connected to midi_in after %.2f s"
           % (second, time.monotonic() - plugged))
    wait_for(lambda: "the status line to count +2 inputs (it reads: %s)" % pane.line("synth:"),
             lambda: re.search(wiring % "2 inputs", pane.screen()))

    # Question 2 through it: first the right note on channel 2 (status 0x91), which is no answer,
    # then a wrong one on channel 2, then the right one on channel 1.
    note = question(guest, pane, 2)
    wrong = note + 1 if note < 127 else note - 1
    guest.cable(1).sendall(bytes([0x91, note, 0x50, 0x81, note, 0x00,
                                  0x91, wrong, 0x50, 0x81, wrong, 0x00,
                                  0x90, note, 0x50, 0x80, note, 0x00]))
    screen = wait_for("the second answer judged", lambda: next(
        (text for text in [pane.screen()] if "out of 2" in text or "Wrong answer" in text), None))
    check("Wrong answer" not in screen,
          "a note-on on channel 2 was taken as the answer:\n" + screen)
    pane.shows("2 correct answers out of 2 (100 percent)")
    passed("notes on channel 2 ignored; the answer through the input plugged in later counted")

    # Pulled out again: its subscription goes with it, and Tonaril goes on.
    guest.run(UNBIND)
    wait_for("the unplugged interface gone from the sequencer",
             lambda: second not in sequencer(guest))
    expected = sorted(["0:1", "%d:0" % first])
    wait_for(lambda: "midi_in connected from %s only (it is from %s)" % (expected, sources()),
             lambda: sources() == expected)
    wait_for(lambda: "the status line to count +1 input again, one lost (it reads: %s)"
             % pane.line("synth:"),
             lambda: re.search(wiring % "1 input, input lost", pane.screen()))
    check(pane.file("rc") is None, "Tonaril ended when the input went away")
    note = question(guest, pane, 3)
    guest.cable(0).sendall(bytes([0x90, note, 0x50, 0x80, note, 0x00]))
    pane.shows("3 correct answers out of 3 (100 percent)")
    passed("the input unplugged leaves no connection and no error; the one left still answers")

    pane.keys("q")
    code = pane.ended()
    check(code == 0, "exit code %d after q" % code)
    check("Bye" in pane.screen(), "no Bye after q:\n" + pane.screen())
    errors = [line for line in (pane.file("stderr") or "").splitlines()
              if re.search(r"seq|sequencer", line, re.I)]
    check(not errors, "sequencer errors on stderr: %s" % errors)
    passed("exit 0 after q, the terminal restored, no sequencer error")
    pane.close()


def list_ports_run(guest, first):
    """--list-ports on the sequencer: the serial interface (hardware) and Midi Through (software) as
    inputs, marked where --connect would connect them; Tonaril's own client not among them."""
    through = sorted(clients_named(sequencer(guest), "Midi Through"))[0]
    for arguments, marked, unmarked in (("", first, through),
                                        ("--connect=THROUGH", through, first)):
        out, status = guest.run("tonaril --list-ports --midi=alsa %s 2>/dev/null" % arguments)
        check(status == 0, "--list-ports %s: exit %d\n%s" % (arguments, status, out))
        inputs = out.split("Outputs")[0]
        check(re.search(r"^\* %d:0 .*Midi Through|^\* %d:0  \[hardware\]" % (marked, marked),
                        inputs, re.M)
              and re.search(r"^  %d:0 " % unmarked, inputs, re.M),
              "--list-ports %s: %d:0 should be marked, %d:0 not:\n%s"
              % (arguments, marked, unmarked, out))
        check(not re.search(r"^[* ] \d+:\d+ .*Tonaril", out, re.M), "Tonaril listed:\n" + out)
    passed("--list-ports: the hardware input %d:0 marked by default, Midi Through (%d:0) by "
           "--connect=THROUGH" % (first, through))


def without_midi_run(guest):
    """--midi=none: no client on the sequencer at all; the program runs and ends as ever."""
    pane = Pane(guest, "none", "--midi=none")
    pane.shows("Choose the Notes to Practice", timeout=20)
    check(not clients_named(sequencer(guest), "Tonaril"), "a Tonaril client with --midi=none")
    check("ALSA" not in pane.line(r"synth:"),
          "status line with --midi=none: " + pane.line(r"synth:"))
    pane.keys("Escape")
    code = pane.ended()
    check(code == 0, "exit code %d after Esc with --midi=none" % code)
    passed("--midi=none: no sequencer client, status line without ALSA, exit 0")
    pane.close()


def main():
    binary = os.path.abspath(sys.argv[1])
    workdir = tempfile.mkdtemp(prefix="tonaril-alsa-vm-")
    guest = None
    started = time.monotonic()
    try:
        kernel, version = find_kernel()
        # The kernel unpacked while the image is packed.
        unpacked = []
        unpacking = threading.Thread(
            target=lambda: unpacked.append(uncompressed_kernel(kernel, version, workdir)))
        unpacking.start()
        image = build_guest(binary, version, workdir)
        unpacking.join()
        boots = unpacked[0] or kernel
        built = time.monotonic()
        guest = Guest(boots, image, workdir)
        boot = guest.boot(timeout=60)
        ready = time.monotonic()
        print("guest image (%.0f MB) and kernel (%s) made in %.1f s; guest (kernel %s, TCG) ready "
              "%.1f s after QEMU started"
              % (os.path.getsize(image) / 1e6, "unpacked" if unpacked[0] else "as installed",
                 built - started, version, boot), flush=True)

        # The guest's JACK server starts while the sequencer's modules load: it takes the guest a
        # second or two, and needs none of them.
        # Room for 64 ports, not 2048: the guest would clear the shared memory of every one.
        guest.run("jackd --no-realtime -n %s -p 64 -d dummy -r 48000 -p 1024 > /tmp/jackd.log "
                  "2>&1 &" % JACK_SERVER)
        _, status = guest.run("for m in %s; do modprobe $m || exit 1; done; "
                              "modprobe %s port=%s irq=%s "
                              "enable=1,1 speed=38400,38400 base=115200,115200 adaptor=4,4"
                              % (" ".join(MODULES[:-1]), MODULES[-1],
                                 ",".join("%#x" % u[0] for u in UARTS),
                                 ",".join(str(u[1]) for u in UARTS)))
        check(status == 0, "the sequencer's modules did not load")
        interfaces = wait_for("both serial MIDI interfaces",
                              lambda: serial_midi(sequencer(guest))[1:] and
                              serial_midi(sequencer(guest)))
        check(clients_named(sequencer(guest), "Midi Through"), "no Midi Through")
        guest.run(UNBIND)
        wait_for("the second serial MIDI interface unplugged",
                 lambda: interfaces[1] not in sequencer(guest))

        wait_for("the guest's JACK server",
                 lambda: guest.run("JACK_DEFAULT_SERVER=%s jack_lsp" % JACK_SERVER)[1] == 0)

        midi_option = has_option(binary, "--midi")
        main_run(guest, "--midi=alsa" if midi_option else "", interfaces[0])
        if MIDI_OPTION_CHOOSES:
            list_ports_run(guest, interfaces[0])
            without_midi_run(guest)
        else:
            print("NOT CHECKED: --midi=none (no client on the sequencer): waits for --midi to "
                  "choose the MIDI system; the run above %s"
                  % ("had --midi=alsa" if midi_option else "had no --midi option"), flush=True)
        print("checks took %.1f s; whole test %.1f s"
              % (time.monotonic() - ready, time.monotonic() - started))
        print("1 passed, 0 failed")
        return 0
    except Skip as skip:
        print("SKIPPED: the ALSA system test needs QEMU, which cannot run here:", skip)
        return SKIPPED
    except Failure as failure:
        print("FAILED:", failure)
        if guest and guest.process.poll() is None:
            # What the run that failed showed and said.
            report, _ = guest.run("for run in main none; do [ -S /tmp/tmux-0/$run ] || continue; "
                                  "echo \"--- the $run run's screen:\"; "
                                  "tmux -L $run capture-pane -p -t t; "
                                  "echo \"--- its stderr:\"; cat /srv/$run/stderr; done",
                                  timeout=20)
            print(report)
        print("0 passed, 1 failed")
        return 1
    finally:
        if guest:
            guest.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
