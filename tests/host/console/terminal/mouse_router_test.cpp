// Mouse reports to the PC's mouse driver or to the panel below the PC screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/console/terminal/mouse_router.h"
#include "support/host/row_sets.h"
#include "support/scripted_pc.h"
#include "toolkit/key_codes.h"
#include "toolkit/keyboard.h"
#include "toolkit/mouse.h"

namespace {

using host::MouseReport;
using tonaril::test::Rows;
constexpr auto Press = MouseReport::Action::Press;
constexpr auto Release = MouseReport::Action::Release;
constexpr auto Motion = MouseReport::Action::Motion;
constexpr auto WheelUp = MouseReport::Action::WheelUp;
constexpr auto WheelDown = MouseReport::Action::WheelDown;
constexpr uint8_t Left = 0, Middle = 1, Right = 2, None = MouseReport::NoButton;

class RecordingPanel : public host::Panel {
 public:
  int Rows() const override { return 5; }
  void Draw(std::vector<std::vector<host::PanelCell>>&, int) override {}
  bool Changed() const override { return false; }
  void Mouse(host::PanelMouse event, int column, int row) override {
    const char* names[] = {"press", "release", "drag"};
    Events.push_back(std::string(names[static_cast<int>(event)]) + " " + std::to_string(column) +
                     "," + std::to_string(row));
  }
  std::vector<std::string> Events;
};

class Router : public testing::Test {
 protected:
  // Each report a while after the one before, as a hand on a mouse sends them.
  void Send(MouseReport::Action action, uint8_t button, int column, int row) {
    now += 100'000;
    router.Report({action, button, column, row}, now);
  }
  uint64_t now = 0;
  pc::MouseDriver driver{true};
  host::MouseRouter router{driver};
  RecordingPanel panel;
};

TEST_F(Router, ButtonsBecomeTheDriversBits) {
  const struct {
    std::vector<MouseReport> Reports;
    uint16_t Buttons;
  } cases[] = {
      {{{Press, Left, 1, 1}}, 1},
      {{{Press, Right, 1, 1}}, 2},
      {{{Press, Middle, 1, 1}}, 4},
      {{{Press, Left, 1, 1}, {Press, Right, 1, 1}}, 3},
      {{{Press, Left, 1, 1}, {Press, Right, 1, 1}, {Release, Left, 1, 1}}, 2},
      {{{Press, Left, 1, 1}, {Press, Middle, 1, 1}, {Release, None, 1, 1}}, 0},  // X10: all went up
      {{{Press, Left, 1, 1}, {Motion, Left, 1, 2}}, 1},
  };
  for (const auto& c : cases) {
    pc::MouseDriver fresh(true);
    host::MouseRouter r(fresh);
    uint64_t now = 0;
    for (const MouseReport& report : c.Reports) r.Report(report, now += 100'000);
    EXPECT_EQ(fresh.Buttons(), c.Buttons) << c.Reports.size() << " reports";
  }
}

TEST_F(Router, VerticalMotionInRowsBetweenReports) {
  Send(Motion, None, 10, 10);
  EXPECT_EQ(driver.TakeMotion(), 0);  // the first report only says where the pointer is
  Send(Motion, None, 30, 13);
  Send(Motion, None, 2, 14);
  EXPECT_EQ(driver.TakeMotion(), 4);
  Send(Motion, None, 2, 14);  // sideways only
  EXPECT_EQ(driver.TakeMotion(), 0);
  Send(Press, Left, 2, 12);
  EXPECT_EQ(driver.TakeMotion(), -2);
  EXPECT_EQ(driver.Buttons(), 1);
}

TEST_F(Router, PanelRowsGoToThePanelAlone) {
  router.SetPanel(&panel, 25, 5);
  Send(Motion, None, 10, 20);
  Send(Motion, None, 10, 27);  // over the panel: the PC sees nothing
  Send(Press, Left, 12, 27);
  EXPECT_EQ(driver.Buttons(), 0);
  Send(Motion, Left, 14, 26);
  Send(Motion, Left, 15, 3);  // dragged out of the panel: still the panel's, held to its rows
  Send(Release, Left, 15, 3);
  EXPECT_EQ(panel.Events,
            (std::vector<std::string>{"press 12,2", "drag 14,1", "drag 15,0", "release 15,0"}));
  EXPECT_EQ(driver.Buttons(), 0);
  EXPECT_EQ(driver.TakeMotion(), 0);
  Send(Motion, None, 10, 22);  // back on the PC screen: motion since the PC last saw the pointer
  EXPECT_EQ(driver.TakeMotion(), 2);
}

TEST_F(Router, APressOnThePcScreenStaysThePcsOverThePanel) {
  router.SetPanel(&panel, 25, 5);
  Send(Press, Left, 10, 23);
  Send(Motion, Left, 10, 26);
  Send(Release, Left, 10, 26);
  EXPECT_TRUE(panel.Events.empty());
  EXPECT_EQ(driver.Buttons(), 0);
  EXPECT_EQ(driver.TakeMotion(), 3);
}

TEST_F(Router, WithThePanelHiddenItsRowsAreThePcs) {
  router.SetPanel(&panel, 25, 0);
  Send(Press, Right, 10, 27);
  EXPECT_EQ(driver.Buttons(), 2);
  EXPECT_TRUE(panel.Events.empty());
}

TEST_F(Router, HidingThePanelMidPressReleasesIt) {
  router.SetPanel(&panel, 25, 5);
  Send(Press, Left, 3, 25);
  router.SetPanel(&panel, 25, 0);
  Send(Release, Left, 3, 25);
  EXPECT_EQ(panel.Events, (std::vector<std::string>{"press 3,0", "release 0,0"}));
  EXPECT_EQ(driver.Buttons(), 0);
}

TEST_F(Router, AClickInOneReadStaysDownLongEnoughToBeSeen) {
  constexpr uint64_t shortest = host::MouseRouter::ShortestPressMicros;
  router.Report({Press, Left, 4, 10}, 1'000'000);
  router.Report({Release, Left, 4, 10}, 1'000'000);
  router.Report({Motion, None, 4, 12}, 1'000'000);
  EXPECT_EQ(driver.Buttons(), 1);
  EXPECT_EQ(driver.TakeMotion(), 0);  // waits behind the release
  ASSERT_TRUE(router.Deadline().has_value());
  EXPECT_EQ(*router.Deadline(), 1'000'000 + shortest);
  router.Expire(1'000'000 + shortest - 1);
  EXPECT_EQ(driver.Buttons(), 1);
  router.Expire(1'000'000 + shortest);
  EXPECT_EQ(driver.Buttons(), 0);
  EXPECT_EQ(driver.TakeMotion(), 2);
  EXPECT_FALSE(router.Deadline().has_value());
  // A later report also lets the held ones go once their time is up.
  router.Report({Press, Right, 4, 12}, 2'000'000);
  router.Report({Release, Right, 4, 12}, 2'000'000);
  router.Report({Press, Left, 4, 12}, 2'000'000 + shortest);
  EXPECT_EQ(driver.Buttons(), 1);
}

TEST_F(Router, ThePanelGetsAClickInOneReadAsItCame) {
  router.SetPanel(&panel, 25, 5);
  router.Report({Press, Left, 4, 26}, 1'000'000);
  router.Report({Release, Left, 4, 26}, 1'000'000);
  EXPECT_EQ(panel.Events, (std::vector<std::string>{"press 4,1", "release 4,1"}));
  EXPECT_FALSE(router.Deadline().has_value());
}

TEST_F(Router, ReleaseLetsGoOfEverything) {
  router.SetPanel(&panel, 25, 5);
  Send(Press, Left, 3, 2);
  router.Release();
  EXPECT_EQ(driver.Buttons(), 0);
  Send(Press, Left, 3, 26);
  router.Release();
  EXPECT_EQ(panel.Events, (std::vector<std::string>{"press 3,1", "release 0,0"}));
}

// A terminal short of rows leaves PC rows out: the rows below each are one further down on the PC.
TEST_F(Router, RowsBelowTheDroppedRowsAreFurtherDown) {
  router.SetDroppedRows(Rows({7}));
  Send(Motion, None, 10, 5);
  Send(Motion, None, 10, 6);
  EXPECT_EQ(driver.TakeMotion(), 1);
  Send(Motion, None, 10, 7);  // the terminal row that shows PC row 8
  EXPECT_EQ(driver.TakeMotion(), 2);
  router.SetDroppedRows({});
  Send(Motion, None, 10, 9);
  EXPECT_EQ(driver.TakeMotion(), 1);
  router.SetDroppedRows(Rows({22, 24}));
  Send(Motion, None, 10, 21);
  EXPECT_EQ(driver.TakeMotion(), 12);
  Send(Motion, None, 10, 22);  // PC row 23, past row 22
  EXPECT_EQ(driver.TakeMotion(), 2);
}

// At 24 rows the status line is the terminal's last row, in place of two blank PC rows: a click
// there is the status line's, one just above it the PC row it shows.
TEST_F(Router, TheStatusLineOnTheLastRowOfAShortTerminal) {
  router.SetDroppedRows(Rows({23, 24}));
  router.SetPanel(&panel, 23, 1);
  Send(Press, Left, 4, 23);
  Send(Release, Left, 4, 23);
  EXPECT_EQ(panel.Events, (std::vector<std::string>{"press 4,0", "release 4,0"}));
  EXPECT_EQ(driver.Buttons(), 0);
  Send(Motion, None, 10, 20);
  Send(Press, Left, 10, 22);
  EXPECT_EQ(driver.TakeMotion(), 2);
  EXPECT_EQ(driver.Buttons(), 1);
  EXPECT_EQ(panel.Events.size(), 2u);
}

TEST_F(Router, AWheelNotchIsMotionOverFourReadingsOneAWait) {
  Send(WheelDown, None, 10, 10);
  EXPECT_EQ(router.Deadline(), 0u);  // the next wait comes at once
  std::vector<int> readings;
  for (int wait = 0; wait < 6; ++wait) {
    router.Expire(now);
    readings.push_back(driver.TakeMotion());
  }
  EXPECT_EQ(readings, (std::vector<int>{1, 1, 1, 1, 0, 0}));
  EXPECT_FALSE(router.Deadline().has_value());
  // A notch the other way drops what is left of the one before.
  Send(WheelDown, None, 10, 10);
  router.Expire(now);
  EXPECT_EQ(driver.TakeMotion(), 1);
  Send(WheelUp, None, 10, 10);
  readings.clear();
  for (int wait = 0; wait < 6; ++wait) {
    router.Expire(now);
    readings.push_back(driver.TakeMotion());
  }
  EXPECT_EQ(readings, (std::vector<int>{-1, -1, -1, -1, 0, 0}));
}

// A delay woken early waits again without the program reading the counter: the rows wait for the
// readings, so that four waits do not become one reading of four rows.
TEST_F(Router, TheNextRowWaitsUntilTheOneBeforeWasRead) {
  Send(WheelDown, None, 10, 10);
  for (int wait = 0; wait < 4; ++wait) router.Expire(now);
  EXPECT_FALSE(router.Deadline().has_value());  // nothing to hand on until the program reads
  std::vector<int> readings;
  for (int wait = 0; wait < 5; ++wait) {
    readings.push_back(driver.TakeMotion());
    router.Expire(now);
    router.Expire(now);
  }
  EXPECT_EQ(readings, (std::vector<int>{1, 1, 1, 1, 0}));
}

TEST_F(Router, TheWheelOverThePanelDoesNothing) {
  router.SetPanel(&panel, 25, 5);
  Send(WheelUp, None, 10, 27);
  router.Expire(now);
  EXPECT_EQ(driver.TakeMotion(), 0);
  EXPECT_TRUE(panel.Events.empty());
  EXPECT_FALSE(router.Deadline().has_value());
}

// The toolkit's read of key or mouse: one notch is one KeyDown, and no more.
TEST(WheelInTheToolkit, OneNotchMovesTheHighlightOneItem) {
  tonaril::test::ScriptedPc pc;
  host::MouseRouter router(pc.Machine().Mouse);
  uint64_t now = 0;
  pc.Do(
      [&](tonaril::test::ScriptedPc&) {
        router.Report({WheelDown, None, 30, 10}, now);
      },
      "a wheel notch");
  // The host's waits, one step each.
  for (int wait = 0; wait < 8; ++wait)
    pc.Do([&](tonaril::test::ScriptedPc&) { router.Expire(now); }, "a wait");
  pc.Type("x");
  std::vector<KeyCode> read;
  pc.Run([&] {
    ResetMouse();
    read.push_back(ReadKeyOrMouse());
    read.push_back(ReadKeyOrMouse());
  });
  EXPECT_EQ(read, (std::vector<KeyCode>{KeyDown, 'x'}));
}

}  // namespace
