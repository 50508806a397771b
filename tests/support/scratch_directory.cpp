/*
 * Creates a uniquely named directory, moves the whole process into it and undoes both on
 * destruction, so nested objects must end in reverse order.
 */
#include "support/scratch_directory.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tonaril::test {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (fs::temp_directory_path() / "tonaril-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary directory");
  Dir = pattern;
  Previous = fs::current_path();
  fs::current_path(Dir);
}

ScratchDirectory::~ScratchDirectory() {
  // Errors are dropped because a destructor must not throw; the process steps out before the
  // directory goes.
  std::error_code ignored;
  fs::current_path(Previous, ignored);
  fs::remove_all(Dir, ignored);
}

std::string ScratchDirectory::Read(const std::string& name) const {
  std::ifstream in(Dir / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void ScratchDirectory::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(Dir / name, std::ios::binary) << bytes;
}

}  // namespace tonaril::test
