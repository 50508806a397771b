#pragma once
// The video adapter: text mode, cursor position per page and cursor shape, and text memory. Both
// the colour (0xB800) and the monochrome (0xB000) memories exist; the mode chooses which one is
// shown. A monochrome adapter knows only mode 7; a colour one only mode 3. The memory is the truth:
// the host only shows it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/services/bios_video.h"

namespace pc {

class Video {
 public:
  static constexpr int Pages = 8;
  static constexpr size_t MemoryBytes = 0x1000;  // one 80 x 25 page and the rest of the 4 KB

  explicit Video(bool monochromeAdapter);

  uint8_t Mode() const { return CurrentMode; }
  bool Monochrome() const { return CurrentMode == MonoTextMode; }
  void SetMode(uint8_t mode);

  CursorState Cursor(uint8_t page) const;
  void SetPosition(uint8_t page, uint8_t column, uint8_t row);
  void SetShape(uint8_t startLine, uint8_t endLine);
  bool CursorHidden() const { return (StartLine & 0x20) != 0; }

  uint8_t* Memory(uint16_t segment);
  // The 4000 bytes on show.
  const uint8_t* Shown() const;
  uint8_t* Shown();

 private:
  bool MonoAdapter;
  uint8_t CurrentMode;
  std::array<uint8_t, Pages> Columns{};
  std::array<uint8_t, Pages> Rows{};
  uint8_t StartLine = 6;
  uint8_t EndLine = 7;
  std::array<uint8_t, MemoryBytes> ColorMemory{};
  std::array<uint8_t, MemoryBytes> MonoMemory{};
};

}  // namespace pc
