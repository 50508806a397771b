#pragma once
// The maker's credit lines: row 2 of the practice screens and lines 2 to 4 of the title box.
#include <array>

inline constexpr const char* CreditLine = "An ear-training drill by the Tonaril team";
inline constexpr std::array<const char*, 3> TitleCredits = {
    "Ear training for absolute pitch",
    "by the Tonaril team",
    "Listen to each note, then play it on your MIDI keyboard",
};
