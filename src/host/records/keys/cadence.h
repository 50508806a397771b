#pragma once
// The cadence that sets a key in the ear before its questions: I IV V I in major, i iv V i in
// minor (the V major in both, its third the leading tone), four block chords of four notes, a bass
// under three upper voices that move a third at most (the tonic's chord in root position, the
// IV in second inversion, the V in first), the upper voices around C4-C5. A pure function.
#include <array>

#include "host/records/keys/musical_key.h"

namespace host {

constexpr int CadenceLength = 4;  // chords
constexpr int CadenceVoices = 4;  // notes in each, the bass first

using CadenceChord = std::array<int, CadenceVoices>;  // MIDI notes, lowest first

// The chords of the key's cadence. The upper voices start on its tonic between F#3 and F4, so that
// they keep around C4-C5 in every key; the bass is an octave or more below them.
std::array<CadenceChord, CadenceLength> CadenceOf(const MusicalKey& key);

}  // namespace host
