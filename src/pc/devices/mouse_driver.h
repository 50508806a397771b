#pragma once
// The mouse driver's state: button bits and the vertical motion counter, fed by the host.
#include <cstdint>
#include <mutex>

namespace pc {

class MouseDriver {
 public:
  explicit MouseDriver(bool installed) : Installed(installed) {}

  // The driver's reset: the motion counter is cleared; the buttons keep their physical state.
  bool Reset();
  uint16_t Buttons() const;
  int16_t TakeMotion();

  // Host side.
  void SetButtons(uint16_t bits);
  void AddMotion(int dy);
  // Motion the program has not read yet.
  int32_t PendingMotion() const;
  int ResetCount() const;

 private:
  mutable std::mutex Lock;
  bool Installed;
  uint16_t ButtonBits = 0;
  int32_t MotionY = 0;
  int Resets = 0;
};

}  // namespace pc
