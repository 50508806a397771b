#!/usr/bin/python3
"""The drill that uses what it knows, with Tonaril's real binary in tmux on a JACK server.

A JACK client answers every question right but D, which it always takes for C. The checks come in
four parts, each a test of its own with a history of its own, so that they run side by side:

- keys: the verdict shows in the status line after an answer, and with the keyboard piano on O
  still opens the options form; a --history file that does not exist is an error for --stats.
- plain: a run on C D E without --focus asks D about a third of the time (at most 14 of 20
  questions: a chance of 0.02 % to fail by luck).
- key: with --key=D the set C D E is asked as D E F#, the tonic missed as the others are not;
  the status line names the key and the verdicts the degrees, the history keeps the key and
  --stats has its tables; a bad key or mode is refused (exit status 2).
- focus: a run of 3 questions starts a history, and the test adds a session of 40 answers
  on each note (D taken for C, C and E right), so that every note's recent answers are all of one
  kind and --focus's shares are as far apart as they go (D's about 0.78). A run of 30 with --focus
  on it asks D at least 15 times (a chance of 0.01 % to fail by luck at D's share, binomially; a run
  that asked evenly would pass with a chance of 4 %), says so in the status line and tells after
  "Bye" how the shares moved; it also counts --goal=3 and tells it reached. Then --stats
  --format=csv is read back with Python's CSV reader as one rectangular table of the three
  sessions.

The notes are as short as the program allows (100 ms), and Esc alone is taken after 25 ms
(ESCDELAY), so that a question takes about as long as the program's own pauses. A wrong answer's
comparison is cut short with Esc: these tests need the answer kept, and the seven plays are the MIDI
test's.

Usage: practice_system_test.py TONARIL_BINARY keys|plain|focus|key
"""
import csv
import io
import os
import sqlite3
import subprocess
import sys
import time

from midi_system_test import Tester, check, run_jack_test
from tmux_pane import (Failure, Tmux, ends_with_bye, has, pass_start_menus, sample_settings,
                       wait_for)

PLAIN_QUESTIONS, PLAIN_MOST_D = 20, 14
FOCUS_QUESTIONS, FOCUS_LEAST_D = 30, 15
SEED_QUESTIONS = 3
SEEDED_PER_NOTE = 40
NOTE_LENGTH_MS = 100  # the shortest the program takes
C, D, E, F_SHARP = 0, 2, 4, 6
KEY_QUESTIONS = 12


class Listener(Tester):
    """The answering client, which can also forget what it heard (a comparison's notes)."""

    def drain(self):
        while self.midi_in.get_message():
            pass


def question_note(tester, tmux, number):
    """The note of the question with this number. A dummy JACK server on a loaded machine now and
    then loses a cycle's MIDI: a question note not heard is asked again with Space."""
    for _ in range(3):
        try:
            (_, note, _), = tester.note_ons(1, timeout=8)
            wait_for("question %d" % number, has(tmux, "Note Number %d" % number))
            return note
        except Failure:
            wait_for("question %d" % number, has(tmux, "Note Number %d" % number))
            wait_for("the answer prompt", has(tmux, "Play the note"))
            tmux.keys("Space")
    raise Failure("question %d's note never heard" % number)


def drill(run, tester, arguments, questions, during=None):
    """One run on C D E: answers right but D, which is played as the C below it. Gives the pitch
    classes asked and the pane's last screen."""
    # The settings as at first (two notes), so that Down in the note-set menu always gives C D E.
    with open(os.path.join(run.workdir, "Tonaril.ini"), "wb") as ini:
        ini.write(sample_settings(NOTE_LENGTH_MS))
    tmux = run.pane(Tmux("tonaril-practice-%d-%d" % (os.getpid(), len(run.panes)), run.binary,
                         run.workdir, {"JACK_DEFAULT_SERVER": run.server, "ESCDELAY": "25"},
                         height=30, arguments=arguments))
    tester.connect()
    pass_start_menus(tmux, moves=["Down"])  # from C D to C D E
    asked = []
    for number in range(1, questions + 1):
        note = question_note(tester, tmux, number)
        wait_for("the answer prompt", has(tmux, "Play the note"))
        asked.append(note % 12)
        wrong = note % 12 == D
        played = note - 2 if wrong else note
        seen = has(tmux, "Wrong answer.") if wrong else has(tmux, "out of %d " % number)
        for attempt in range(3):
            tester.play(played)
            try:
                wait_for("answer %d taken" % number, seen, timeout=6)
                break
            except Failure:
                if attempt == 2:
                    raise
        if wrong:
            # Esc cuts the comparison short.
            tmux.keys("Escape")
            wait_for("the continue prompt", has(tmux, "Press <space> to continue"))
            tester.drain()
            tmux.keys("Space")
        if during:
            during(tmux, number, note % 12)
    wait_for("the next question", has(tmux, "Play the note"))
    tmux.keys("q")
    screen = tmux.ended()
    check(ends_with_bye(screen), "the last screen:\n" + screen)
    tester.close()
    return asked, screen


