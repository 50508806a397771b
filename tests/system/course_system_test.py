#!/usr/bin/python3
"""The course, with Tonaril's real binary in tmux at 120 columns on a JACK server.

A JACK client answers every question right and at once: it reads the question's note from
Tonaril's MIDI output and plays the same note back into its input. Four runs on one history:

- tonaril --course on an empty history starts at level 1 with C E G# and asks nothing else; the
  status line counts each answer towards the level, and the answer that makes the level's last 20
  answers all right, quick and on all three of C E G# (normally the 20th: the draw favours a
  pitch class not asked yet) gives level 2 with D. D is then asked within LEVEL_TWO_MOST
  questions, and the line after "Bye" tells the level and its answers.
- tonaril --course again goes on at level 2, the first run's answers at level 2 counting.
- tonaril --course --course-level=1 goes back to level 1, afresh, asking C E G# only; and the
  next tonaril --course goes on there, with the answers since going back counting.

The notes are as short as the program allows (100 ms), and Esc alone is taken after 25 ms
(ESCDELAY). Every wait is on the screen or on Tonaril's MIDI, none on a clock.

Usage: course_system_test.py TONARIL_BINARY
"""
import os
import re
import sys

from midi_system_test import Tester, check, run_jack_test
from tmux_pane import TIME_SCALE, Failure, Tmux, ends_with_bye, has, wait_for

NOTE_LENGTH_MS = 100  # the shortest the program takes
WIDTH = 120
C, D, E, G_SHARP = 0, 2, 4, 8
LEVEL_ONE = (C, E, G_SHARP)
NAMES = {C: "C", D: "D", E: "E", G_SHARP: "G#"}
COUNTED = 20  # the answers a level's standing is taken over
# Level 1 is passed by the 20th answer unless a pitch class was missing among the first 20; a run
# that has not passed after 40 has a fault.
LEVEL_ONE_MOST = 40
# Until D is first asked its share of the draw is at least 0.36, whatever level 1's draws were:
# D has no answers (a miss rate of 0.5), C E G# at least one right each (0.25 at most), so
# 1/16 + 3/4 * 0.5 / (0.5 + 3 * 0.25). 20 questions without D: a chance below 0.6375^20, 0.012 %.
# After a level 1 of about seven answers each D's share is 0.58, and a simulation of the draw
# never went past 15 questions in 200000 runs.
LEVEL_TWO_MOST = 20
GONE_BACK = 3  # the answers at level 1 when the test goes back to it
# The time a level's median answer may take: the default, longer where a sanitizer slows the
# program (the test answers within a few hundredths of a second of the prompt).
COURSE_TIME = [] if TIME_SCALE == 1 else ["--course-time=%g" % min(10, 2 * TIME_SCALE)]


def standing(level, right=None):
    """The course's part of the status line at a level with this many right answers counted (None:
    any number): in the short form ("level 2 · +D · 3/20 right") or, where the line has room, with
    the level's pitch classes ("level 2: C E G# +D · 3/20 right", the one added marked)."""
    notes = LEVEL_ONE + ((D,) if level == 2 else ())
    added = r" \u00B7 \+%s" % re.escape(NAMES[notes[-1]]) if level > 1 else ""
    names = [NAMES[n] for n in notes]
    if level > 1:
        names[-1] = "+" + names[-1]
    named = ": " + re.escape(" ".join(names))
    count = r"\d+" if right is None else "%d" % right
    return re.compile(r"level %d(%s|%s) \u00B7 %s/%d right\b" % (level, named, added, count,
                                                             COUNTED))


def shows(tmux, pattern):
    return lambda: pattern.search(tmux.screen())


class Course:
    """One run of tonaril --course in a pane, with the answering client."""

    def __init__(self, run, arguments):
        self.tmux = run.pane(Tmux("tonaril-course-%d-%d" % (os.getpid(), len(run.panes)),
                                  run.binary, run.workdir,
                                  {"JACK_DEFAULT_SERVER": run.server, "ESCDELAY": "25"},
                                  width=WIDTH, height=30,
                                  arguments=["--course", "--history=" + run.history, *COURSE_TIME,
                                             *arguments]))
        self.tester = run.closing(Tester())
        self.number = 0
        self.tester.connect()
        # The course chooses the notes: the title box and the octave-range menu only.
        wait_for("the octave-range menu", has(self.tmux, "Choose the octave"))
        check("Choose the Notes to Practice" not in self.tmux.screen(),
              "a note-set menu with --course:\n" + self.tmux.screen())
        self.tmux.keys("Enter")

    def question(self):
        """The next question's note, once its answer prompt shows, and whether it was replayed (a
        dummy JACK server on a loaded machine now and then loses a cycle's MIDI: a note not heard
        is asked again with Space, and its answer counts as slow)."""
        self.number += 1
        prompt = has(self.tmux, "Note Number %d\n" % self.number)
        for replays in range(3):
            try:
                heard = self.tester.note_ons(1, timeout=8)
            except Failure:
                wait_for("question %d" % self.number, prompt)
                wait_for("the answer prompt", has(self.tmux, "Play the note"))
                self.tmux.keys("Space")
                continue
            wait_for("question %d" % self.number, prompt)
            wait_for("the answer prompt", has(self.tmux, "Play the note"))
            # The last note heard before the prompt: a note sounded before the question's (the one
            # a passed level added) goes before it.
            while True:
                message = self.tester.midi_in.get_message()
                if not message:
                    break
                data = message[0]
                if len(data) == 3 and data[0] & 0xF0 == 0x90 and data[2] > 0:
                    heard.append(tuple(data))
            (_, note, _) = heard[-1]
            return note, replays > 0
        raise Failure("question %d's note never heard" % self.number)

    def answer(self, note):
        """Plays the note, which is right, and gives whether it was played again (a note lost on
        the way counts as slow)."""
        taken = has(self.tmux, "%d correct answers out of %d (" % (self.number, self.number))
        for attempt in range(3):
            self.tester.play(note)
            try:
                wait_for("answer %d taken" % self.number, taken, timeout=6)
                return attempt > 0
            except Failure:
                if attempt == 2:
                    raise
        return True

    def quit(self):
        wait_for("the next question", has(self.tmux, "Play the note"))
        self.tmux.keys("q")
        screen = self.tmux.ended()
        check(ends_with_bye(screen), "the last screen:\n" + screen)
        self.tester.close()
        return screen


