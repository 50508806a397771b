// Dates and times as the history writes them.
#include <gtest/gtest.h>

#include <ctime>

#include "host/records/places/civil_date.h"

namespace {

using host::CivilDate;

TEST(CivilDate, TimesFromThePcClockGoOnPastMidnightAndMonthEnds) {
  const CivilDate leapDay{2024, 2, 29};
  EXPECT_EQ(host::LocalTimeText(leapDay, 0), "2024-02-29 00:00:00.000");
  EXPECT_EQ(host::LocalTimeText(leapDay, 12ull * 3'600'000 + 61'234), "2024-02-29 12:01:01.234");
  EXPECT_EQ(host::LocalTimeText(leapDay, 86'400'000 + 5), "2024-03-01 00:00:00.005");
  EXPECT_EQ(host::LocalTimeText({2023, 12, 31}, 86'399'999), "2023-12-31 23:59:59.999");
  EXPECT_EQ(host::LocalTimeText({2023, 12, 31}, 86'400'000), "2024-01-01 00:00:00.000");
}

// The time of day a run starts at, which seeds the program's draw of the questions, is to the
// hundredth: runs started in the same second start apart.
TEST(CivilDate, TheTimeOfDayToTheHundredth) {
  const std::time_t second = 1'709'640'000;  // a whole second
  std::tm local{};
  localtime_r(&second, &local);
  const uint32_t whole = ((local.tm_hour * 60u + local.tm_min) * 60u + local.tm_sec) * 100u;
  EXPECT_EQ(host::LocalHundredths(second, 0), whole);
  EXPECT_EQ(host::LocalHundredths(second, 9'999'999), whole);
  EXPECT_EQ(host::LocalHundredths(second, 10'000'000), whole + 1);
  EXPECT_EQ(host::LocalHundredths(second, 370'000'000), whole + 37);
  EXPECT_EQ(host::LocalHundredths(second, 999'999'999), whole + 99);
}

// A run started earlier in this very second, to the hundredth, started today, not yesterday.
TEST(CivilDate, AStartEarlierThisSecondIsToday) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const uint32_t start = host::LocalHundredths(now.tv_sec, now.tv_nsec);
  EXPECT_EQ(host::StartDate(start), host::Today());
}

TEST(CivilDate, DaysApart) {
  EXPECT_EQ(host::AddDays({2024, 3, 14}, -27), (CivilDate{2024, 2, 16}));
  EXPECT_EQ(host::AddDays({2023, 3, 14}, -27), (CivilDate{2023, 2, 15}));
  EXPECT_EQ(host::DaysBetween({2024, 2, 16}, {2024, 3, 14}), 27);
  EXPECT_EQ(host::DaysBetween({2024, 3, 14}, {2024, 2, 16}), -27);
}

TEST(CivilDate, ParsesOnlyRealDates) {
  struct Case {
    const char* Text;
    bool Ok;
  };
  const Case cases[] = {{"2024-02-29", true},
                        {"2023-02-29", false},
                        {"2024-04-31", false},
                        {"2024-13-01", false},
                        {"2024-3-01", false},
                        {"2024-03-01 12:00:00.000", true},
                        {"", false}};
  for (const Case& c : cases) {
    CivilDate date;
    EXPECT_EQ(host::ParseDate(c.Text, date), c.Ok) << c.Text;
  }
  CivilDate date;
  ASSERT_TRUE(host::ParseDate("2024-03-05 09:00:00.000", date));
  EXPECT_EQ(date, (CivilDate{2024, 3, 5}));
}

}  // namespace
