// Detection of the card's interrupt line: the line found whatever the mask, the mask given back as
// found, and no line (after five probes) when no card, no acknowledge, or two requests answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "midi/mpu401_driver.h"
#include "pc/machine.h"
#include "pc/services/cpu.h"
#include "pc/services/io.h"
#include "shared/module_state.h"
#include "support/scripted_pc.h"

namespace {

using tonaril::test::ScriptedPc;

constexpr uint16_t StatusPort = 0x331;

// Keeps trace order and filters on both port and direction, so the many status reads at the same
// port don't get counted with command writes.
std::vector<pc::PortAccess> Accesses(pc::Machine& machine, uint16_t port, bool write) {
  std::vector<pc::PortAccess> found;
  std::copy_if(machine.PortTrace.begin(), machine.PortTrace.end(), std::back_inserter(found),
               [&](const pc::PortAccess& a) { return a.Port == port && a.Write == write; });
  return found;
}

struct DetectCase {
  uint8_t Line;
  uint8_t MaskAtStart;
};

class DetectLine : public ::testing::TestWithParam<DetectCase> {
 protected:
  // The driver's state is global and outlives a test, so each case starts by resetting it.
  void SetUp() override { ModuleState::ResetAll(); }
};

TEST_P(DetectLine, FindsTheCardsLineAndLeavesTheMaskAsFound) {
  const DetectCase c = GetParam();
  ScriptedPc pc({.CardLine = c.Line});
  // Must come before the detection, since the read afterwards is compared with this value.
  pc::Out(0x21, c.MaskAtStart);
  EXPECT_EQ(MpuDetectIrq(MpuBasePort), c.Line);
  EXPECT_EQ(pc::In(0x21), c.MaskAtStart);
  EXPECT_TRUE(pc::InterruptsEnabled());
  // The reset's acknowledge was read again, so no request of the card is left behind.
  EXPECT_EQ(pc.Machine().Card.Waiting(), 0u);
  EXPECT_EQ(pc.Machine().Controller.Irr(), 0);
}

// Cases are named by line, so a second case for the same line would need another naming scheme:
// test names must be unique.
INSTANTIATE_TEST_SUITE_P(Lines, DetectLine,
                         ::testing::Values(DetectCase{2, pc::Pic::PowerOnMask}, DetectCase{3, 0xFF},
                                           DetectCase{5, pc::Pic::PowerOnMask},
                                           DetectCase{7, 0xAD}),
                         [](const auto& info) { return "line" + std::to_string(info.param.Line); });

struct FailedDetectCase {
  const char* What;
  pc::MachineConfig Config;
  pc::Mpu401Faults Faults;
  int SpuriousLine;  // -1: none
};

class DetectFails : public ::testing::TestWithParam<FailedDetectCase> {
 protected:
  void SetUp() override { ModuleState::ResetAll(); }
};

TEST_P(DetectFails, GivesZeroAfterFiveProbesWithTheMaskAsFound) {
  const FailedDetectCase c = GetParam();
  ScriptedPc pc(c.Config);
  pc.Machine().Card.Faults = c.Faults;
  // The check comes before the cast, which would turn -1 into 255.
  if (c.SpuriousLine >= 0)
    pc.Machine().Controller.RaiseSpuriousRequest(static_cast<uint8_t>(c.SpuriousLine));
  // 0x9C (1001 1100) mixes open and blocked lines: 5 is open while 2, 3 and 7 are blocked, so a
  // mask merely set to all ones or zeros would show.
  pc::Out(0x21, 0x9C);
  pc.Machine().TracePorts = true;
  EXPECT_EQ(MpuDetectIrq(MpuBasePort), 0);
  EXPECT_EQ(pc::In(0x21), 0x9C);
  EXPECT_TRUE(pc::InterruptsEnabled());
  // Each probe writes one reset command to the status port, so counting these writes counts the
  // probes.
  std::vector<pc::PortAccess> resets = Accesses(pc.Machine(), StatusPort, true);
  EXPECT_EQ(resets.size(), 5u);
  for (const auto& reset : resets) EXPECT_EQ(reset.Value, 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectFails,
    ::testing::Values(FailedDetectCase{"no card", {.CardPresent = false}, {}, -1},
                      FailedDetectCase{"card never acknowledges",
                                       {.CardLine = 5},
                                       {.NeverAcknowledge = true},
                                       -1},
                      FailedDetectCase{"requests on lines 3 and 5", {.CardLine = 5}, {}, 3},
                      FailedDetectCase{"requests on lines 2 and 7", {.CardLine = 2}, {}, 7}),
    [](const auto& info) {
      // Test names allow only letters, digits and underscores, so "no card" becomes "no_card";
      // other punctuation in What would not be replaced.
      std::string name = info.param.What;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

}  // namespace
