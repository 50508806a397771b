#include "host/console/piano/status_layout.h"

#include <algorithm>

#include "host/console/piano/status_line.h"

namespace host {
namespace {

constexpr int PartGap = 2;   // blanks between two parts
constexpr int RightGap = 1;  // blanks at least before the right end's part

// The form each part shows, as an index into its Forms; Forms.size() when it is dropped. The right
// end's part is the last.
class Choice {
 public:
  Choice(const std::vector<StatusPart>& left, const StatusPart& right) {
    for (const StatusPart& part : left) Parts.push_back(&part);
    Parts.push_back(&right);
    for (const StatusPart* part : Parts) {
      std::vector<std::u32string> forms;
      for (const std::string& form : part->Forms) forms.push_back(Widen(form));
      Wide.push_back(std::move(forms));
    }
    Shown.assign(Parts.size(), 0);
  }

  bool IsShown(size_t i) const { return Shown[i] < static_cast<int>(Parts[i]->Forms.size()); }
  int Cells(size_t i) const { return static_cast<int>(Wide[i][Shown[i]].size()); }
  int LeftCells() const {
    int cells = 0, count = 0;
    for (size_t i = 0; i + 1 < Parts.size(); ++i) {
      if (!IsShown(i)) continue;
      cells += Cells(i) + (count++ > 0 ? PartGap : 0);
    }
    return cells;
  }
  int RightCells() const {
    const size_t i = Parts.size() - 1;
    if (!IsShown(i)) return 0;
    return Cells(i) + (LeftCells() > 0 ? RightGap : 0);
  }
  int Total() const { return LeftCells() + RightCells(); }

  // How a part gives way at a rank's turn: the rank's own parts shortened, then those of other
  // ranks that shorten at its turn, then the rank's own dropped.
  enum class Way { Shorten, ShortenAtTurn, Drop };

  // One step of giving way at rank's turn, the rightmost part first: to its next form, or out of
  // the line. False when no part can.
  bool GiveWay(StatusRank rank, Way way) {
    const bool shorten = way != Way::Drop;
    for (size_t i = Parts.size(); i-- > 0;) {
      const StatusPart& part = *Parts[i];
      const bool takesTurn = way == Way::ShortenAtTurn ? part.ShortensAt == rank
                             : way == Way::Shorten     ? part.Rank == rank && !part.ShortensAt
                                                       : part.Rank == rank;
      if (!takesTurn || !IsShown(i)) continue;
      if (shorten && Shown[i] + 1 < static_cast<int>(part.Forms.size())) {
        Steps.push_back({i, Shown[i]++});
        return true;
      }
      if (!shorten && part.Droppable) {
        Steps.push_back({i, Shown[i]});
        Shown[i] = static_cast<int>(part.Forms.size());
        return true;
      }
    }
    return false;
  }

  // What gave way early may have room again once a later part gave way too: the steps are undone,
  // the last first, where the line still fits (a part that cannot have its last step back keeps
  // the earlier ones too).
  void TakeBackWhatFits(int width) {
    std::vector<bool> settled(Parts.size(), false);
    for (auto step = Steps.rbegin(); step != Steps.rend(); ++step) {
      if (settled[step->Part]) continue;
      const int now = Shown[step->Part];
      Shown[step->Part] = step->Before;
      if (Total() > width) {
        Shown[step->Part] = now;
        settled[step->Part] = true;
      }
    }
  }

  StatusLayout Lay() const {
    StatusLayout layout;
    for (size_t i = 0; i + 1 < Parts.size(); ++i) {
      if (!IsShown(i)) continue;
      if (!layout.Left.empty()) layout.Left.append(PartGap, U' ');
      layout.Left += Wide[i][Shown[i]];
      if (i == 0) layout.SwitchCells = static_cast<int>(layout.Left.size());
    }
    if (IsShown(Parts.size() - 1)) layout.Right = Wide.back()[Shown.back()];
    return layout;
  }

 private:
  std::vector<const StatusPart*> Parts;
  // Each part's forms as cells, a character each.
  std::vector<std::vector<std::u32string>> Wide;
  std::vector<int> Shown;
  struct Step {
    size_t Part;
    int Before;
  };
  std::vector<Step> Steps;
};

// The text cut to at most room cells at a blank, the cut marked with '>'; a first word longer than
// the room is the one thing cut inside.
std::u32string CutAtBlank(const std::u32string& text, int room) {
  if (static_cast<int>(text.size()) <= room) return text;
  if (room <= 0) return U"";
  std::u32string kept = text.substr(0, room - 1);
  const size_t blank = text.find_last_of(U' ', room - 1);
  if (blank != std::u32string::npos && blank > 0) kept = text.substr(0, blank);
  while (!kept.empty() && kept.back() == U' ') kept.pop_back();
  return kept + U">";
}

}  // namespace

StatusLayout LayOutStatus(const std::vector<StatusPart>& left, const StatusPart& right, int width) {
  Choice choice(left, right);
  for (const StatusRank rank : {StatusRank::Hint, StatusRank::Wiring, StatusRank::Drill}) {
    for (const auto way : {Choice::Way::Shorten, Choice::Way::ShortenAtTurn, Choice::Way::Drop}) {
      while (choice.Total() > width && choice.GiveWay(rank, way)) {
      }
    }
  }
  choice.TakeBackWhatFits(width);
  StatusLayout layout = choice.Lay();
  if (choice.Total() > width) {
    // What is vital does not fit even alone: the right end's part goes first, then the rest is cut.
    layout.Right.clear();
    layout.Left = CutAtBlank(layout.Left, std::max(0, width));
    layout.SwitchCells = std::min(layout.SwitchCells, static_cast<int>(layout.Left.size()));
  }
  return layout;
}

}  // namespace host
