#include "host/records/course/course_timbres.h"

#include <vector>

namespace host {

std::string CourseTimbreName(int patch) {
  for (const CourseTimbre& timbre : CourseTimbres)
    if (timbre.Patch == patch) return timbre.Name;
  return "";
}

// One draw for the share and one for the instrument, from the level on which they start.
int CourseTimbreDraw::Draw(int level, int settingsPatch) {
  if (level < CourseTimbresFrom) return -1;
  if (std::uniform_int_distribution<int>(0, 3)(Generator) != 0) return -1;
  std::vector<int> others;
  for (const CourseTimbre& timbre : CourseTimbres)
    if (timbre.Patch != settingsPatch) others.push_back(timbre.Patch);
  const int last = static_cast<int>(others.size()) - 1;
  return others[std::uniform_int_distribution<int>(0, last)(Generator)];
}

}  // namespace host
