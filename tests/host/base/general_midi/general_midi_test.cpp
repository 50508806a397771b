// General MIDI's instrument names by program number.
#include "host/base/general_midi/general_midi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(GeneralMidi, NamesEveryProgramNumber) {
  EXPECT_EQ(host::GeneralMidiName(0), "Acoustic Grand Piano");
  EXPECT_EQ(host::GeneralMidiName(73), "Flute");
  EXPECT_EQ(host::GeneralMidiName(127), "Gunshot");
  EXPECT_EQ(host::GeneralMidiName(128), "");
  EXPECT_EQ(host::GeneralMidiName(-1), "");
  std::vector<std::string> names;
  for (int program = 0; program < 128; ++program) {
    names.push_back(host::GeneralMidiName(program));
    // --stats' CSV puts a name in a field as it is.
    EXPECT_EQ(names.back().find_first_of(",\"\n"), std::string::npos) << names.back();
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name twice";
  EXPECT_NE(names.front(), "");
}

}  // namespace
