#!/usr/bin/python3
"""Idle cost on JACK: the CPU time and the wakeups of Tonaril while it waits for an answer, on a
JACK server of its own (dummy backend, 48 kHz), beside a trivial JACK client measured in the same
run (jack_midi_dump from jackd2's examples: one client with one MIDI input and nothing arriving).

Prints, per second of wall time over the wait: CPU time in percent of a core and context switches
(each a wakeup or a preemption), for Tonaril (its program thread, and all its other threads
together: the JACK client's process thread, the synthesizer, the libraries' threads) and for the
trivial client, and their ratio. Tonaril's figure includes everything its process does meanwhile.

Usage: bench/jack_idle_cpu.py TONARIL_BINARY [SECONDS] [PERIOD]   (defaults 20 s, 64 frames)
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

SERVER = "tonaril-bench-idle-%d" % os.getpid()
TICKS = os.sysconf("SC_CLK_TCK")


def wait_for(what, predicate, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise SystemExit("timed out waiting for " + what)
        time.sleep(0.05)


def threads(pid):
    """{"program thread" or "other threads": (cpu seconds, context switches)} of a process. The
    libraries' threads (JACK's process thread among them) all bear the program's name, so only the
    main thread can be told apart."""
    table = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open("/proc/%d/task/%s/status" % (pid, tid)) as status:
                switches = sum(int(line.split()[1]) for line in status if "ctxt_switches" in line)
        except OSError:
            continue
        name = "program thread" if int(tid) == pid else "other threads"
        cpu = (int(fields[11]) + int(fields[12])) / TICKS
        old = table.get(name, (0.0, 0))
        table[name] = (old[0] + cpu, old[1] + switches)
    return table


def difference(after, before):
    return {name: (cpu - before.get(name, (0, 0))[0], sw - before.get(name, (0, 0))[1])
            for name, (cpu, sw) in after.items()}


def main():
    binary = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    period = sys.argv[3] if len(sys.argv) > 3 else "64"
    env = dict(os.environ, JACK_DEFAULT_SERVER=SERVER, JACK_NO_START_SERVER="1")
    workdir = tempfile.mkdtemp(prefix="tonaril-bench-idle-")
    socket = "tonaril-bench-idle-%d" % os.getpid()
    tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
    jackd = floor = None
    try:
        jackd = subprocess.Popen(["jackd", "--no-realtime", "-d", "dummy", "-r", "48000",
                                  "-p", period],
                                 env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the JACK server", lambda: subprocess.run(["jack_lsp"], env=env,
                                                           capture_output=True).returncode == 0)
        floor = subprocess.Popen(["jack_midi_dump", "floor"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        with open(os.path.join(workdir, "Tonaril.ini"), "wb") as ini:
            ini.write(b"15\r\n1\r\n300\r\n1\r\n2\r\n0\r\n127\r\n2\r\n")
        subprocess.run(tmux + ["new-session", "-d", "-s", "t", "-x", "80", "-y", "30",
                               "-c", workdir, "-e", "JACK_DEFAULT_SERVER=" + SERVER,
                               "exec " + shlex.quote(binary)], check=True)
        screen = lambda: subprocess.run(tmux + ["capture-pane", "-p", "-t", "t"],
                                        capture_output=True, text=True).stdout
        wait_for("the note-set menu", lambda: "Choose the Notes" in screen())
        subprocess.run(tmux + ["send-keys", "-t", "t", "Enter"])
        wait_for("the octave menu", lambda: "Choose the octave" in screen())
        subprocess.run(tmux + ["send-keys", "-t", "t", "Enter"])
        wait_for("the answer prompt", lambda: "Play the note" in screen())
        pid = int(subprocess.run(tmux + ["display-message", "-p", "-t", "t", "#{pane_pid}"],
                                 capture_output=True, text=True).stdout)
        time.sleep(3)  # the question note and the synthesizer's tail die away before measuring
        status = [line for line in screen().splitlines() if "synth:" in line]
        before, floorBefore, start = threads(pid), threads(floor.pid), time.monotonic()
        time.sleep(seconds)
        wall = time.monotonic() - start
        used, floorUsed = (difference(threads(pid), before),
                           difference(threads(floor.pid), floorBefore))
        cpu = sum(c for c, _ in used.values())
        switches = sum(s for _, s in used.values())
        floorCpu = sum(c for c, _ in floorUsed.values())
        floorSwitches = sum(s for _, s in floorUsed.values())
        print("JACK dummy server, 48 kHz, period %s, %.0f s waiting for an answer; %s" %
              (period, wall, status[0].strip() if status else "no status line"))
        for name, (c, s) in sorted(used.items(), key=lambda item: -item[1][0]):
            if c > 0 or s > 0:
                print("  %-16s %6.2f %% of a core  %7.1f switches/s"
                      % (name, 100 * c / wall, s / wall))
        print("tonaril            %6.2f %% of a core  %7.1f switches/s"
              % (100 * cpu / wall, switches / wall))
        print("trivial client     %6.2f %% of a core  %7.1f switches/s"
              % (100 * floorCpu / wall, floorSwitches / wall))
        print("ratio              %6.2f               %7.2f" %
              (cpu / floorCpu if floorCpu else float("inf"),
               switches / floorSwitches if floorSwitches else float("inf")))
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)
        for process in (floor, jackd):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=10)
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
