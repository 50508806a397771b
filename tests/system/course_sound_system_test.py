#!/usr/bin/python3
"""The course's sound, with Tonaril's real binary in tmux on a JACK server.

`--course --course-level=3` on a fresh history, answered right and at once by a JACK client,
question after question until level 3 is passed and a question of level 4 has been answered, and
at least one question has sounded on another instrument:

- a question's program change, when it has one, is one of the course's instruments and comes
  before its note on the program's channel; the channel is back on the settings' patch (0) before
  the next question's note;
- the verdict in the status line names that instrument ("right: E (flute)");
- the history's patch column keeps the instrument each question sounded on;
- at the pass, the first question of level 4 sounds A#, the pitch class the level added, before
  its own note, while the status line shows "+A#"; no other question sounds two notes.

The questions on another instrument come one in four: none in the 60 questions the test allows
has a chance of 3e-8; level 3 passed only once F# is among the last 20 answers, which within 60
questions fails with a chance of about 1e-4 (F# is one in five).

Usage: course_sound_system_test.py TONARIL_BINARY
"""
import os
import re
import sqlite3
import sys
import time

from midi_system_test import Tester, check, run_jack_test
from tmux_pane import Tmux, ends_with_bye, has, wait_for

MOST_QUESTIONS = 60
COURSE_TIMBRES = {11: "vibraphone", 24: "nylon guitar", 48: "strings", 73: "flute",
                  56: "trumpet", 52: "choir"}
PATCH, NOTE_ON = 0xC1, 0x91  # the settings' channel 2
A_SHARP = 10
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def heard(tester, settle=0.25):
    """What Tonaril sent since the last call, once nothing more comes for settle seconds: its
    program changes as ("P", patch) and note-ons as ("N", note), on the program's channel."""
    messages = []
    quiet_since = time.monotonic()
    while time.monotonic() - quiet_since < settle:
        message = tester.midi_in.get_message()
        if not message:
            time.sleep(0.005)
            continue
        quiet_since = time.monotonic()
        data = message[0]
        if len(data) == 2 and data[0] == PATCH:
            messages.append(("P", data[1]))
        elif len(data) == 3 and data[0] == NOTE_ON and data[2] > 0:
            messages.append(("N", data[1]))
    return messages


def asked(tmux, number):
    """A predicate for wait_for: question number's prompt shows, its note played."""
    pattern = re.compile(r"^Note Number %d *$" % number, re.MULTILINE)
    return lambda: (lambda screen: pattern.search(screen) and "Play the note" in screen)(
        tmux.screen())


def test_course_sound(run):
    history = os.path.join(run.workdir, "history.db")
    tmux = run.pane(Tmux("tonaril-course-sound-%d" % os.getpid(), run.binary, run.workdir,
                         {"JACK_DEFAULT_SERVER": run.server, "ESCDELAY": "25"}, width=120,
                         height=30, arguments=["--course", "--course-level=3",
                                               "--history=" + history]))
    tester = Tester()
    tester.connect()
    run.closing(tester)
    wait_for("the octave-range menu", has(tmux, "Choose the octave"))
    tmux.keys("Enter")
    patches = []  # each answered question's, as heard
    passed_at = None
    for number in range(1, MOST_QUESTIONS + 1):
        wait_for("question %d" % number, asked(tmux, number))
        messages = heard(tester)
        notes = [value for kind, value in messages if kind == "N"]
        check(notes, "question %d: no note heard: %s" % (number, messages))
        question = notes[-1]
        changes = [value for kind, value in messages if kind == "P"]
        check(all(kind == "N" for kind, _ in messages[messages.index(("N", question)):]),
              "question %d: a program change after its note: %s" % (number, messages))
        if patches and patches[-1]:
            check(changes and changes[0] == 0,
                  "question %d: the patch before it not given back: %s" % (number, messages))
        patch = changes[-1] if changes else 0
        check(patch == 0 or patch in COURSE_TIMBRES,
              "question %d on patch %d, not one of the course's" % (number, patch))
        screen = tmux.screen()
        if passed_at is None and "level 4" in screen:
            passed_at = number
            check(len(notes) == 2 and notes[0] % 12 == A_SHARP,
                  "the first question of level 4 heard %s" % messages)
            check("+A#" in screen, "the added pitch class not named:\n" + screen)
        else:
            check(len(notes) == 1, "question %d heard %s" % (number, messages))
        tester.play(question)
        # All right: the streak is the question's number.
        verdict = "right: " + NAMES[question % 12]
        if patch:
            verdict += " (%s)" % COURSE_TIMBRES[patch]
        if number > 1:
            verdict += ", %d in a row" % number
        wait_for("the verdict %r" % verdict, has(tmux, verdict), timeout=6)
        patches.append(patch)
        if passed_at is not None and any(patches):
            break
    check(passed_at is not None, "level 3 not passed in %d questions" % MOST_QUESTIONS)
    check(any(patches), "no question on another instrument in %d" % len(patches))
    wait_for("the next question", asked(tmux, len(patches) + 1))
    tmux.keys("q")
    screen = tmux.ended()
    check(ends_with_bye(screen), "the last screen:\n" + screen)
    tester.close()
    db = sqlite3.connect(history)
    try:
        kept = [row[0] for row in db.execute("SELECT patch FROM answers ORDER BY id")]
    finally:
        db.close()
    check(kept == patches, "the history's patches %s, heard %s" % (kept, patches))
    print("%d questions, %d on another instrument, level 3 passed at question %d"
          % (len(patches), sum(1 for p in patches if p), passed_at - 1))


if __name__ == "__main__":
    sys.exit(run_jack_test("course-sound", test_course_sound))
