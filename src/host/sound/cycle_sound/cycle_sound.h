#pragma once
// Audio that rides on a MIDI client's own real-time cycle: a MIDI system (a JACK client) that also
// has audio outputs carries a sound (the built-in synthesizer), which renders each cycle's frames
// in the cycle itself. Both sides see only these two interfaces.
#include <cstdint>

namespace host {

// Sound made inside the MIDI system's own real-time cycle (the built-in synthesizer on JACK).
class CycleSound {
 public:
  virtual ~CycleSound() = default;
  // The cycle's thread: no lock, allocation or wait. Fills frames frames of the cycle that starts
  // at frame start of the carrier's clock.
  virtual void RenderCycle(float* left, float* right, uint32_t frames, uint32_t start) = 0;
  // Not the cycle's thread: the carrier's cycles run from now on (a server joined), or they stopped
  // (it went away).
  virtual void CarrierRuns(bool running) = 0;
};

// A MIDI system that also plays audio in its cycle, on outputs of the client itself.
class SoundCarrier {
 public:
  virtual ~SoundCarrier() = default;
  virtual uint32_t SampleRate() const = 0;
  // The cycle's frame clock now, to stamp what the sound is given to play. Any thread.
  virtual uint32_t FrameNow() const = 0;
  // From now on sound renders in every cycle while the carrier runs (nullptr: none). It is told
  // soon after, on the carrier's own thread, whether the carrier runs. The carrier never calls it
  // after its own end.
  virtual void Carry(CycleSound* sound) = 0;
};

}  // namespace host