def passes_after(asked, slow):
    """The answer (1-based) that should pass level 1: the first whose last 20 answers, all right,
    hold each of C E G# and at most 9 slow ones (so that their median is quick)."""
    for number in range(COUNTED, len(asked) + 1):
        window = slice(number - COUNTED, number)
        if set(asked[window]) == set(LEVEL_ONE) and sum(slow[window]) < COUNTED // 2:
            return number
    return None


def first_run(run):
    """Level 1 passed with quick right answers, then level 2 asking D; gives the answers given at
    level 2."""
    course = Course(run, [])
    wait_for("level 1 in the status line", shows(course.tmux, standing(1, 0)))
    asked, slow = [], []
    while True:
        note, replayed = course.question()
        check(note % 12 in LEVEL_ONE,
              "question %d at level 1 on pitch class %d" % (course.number, note % 12))
        asked.append(note % 12)
        slow.append(course.answer(note) or replayed)
        if passes_after(asked, slow) == course.number:
            break
        wait_for(lambda: "level 1 with %d right after answer %d:\n%s" % (
                     min(course.number, COUNTED), course.number, course.tmux.screen()),
                 shows(course.tmux, standing(1, min(course.number, COUNTED))))
        check(course.number < LEVEL_ONE_MOST,
              "level 1 not passed after %d quick right answers on %s" % (course.number, asked))
    wait_for(lambda: "level 2 after answer %d:\n%s" % (course.number, course.tmux.screen()),
             shows(course.tmux, standing(2, 0)))
    print("level 1 passed with answer %d" % course.number)
    at_two = 0
    while True:
        note, _ = course.question()
        check(note % 12 in LEVEL_ONE + (D,),
              "question %d at level 2 on pitch class %d" % (course.number, note % 12))
        course.answer(note)
        at_two += 1
        wait_for("level 2 with %d right" % at_two, shows(course.tmux, standing(2, at_two)))
        if note % 12 == D:
            break
        check(at_two < LEVEL_TWO_MOST, "D not asked in %d questions at level 2" % at_two)
    print("D asked at question %d of level 2" % at_two)
    screen = course.quit()
    joined = screen.replace("\n", " ")
    summary = "Course: level 2 (C E G# D), %d of the last %d right" % (at_two, at_two)
    check(summary in joined, "no %r after Bye:\n%s" % (summary, screen))
    return at_two


def test(run):
    run.history = os.path.join(run.workdir, "history.db")
    at_two = first_run(run)

    # Again: level 2, with the first run's answers at it counting.
    course = Course(run, [])
    wait_for(lambda: "level 2 kept, %d right:\n%s" % (at_two, course.tmux.screen()),
             shows(course.tmux, standing(2, at_two)))
    note, _ = course.question()
    check(note % 12 in LEVEL_ONE + (D,), "the second run asked pitch class %d" % (note % 12))
    course.quit()

    # Back to level 1 by name, afresh: its notes only.
    course = Course(run, ["--course-level=1"])
    wait_for(lambda: "level 1 again:\n" + course.tmux.screen(), shows(course.tmux, standing(1, 0)))
    for again in range(1, GONE_BACK + 1):
        note, _ = course.question()
        check(note % 12 in LEVEL_ONE, "level 1 again asked pitch class %d" % (note % 12))
        course.answer(note)
        wait_for("level 1 again with %d right" % again, shows(course.tmux, standing(1, again)))
    course.quit()

    # The next run goes on where that one left off: level 1, its answers since going back counting
    # (not the first run's at level 1, which passed it before).
    course = Course(run, [])
    wait_for(lambda: "level 1 kept, %d right:\n%s" % (GONE_BACK, course.tmux.screen()),
             shows(course.tmux, standing(1, GONE_BACK)))
    course.question()
    course.quit()


if __name__ == "__main__":
    sys.exit(run_jack_test("course", test, note_length_ms=NOTE_LENGTH_MS))
