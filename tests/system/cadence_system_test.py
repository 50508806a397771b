#!/usr/bin/python3
"""The key's cadence and the reference note, with Tonaril's real binary in tmux on a JACK server.

cadence: `--key=D` on the set C D (asked as D E):
- before the first question's single note, four chords of four notes at once on Tonaril's MIDI
  output, D major's I IV V I, each onset half a second after the one before (the MIDI output
  timed to the frame, as the notes are) and the question's note after the rest;
- the status line names the key and the key for its cadence ("F11: cadence");
- the next question, after a right answer in the same key, has its note alone; the question after
  a wrong answer has the cadence again;
- F11, and Ctrl-K, while a question waits: the cadence, then the same note again, the question
  still waiting, and the answer then counted right;
- the history keeps the key of each answer.

reference: `--reference=previous` (no key): before each question's note, the note of the question
before it (C at or below the first question's), and again before a replay; the questions' own
notes are the set's; the history keeps each answer's reference.

Usage: cadence_system_test.py TONARIL_BINARY cadence|reference
"""
import os
import re
import sqlite3
import sys
import time

from midi_system_test import Tester, check, run_jack_test
from tmux_pane import Tmux, ends_with_bye, has, pass_start_menus, wait_for

NOTE_LENGTH_MS = 100  # the shortest the program takes
NOTE_ON = 0x91  # the settings' channel 2
D_MAJOR_CADENCE = [{2, 6, 9}, {7, 11, 2}, {9, 1, 4}, {2, 6, 9}]  # I IV V I
CHORD_S, REST_S = 0.5, 0.4
TIMING_SLACK_S = 0.05  # a dummy server's cycle, and more


def heard(tester, settle=0.3):
    """The note-ons Tonaril sent since the last call, once nothing more comes for settle seconds,
    grouped by onset: a list of (onset in seconds from the first, [notes sounding together])."""
    groups = []
    now = 0.0
    quiet_since = time.monotonic()
    while time.monotonic() - quiet_since < settle:
        message = tester.midi_in.get_message()
        if not message:
            time.sleep(0.005)
            continue
        quiet_since = time.monotonic()
        data, delta = message
        now += delta if groups else 0.0
        if len(data) == 3 and data[0] == NOTE_ON and data[2] > 0:
            if groups and now - groups[-1][0] < 0.005:
                groups[-1][1].append(data[1])
            else:
                groups.append((now, [data[1]]))
    return groups


def asked(tmux, number):
    """A predicate for wait_for: question number's prompt shows, its note played."""
    pattern = re.compile(r"^Note Number %d *$" % number, re.MULTILINE)
    return lambda: (lambda screen: pattern.search(screen) and "Play the note" in screen)(
        tmux.screen())


def pane(run, name, arguments):
    tmux = run.pane(Tmux("tonaril-%s-%d" % (name, os.getpid()), run.binary, run.workdir,
                         {"JACK_DEFAULT_SERVER": run.server, "ESCDELAY": "25"}, width=120,
                         height=30, arguments=arguments))
    tester = Tester()
    tester.connect()
    run.closing(tester)
    pass_start_menus(tmux)
    return tmux, tester


def check_cadence_then_note(groups, what):
    """The D major cadence, then one note: gives that note."""
    check(len(groups) == 5, "%s: heard %s" % (what, groups))
    for index, (onset, chord) in enumerate(groups[:4]):
        check(len(chord) == 4 and set(n % 12 for n in chord) == D_MAJOR_CADENCE[index],
              "%s: chord %d is %s" % (what, index + 1, chord))
        check(abs(onset - index * CHORD_S) < TIMING_SLACK_S,
              "%s: chord %d at %.3f s, not %.3f" % (what, index + 1, onset, index * CHORD_S))
    onset, note = groups[4]
    check(len(note) == 1, "%s: the question sounded %s" % (what, note))
    wanted = 4 * CHORD_S + REST_S
    check(abs(onset - wanted) < TIMING_SLACK_S,
          "%s: the note at %.3f s, not %.3f" % (what, onset, wanted))
    return note[0]


def single_note(groups, what):
    check(len(groups) == 1 and len(groups[0][1]) == 1, "%s: heard %s" % (what, groups))
    return groups[0][1][0]


def answer(tmux, tester, note, seen):
    tester.play(note)
    wait_for("the answer taken", seen, timeout=6)


