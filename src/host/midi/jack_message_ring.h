#pragma once
// Whole MIDI messages through a jack_ringbuffer from one writer thread to one reader (the JACK
// process callback): each message is its length (two bytes) and then its bytes. A message goes in
// whole or not at all, and the reader takes it only once all of it is there; neither side blocks or
// allocates.
#include <jack/ringbuffer.h>

#include <cstddef>
#include <cstdint>

namespace host {

// The longest message the ring carries.
constexpr size_t MaxRingMessage = 0xFFFF;

// False, and nothing written, when the ring has no room for the whole message (or it is empty or
// too long).
bool PushMessage(jack_ringbuffer_t* ring, const uint8_t* data, size_t count);

// The length of the next whole message, 0 when there is none yet. The message stays in the ring.
size_t NextMessageSize(jack_ringbuffer_t* ring);

// Copies the next whole message into data (room for NextMessageSize bytes) without taking it.
void PeekMessage(jack_ringbuffer_t* ring, uint8_t* data, size_t count);

// Takes the next message out of the ring.
void DropMessage(jack_ringbuffer_t* ring);

}  // namespace host