def plain_checks(tmux, number, pitch):
    if number == 1 and pitch != D:
        wait_for("the verdict in the status line", has(tmux, "right: "))
    if number == 2:
        # The keyboard piano leaves the drill its keys: O opens the options form.
        tmux.keys("F12")
        wait_for("the keyboard piano's hint", has(tmux, "(C O Q work), F12: PC keys"))
        wait_for("the next question", has(tmux, "Note Number 3"))
        tmux.keys("o")
        wait_for("the options form", has(tmux, "Text Foreground Color For Menus"))
        tmux.keys("Escape")
        wait_for("a new question after the form", has(tmux, "Note Number 4"))
        tmux.keys("F12")
        wait_for("the keyboard back to the PC", lambda: "F12: PC keys" not in tmux.screen())


def test_keys(run):
    history = os.path.join(run.workdir, "history.db")
    drill(run, Listener(), ["--history=" + history], 2, plain_checks)
    missing = subprocess.run([run.binary, "--stats", "--history=" + history + ".typo"],
                             capture_output=True, text=True, timeout=20)
    check(missing.returncode == 1 and "no such file" in missing.stderr and not missing.stdout,
          "a missing file: %d %r" % (missing.returncode, missing.stderr))


def test_plain(run):
    history = os.path.join(run.workdir, "history.db")
    asked, screen = drill(run, Listener(), ["--history=" + history], PLAIN_QUESTIONS)
    plain = asked.count(D)
    check(plain <= PLAIN_MOST_D,
          "without --focus D was asked %d times of %d" % (plain, len(asked)))
    check("Focus" not in screen, "a focus line without --focus:\n" + screen)
    print("D asked %d of %d without --focus" % (plain, len(asked)))


