#pragma once
// A fresh temporary directory, made the current directory for the life of the object (the program
// reads and writes its settings file there) and removed with everything in it afterwards.
#include <filesystem>
#include <string>

namespace tonaril::test {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return Dir; }
  // The bytes of a file in the directory ("" when it does not exist), and writing one.
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path Dir;
  std::filesystem::path Previous;
};

}  // namespace tonaril::test
