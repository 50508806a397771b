#pragma once
// The name of a parameterized test's case, from the Name its row in the table of cases gives:
//   INSTANTIATE_TEST_SUITE_P(Files, HistoryTrouble, ValuesIn(Troubles), CaseName());
// or from its What, a phrase, with all but its letters and digits left out (CaseWhat).
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tonaril::test {

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.Name);
  }
};

struct CaseWhat {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string name;
    for (const char* p = info.param.What; *p; ++p) {
      if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    }
    return name;
  }
};

}  // namespace tonaril::test
