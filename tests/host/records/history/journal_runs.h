#pragma once
// A journal's runs as TakePending hands them over, the pieces of a long run joined again.
#include <string>
#include <vector>

#include "host/records/history/history_journal.h"

namespace tonaril::test {

// commit: what End answers, as the history would once the runs are in it (false: they could not
// be). pieces, when given, counts the pieces handed over.
inline host::JournalTaking TakeRuns(const std::string& journal, std::vector<host::PendingRun>& runs,
                                    bool commit = true, int* pieces = nullptr) {
  runs.clear();
  return host::TakePending(journal, {[] { return true; },
                                     [&](const host::PendingRun& piece, bool continued) {
                                       if (pieces) ++*pieces;
                                       if (continued && !runs.empty()) {
                                         auto& changes = runs.back().Changes;
                                         changes.insert(changes.end(), piece.Changes.begin(),
                                                        piece.Changes.end());
                                       } else {
                                         runs.push_back(piece);
                                       }
                                       return true;
                                     },
                                     [commit](bool) { return commit; }});
}

}  // namespace tonaril::test
