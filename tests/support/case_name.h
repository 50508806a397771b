#pragma once
// The name of a parameterized test's case, from the Name its row in the table of cases gives:
//   INSTANTIATE_TEST_SUITE_P(Files, HistoryTrouble, ValuesIn(Troubles), CaseName());
#include <gtest/gtest.h>

#include <string>

namespace tonaril::test {

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.Name);
  }
};

}  // namespace tonaril::test
