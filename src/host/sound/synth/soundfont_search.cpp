/*
 * Builds the ordered list of soundfont paths to try by looking for a fixed set of file names in
 * each given directory, dropping files already reached by another path.
 */
#include "host/sound/synth/soundfont_search.h"

#include <algorithm>
#include <filesystem>

namespace host {

std::vector<std::string> SoundFontDirectories() {
  return {"/usr/share/sounds/sf2", "/usr/share/soundfonts"};
}

std::vector<std::string> SoundFontCandidates(const std::string& userFile,
                                             const std::vector<std::string>& directories) {
  std::vector<std::string> found;
  std::vector<std::filesystem::path> reached;        // canonical paths of what is in found
  if (!userFile.empty()) found.push_back(userFile);  // tried even when missing, to be named
  // The name outranks the directory: default-GM.sf2 in the second directory comes before
  // FluidR3_GM.sf2 in the first.
  for (const char* name : {"default-GM.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2"}) {
    for (const auto& directory : directories) {
      std::error_code error;
      const auto path = std::filesystem::path(directory) / name;
      if (!std::filesystem::is_regular_file(path, error)) continue;  // a dangling link is none
      const auto real = std::filesystem::canonical(path, error);
      if (std::find(reached.begin(), reached.end(), real) != reached.end()) continue;
      // The user's file is not in reached, so it is compared separately. If it is missing,
      // equivalent returns false rather than throwing, and the packaged file stays in the list.
      std::error_code userError;
      if (!userFile.empty() && std::filesystem::equivalent(userFile, path, userError)) continue;
      reached.push_back(real);
      found.push_back(path.string());
    }
  }
  return found;
}

std::string FindSoundFont(const std::vector<std::string>& directories) {
  const auto candidates = SoundFontCandidates("", directories);
  return candidates.empty() ? "" : candidates.front();
}

}  // namespace host
