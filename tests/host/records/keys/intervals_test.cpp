/*
 * Pins how a signed count of semitones becomes a name and a place in a sorted list: the sign gives
 * the direction, and whole octaves are split off larger sizes.
 */
#include "host/records/keys/intervals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(Intervals, NamedBySizeWithinAnOctaveDirectionAndOctaves) {
  struct Case {
    int Semitones;
    const char* Name;
  };
  // An exact octave stays P8, so 24 is P8 plus one octave, while -26 is 2 + 24.
  for (const Case& c : {Case{0, "P1"}, Case{1, "m2 up"}, Case{-1, "m2 down"}, Case{4, "M3 up"},
                        Case{-5, "P4 down"}, Case{6, "TT up"}, Case{7, "P5 up"},
                        Case{-11, "M7 down"}, Case{12, "P8 up"}, Case{-12, "P8 down"},
                        Case{13, "m2 up + 1 octave"}, Case{24, "P8 up + 1 octave"},
                        Case{-26, "M2 down + 2 octaves"}, Case{36, "P8 up + 2 octaves"}})
    EXPECT_EQ(host::IntervalName(c.Semitones), c.Name) << c.Semitones;
}

TEST(Intervals, ListedBySizeTheOneUpFirst) {
  std::vector<int> intervals = {-12, 3, 0, -3, 14, 12, -1};
  std::sort(intervals.begin(), intervals.end(), host::IntervalBefore);
  EXPECT_EQ(intervals, (std::vector<int>{0, -1, 3, -3, 12, -12, 14}));
}

}  // namespace
