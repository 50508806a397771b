// The real host's lists of hooks: listeners called in the order they were added, each as long as
// its handle lives, and the earliest of the deadline sources' times taken.
#include "host/hook_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/case_name.h"

namespace {

using host::DeadlineSources;
using host::Listeners;

// Listeners that write their letter into Heard when called.
struct Listening : ::testing::Test {
  // The caller has to keep the handle returned, since the listener stays in the list only while it
  // lives. The tests hold theirs in local variables, which go before the fixture's List and Heard
  // do.
  Listeners::Handle Add(char letter) {
    return List.Add([this, letter] { Heard += letter; });
  }
  std::string Called() {
    // Starts from an empty string, so the result is the letters of this one round, in the order
    // called.
    Heard.clear();
    CallAll(List);
    return Heard;
  }
  Listeners List;
  std::string Heard;
};

TEST_F(Listening, EachIsCalledInTheOrderItWasAdded) {
  EXPECT_EQ(Called(), "");
  const auto a = Add('a');
  const auto b = Add('b');
  const auto c = Add('c');
  EXPECT_EQ(Called(), "abc");
  // A second round gives the same letters: calling the listeners does not use them up.
  EXPECT_EQ(Called(), "abc");
}

TEST_F(Listening, OneWhoseHandleIsGoneIsCalledNoMoreTheOthersInTheirOrder) {
  const auto a = Add('a');
  {
    // These two handles end with the inner block, which takes their listeners out of the list
    // without a call to Drop.
    const auto b = Add('b');
    const auto c = Add('c');
    EXPECT_EQ(Called(), "abc");
  }
  EXPECT_EQ(Called(), "a");
  // A listener added after others have gone still comes last, behind those that remain.
  const auto d = Add('d');
  EXPECT_EQ(Called(), "ad");
}

TEST_F(Listening, AHandleDroppedMovedOrGivenAnotherKeepsOnlyWhatItHolds) {
  Listeners::Handle a = Add('a');
  Listeners::Handle b = Add('b');
  a.Drop();
  EXPECT_EQ(Called(), "b");
  Listeners::Handle moved = std::move(b);
  b.Drop();  // the moved-from handle holds nothing
  EXPECT_EQ(Called(), "b");
  moved = Add('c');  // b's listener goes as moved takes c's
  EXPECT_EQ(Called(), "c");
  // The reference lets the handle be moved onto itself without the compiler warning about a plain
  // self-move. A move assignment that first dropped what it held would lose the listener here.
  Listeners::Handle& same = moved;
  moved = std::move(same);  // itself: it keeps c's
  EXPECT_EQ(Called(), "c");
}

struct EarliestCase {
  const char* Name;
  std::vector<std::optional<uint64_t>> Deadlines;  // one source each
  // The result when no source gives an earlier time, so there is an answer even without sources.
  uint64_t Bound;
  uint64_t Earliest;
};

class EarliestDeadline : public ::testing::TestWithParam<EarliestCase> {};

TEST_P(EarliestDeadline, IsTheEarliestOfTheBoundAndTheSources) {
  DeadlineSources sources;
  // Keeps the handles alive until Earliest is called. Were they discarded, each source would be
  // gone as soon as it was added, and only the bound would be left.
  std::vector<DeadlineSources::Handle> handles;
  for (const auto& deadline : GetParam().Deadlines)
    handles.push_back(sources.Add([deadline] { return deadline; }));
  EXPECT_EQ(host::Earliest(sources, GetParam().Bound), GetParam().Earliest);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EarliestDeadline,
    ::testing::Values(EarliestCase{"NoSource", {}, 500, 500},
                      EarliestCase{"SourcesWithNone", {std::nullopt, std::nullopt}, 500, 500},
                      EarliestCase{"OneBeforeTheBound", {300}, 500, 300},
                      EarliestCase{"AllAfterTheBound", {700, 600}, 500, 500},
                      EarliestCase{"TheEarliestFirst", {100, 400, 200}, 500, 100},
                      EarliestCase{"TheEarliestLast", {400, std::nullopt, 200, 150}, 500, 150},
                      EarliestCase{"TheEarliestBetween", {400, 90, 200}, 500, 90},
                      EarliestCase{"OneAtTheBound", {500, 800}, 500, 500}),
    tonaril::test::CaseName());

// The bound of 1000 is later than both sources, so the change from 100 to 400 can only come from
// dropping the early one.
TEST(DeadlineSources, OneWhoseHandleIsGoneGivesNoDeadline) {
  DeadlineSources sources;
  const auto late = sources.Add([] { return std::optional<uint64_t>(400); });
  auto early = sources.Add([] { return std::optional<uint64_t>(100); });
  EXPECT_EQ(host::Earliest(sources, 1000), 100u);
  early.Drop();
  EXPECT_EQ(host::Earliest(sources, 1000), 400u);
}

}  // namespace
