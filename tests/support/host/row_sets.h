#pragma once
// A set of the PC screen's rows (0..24) from a list, for the tests of which rows a short terminal
// leaves out.
#include <initializer_list>

#include "host/console/terminal/screen_layout.h"

namespace tonaril::test {

inline host::RowSet Rows(std::initializer_list<int> rows) {
  host::RowSet set;
  for (const int row : rows) set.Add(row);
  return set;
}

}  // namespace tonaril::test
