#pragma once
// A source of questions the host may install in place of the drill's plain choice of the pitch
// class. Given the practice set's pitch classes in the practice order, it gives the index of the
// one to ask; the octave is still the drill's own draw. With no source installed the drill draws as
// it always does, and this module is never asked.
#include <cstdint>

// Called on the program's thread; it must return at once (the drill waits for it).
using QuestionSource = int (*)(void* context, const uint8_t* pitchClasses, int count);

// A source of the question's note itself, from pitch classes of the host's own rather than the
// practice set: given the octave range (its lowest octave and how many) and the drill's own first
// draw of the octave, the MIDI note to ask. With one installed, the host chooses the pitch classes,
// so the start-up and the C key show the title box and the octave-range menu only; the settings'
// note count is left as the user chose it. Called on the program's thread; it returns at once.
using NoteSource = int (*)(void* context, int lowOctave, int octaveCount, int drawnOctave);

// A source that moves the practice set's pitch class, drawn as the drill draws it (or as the
// question source chose it), to the question's note: given that pitch class, the octave range and
// the drill's draw of the octave, the MIDI note to ask. The start-up and the C key show the
// note-set menu as always. Called on the program's thread; it returns at once.
using MovedNoteSource = int (*)(void* context, int pitchClass, int lowOctave, int octaveCount,
                                int drawnOctave);

struct QuestionSourceState {
  QuestionSource Source = nullptr;
  void* Context = nullptr;
  NoteSource Notes = nullptr;
  void* NotesContext = nullptr;
  MovedNoteSource Moved = nullptr;
  void* MovedContext = nullptr;
};
extern QuestionSourceState Questions;

// The host's source (nullptr: none). Installed before the program starts.
void SetQuestionSource(QuestionSource source, void* context);
// The index into the first noteCount pitch classes of the practice order that the source chose; -1
// when there is no source or it gave no index of the set.
int SourcedPitchIndex(int noteCount);

// The host's source of notes (nullptr: none), which goes before the question source. Installed
// before the program starts.
void SetNoteSource(NoteSource source, void* context);
// Whether a note source chooses the pitch classes (the note-set menu is left out).
bool HostChoosesNotes();
// The note the note source gave, for the octave range and the octave drawn; -1 when there is no
// note source or it gave no MIDI note.
int SourcedNote(int lowOctave, int octaveCount, int drawnOctave);

// The host's source of moved notes (nullptr: none), asked after the drill's draw of the pitch class
// unless a note source gave the note. Installed before the program starts.
void SetMovedNoteSource(MovedNoteSource source, void* context);
// The note the source of moved notes gave for the set's pitch class; -1 when there is none or it
// gave no MIDI note.
int MovedNote(int pitchClass, int lowOctave, int octaveCount, int drawnOctave);
