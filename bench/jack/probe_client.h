#pragma once
// The bench's own JACK client, the user's keyboard and ears: it plays messages into the program
// under measurement (port "keys") and hears what the program sends (port "listen"). Each message
// heard is stamped in the process callback with the cycle's CLOCK_MONOTONIC time and its exact
// frame time; each message played is written at frame 0 of the next cycle with room for it, and its
// cycle is reported back the same way.
#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "spsc_ring.h"

namespace jackbench {

struct Heard {
  uint64_t Micros = 0;   // the process callback's start
  uint32_t Frame = 0;    // the message's own frame time
  uint8_t Size = 0;
  uint8_t Bytes[3] = {};
};

struct Played {
  uint32_t Tag = 0;
  uint64_t Micros = 0;  // the process callback that wrote it
  uint32_t Frame = 0;   // its frame time (frame 0 of that cycle)
};

class ProbeClient {
 public:
  ProbeClient() = default;
  ~ProbeClient();
  ProbeClient(const ProbeClient&) = delete;
  ProbeClient& operator=(const ProbeClient&) = delete;

  bool Open(std::string& error);
  // Connects keys to client:midi_in and client:midi_out to listen, waiting (bounded) for the ports.
  bool ConnectTo(const std::string& client, int timeoutMs);
  void Disconnect();

  // Queues a message (at most three bytes) for the next cycles; tag names it in Played.
  bool Play(const uint8_t* bytes, uint8_t size, uint32_t tag);
  // Waits (bounded) for the cycle that wrote the message with this tag.
  std::optional<Played> WaitPlayed(uint32_t tag, int timeoutMs);
  // The next message heard, waiting for it at most timeoutMs (0: only what is there).
  std::optional<Heard> NextHeard(int timeoutMs);
  void DropHeard();  // forgets everything heard so far

  jack_nframes_t Rate() const { return jack_get_sample_rate(Client); }
  jack_nframes_t Period() const { return jack_get_buffer_size(Client); }
  // The most messages one cycle has written.
  std::atomic<uint32_t> MostPerCycle{0};

 private:
  static int Process(jack_nframes_t frames, void* self);
  void Cycle(jack_nframes_t frames);

  struct Out {
    uint32_t Tag = 0;
    uint8_t Size = 0;
    uint8_t Bytes[3] = {};
  };

  jack_client_t* Client = nullptr;
  jack_port_t* Keys = nullptr;
  jack_port_t* Listen = nullptr;
  std::string ConnectedClient;
  SpscRing<Heard, 8192> HeardRing;
  SpscRing<Out, 8192> OutRing;
  SpscRing<Played, 8192> PlayedRing;
};

}  // namespace jackbench