def test_cadence(run):
    history = os.path.join(run.workdir, "history.db")
    tmux, tester = pane(run, "cadence", ["--key=D", "--history=" + history])
    wait_for("question 1", asked(tmux, 1))
    first = check_cadence_then_note(heard(tester), "question 1")
    check(first % 12 in (2, 4), "question 1 is %d, not D or E" % first)
    wait_for("the key and its cadence key in the status line",
             lambda: "in D major" in tmux.screen() and "F11: cadence" in tmux.screen())
    answer(tmux, tester, first, has(tmux, "out of 1 "))

    wait_for("question 2", asked(tmux, 2))
    second = single_note(heard(tester), "question 2, in the same key")
    check(second % 12 in (2, 4), "question 2 is %d, not D or E" % second)
    answer(tmux, tester, second + 1, has(tmux, "Wrong answer."))
    tmux.keys("Escape")  # the comparison cut short
    wait_for("the continue prompt", has(tmux, "Press <space> to continue"))
    heard(tester, settle=0.1)
    tmux.keys("Space")

    wait_for("question 3", asked(tmux, 3))
    third = check_cadence_then_note(heard(tester), "question 3, after a wrong answer")
    for key in ("F11", "C-k"):
        tmux.keys(key)
        wait_for("the question played again on %s" % key,
                 lambda: "Play the note" not in tmux.screen())
        wait_for("question 3 again", asked(tmux, 3))
        again = check_cadence_then_note(heard(tester), key)
        check(again == third, "%s played %d, the question is %d" % (key, again, third))
    answer(tmux, tester, third, has(tmux, "out of 3 "))
    wait_for("question 4", asked(tmux, 4))
    heard(tester)
    tmux.keys("q")
    screen = tmux.ended()
    check(ends_with_bye(screen), "the last screen:\n" + screen)
    db = sqlite3.connect(history)
    try:
        rows = db.execute("SELECT question_note, correct, replays, key_fifths FROM answers "
                          "ORDER BY id").fetchall()
    finally:
        db.close()
    check(rows == [(first, 1, 0, 2), (second, 0, 0, 2), (third, 1, 2, 2)],
          "the history's answers %s" % rows)
    print("questions %d %d %d, each cadence in D" % (first, second, third))


def test_reference(run):
    history = os.path.join(run.workdir, "history.db")
    tmux, tester = pane(run, "reference", ["--reference=previous", "--history=" + history])
    previous = None
    heard_pairs = []
    for number in range(1, 5):
        wait_for("question %d" % number, asked(tmux, number))
        groups = heard(tester)
        check(len(groups) == 2 and all(len(notes) == 1 for _, notes in groups),
              "question %d: heard %s" % (number, groups))
        reference, note = groups[0][1][0], groups[1][1][0]
        check(note % 12 in (0, 2), "question %d is %d, not C or D" % (number, note))
        wanted = previous if previous is not None else note - note % 12
        check(reference == wanted,
              "question %d: the reference %d, not %s" % (number, reference, wanted))
        if number == 2:  # a replay has it again
            tmux.keys("Space")
            wait_for("the replay", lambda: "Play the note" not in tmux.screen())
            wait_for("the replay's end", asked(tmux, number))
            replayed = heard(tester)
            check([notes for _, notes in replayed] == [[reference], [note]],
                  "the replay of question 2: heard %s" % replayed)
        answer(tmux, tester, note, has(tmux, "out of %d " % number))
        previous = note
        heard_pairs.append((note, reference))
    wait_for("question 5", asked(tmux, 5))
    tmux.keys("q")
    screen = tmux.ended()
    check(ends_with_bye(screen), "the last screen:\n" + screen)
    db = sqlite3.connect(history)
    try:
        kept = db.execute("SELECT question_note, reference_note FROM answers "
                          "ORDER BY id").fetchall()
    finally:
        db.close()
    check(kept == heard_pairs, "the history's notes and references %s, heard %s"
          % (kept, heard_pairs))


PARTS = {"cadence": test_cadence, "reference": test_reference}

if __name__ == "__main__":
    part = sys.argv[2] if len(sys.argv) > 2 else ""
    if part not in PARTS:
        sys.exit("usage: cadence_system_test.py TONARIL_BINARY " + "|".join(PARTS))
    sys.exit(run_jack_test("cadence-" + part, PARTS[part], NOTE_LENGTH_MS))
