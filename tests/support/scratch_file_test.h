#pragma once
// A test of a file in a scratch directory of its own (the settings file, "Tonaril.ini", by
// default): its bytes written and read, the directory's entries and a file's lstat.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace tonaril::test {

class ScratchFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = Scratch.Path();
    File = (Dir / "Tonaril.ini").string();
  }

  void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  size_t EntriesInDir() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(Dir), {}));
  }
  static std::vector<std::string> Entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static struct stat Lstat(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) info.st_mode = 0;
    return info;
  }

  ScratchDirectory Scratch;
  std::filesystem::path Dir;
  std::string File;
};

}  // namespace tonaril::test