def add_seeded_session(history):
    """Adds a session of SEEDED_PER_NOTE answers on each of C D E after the history's first one,
    as the tester answers (D taken for C, comparison cut short after its first play; C and E
    right), with the first session's settings and version. Gives the number of answers added."""
    db = sqlite3.connect(history)
    try:
        (started, version), = db.execute("SELECT started, version FROM sessions WHERE id = 1")
        (note_count, low_octave, octave_count, patch), = db.execute(
            "SELECT note_count, low_octave, octave_count, patch FROM answers WHERE session = 1 "
            "ORDER BY id LIMIT 1")
        now = time.time()
        at = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(now))
        session = db.execute("INSERT INTO sessions (started, version) VALUES (?, ?)",
                             (at, version)).lastrowid
        rows = []
        for answer in range(1, 3 * SEEDED_PER_NOTE + 1):
            pitch = (C, D, E)[answer % 3]
            note = 12 * low_octave + pitch
            played = note - 2 if pitch == D else note
            moment = now + answer / 1000
            answered_at = "%s.%03d" % (time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(moment)),
                                       int(moment * 1000) % 1000)
            rows.append((session, answer, answer, answered_at, note, played, int(pitch != D),
                         400 + 7 * (answer % 13), note_count, low_octave, octave_count, patch, 0,
                         1 if pitch == D else 0))
        db.executemany("INSERT INTO answers (session, answer, question, answered_at, "
                       "question_note, answer_note, correct, response_ms, note_count, low_octave, "
                       "octave_count, patch, replays, comparison_plays) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
        db.commit()
    finally:
        db.close()
    check(started <= at, "the first session started %s, after %s" % (started, at))
    return len(rows)


def test_focus(run):
    history = os.path.join(run.workdir, "history.db")
    asked, _ = drill(run, Listener(), ["--history=" + history], SEED_QUESTIONS)
    seeded = add_seeded_session(history)
    goal_seen = {}

    def focus_checks(tmux, number, pitch):
        if number == 1:
            wait_for("focus in the status line", has(tmux, "focus: D "))
        if number in (1, 2):
            wait_for("the goal's count", has(tmux, "%d/3" % number))
        if number == 3:
            wait_for("the goal reached", has(tmux, "goal 3 reached: "))
            goal_seen["yes"] = True

    focused, screen = drill(run, Listener(), ["--history=" + history, "--focus", "--goal=3"],
                            FOCUS_QUESTIONS, focus_checks)
    check(goal_seen, "the goal was never reached")
    count = focused.count(D)
    check(count >= FOCUS_LEAST_D,
          "with --focus D was asked %d times of %d" % (count, len(focused)))
    joined = screen.replace("\n", " ")
    check("Focus, share of the questions at the start" in joined, "no focus line:\n" + screen)
    check("Goal: 3 answers, reached: " in joined, "no goal line:\n" + screen)
    print("D asked %d of %d with --focus" % (count, len(focused)))
    csv_checks(run, history, len(asked) + seeded + len(focused))


def csv_checks(run, history, answers):
    """The history of three sessions as one CSV table a spreadsheet opens: a header, then a row per
    answer; the other tables and the text report."""
    result = subprocess.run([run.binary, "--stats", "--format=csv", "--history=" + history],
                            capture_output=True, text=True, timeout=20)
    check(result.returncode == 0,
          "--stats --format=csv: %d %s" % (result.returncode, result.stderr))
    rows = list(csv.reader(io.StringIO(result.stdout, newline="")))
    check(rows[0] == ["time", "session", "set", "octave_range", "asked", "answered", "right",
                      "response_ms"], "header %s" % rows[0])
    check(len(rows) == 1 + answers, "%d rows for %d answers" % (len(rows) - 1, answers))
    check(all(len(row) == 8 for row in rows), "not rectangular: %s" % [len(r) for r in rows])
    check({row[2] for row in rows[1:]} == {"C D E"}, "sets %s" % {row[2] for row in rows[1:]})
    check({row[1] for row in rows[1:]} == {"1", "2", "3"}, "sessions %s" % {r[1] for r in rows[1:]})
    wrong = [row for row in rows[1:] if row[6] == "0"]
    check(wrong and all(row[4].startswith("D") and row[5].startswith("C") for row in wrong),
          "wrong answers %s" % wrong[:3])
    for table, columns in (("notes", 5), ("confusion", 3), ("sessions", 7), ("days", 5)):
        result = subprocess.run([run.binary, "--stats", "--format=csv", "--table=" + table,
                                 "--history=" + history], capture_output=True, text=True,
                                timeout=20)
        rows = list(csv.reader(io.StringIO(result.stdout, newline="")))
        check(len(rows) >= 2 and all(len(row) == columns for row in rows),
              "--table=%s: %s" % (table, rows))
    text = subprocess.run([run.binary, "--stats", "--history=" + history], capture_output=True,
                          text=True, timeout=20).stdout
    check("Advice: D is taken for C most" in text, "no advice:\n" + text)
    check("Last 3 sessions" in text and "Trend: " in text, "no sessions:\n" + text)


def test_key(run):
    """--key=D on C D E: the questions are D E F#, the tonic (D) taken for the C below it; the
    status line names the key and the verdict the degrees; --stats has the degrees' tables. A bad
    key or mode is refused."""
    history = os.path.join(run.workdir, "history.db")
    seen = set()

    def key_checks(tmux, number, pitch):
        if number == 1:
            wait_for("the key in the status line", has(tmux, "in D major"))
        verdict = {E: "right: 2 (E)", F_SHARP: "right: 3 (F#)"}.get(pitch)
        if verdict and verdict not in seen:
            wait_for("the verdict in degrees", has(tmux, verdict))
            seen.add(verdict)

    asked, _ = drill(run, Listener(), ["--history=" + history, "--key=D", "--cadence=off"],
                     KEY_QUESTIONS, key_checks)
    check(set(asked) <= {D, E, F_SHARP}, "asked outside D E F#: %s" % asked)
    check(len(set(asked)) >= 2, "asked only %s" % asked)
    check(seen, "no right answer counted: %s" % asked)
    db = sqlite3.connect(history)
    try:
        keys = db.execute("SELECT DISTINCT key_fifths, key_minor FROM answers").fetchall()
    finally:
        db.close()
    check(keys == [(2, 0)], "the answers' keys %s" % keys)
    text = subprocess.run([run.binary, "--stats", "--history=" + history], capture_output=True,
                          text=True, timeout=20).stdout
    check("In a key: the degrees" in text and "D major" in text, "no keyed tables:\n" + text)
    for arguments, reason in ((["--key=H"], "--key takes a note from C to B"),
                              (["--key=D", "--mode=lydian"], "--mode takes major or minor"),
                              (["--mode=minor"], "--mode goes with --key")):
        refused = subprocess.run([run.binary] + arguments, capture_output=True, text=True,
                                 timeout=20)
        check(refused.returncode == 2 and reason in refused.stderr and not refused.stdout,
              "%s: %d %r" % (arguments, refused.returncode, refused.stderr))


PARTS = {"keys": test_keys, "plain": test_plain, "focus": test_focus, "key": test_key}


if __name__ == "__main__":
    part = sys.argv[2] if len(sys.argv) > 2 else ""
    if part not in PARTS:
        sys.exit("usage: practice_system_test.py TONARIL_BINARY " + "|".join(PARTS))
    sys.exit(run_jack_test("practice-" + part, PARTS[part], note_length_ms=NOTE_LENGTH_MS))
