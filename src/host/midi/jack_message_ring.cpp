#include "host/midi/jack_message_ring.h"

namespace host {
namespace {

constexpr size_t HeaderSize = 2;

}  // namespace

bool PushMessage(jack_ringbuffer_t* ring, const uint8_t* data, size_t count) {
  if (count == 0 || count > MaxRingMessage) return false;
  if (jack_ringbuffer_write_space(ring) < HeaderSize + count) return false;
  const char header[HeaderSize] = {static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)};
  jack_ringbuffer_write(ring, header, HeaderSize);
  jack_ringbuffer_write(ring, reinterpret_cast<const char*>(data), count);
  return true;
}

size_t NextMessageSize(jack_ringbuffer_t* ring) {
  const size_t available = jack_ringbuffer_read_space(ring);
  if (available < HeaderSize) return 0;
  unsigned char header[HeaderSize];
  jack_ringbuffer_peek(ring, reinterpret_cast<char*>(header), HeaderSize);
  const size_t count = header[0] | static_cast<size_t>(header[1]) << 8;
  // The writer publishes the length before the bytes: a message half written waits.
  return available < HeaderSize + count ? 0 : count;
}

void PeekMessage(jack_ringbuffer_t* ring, uint8_t* data, size_t count) {
  // jack_ringbuffer_peek reads from the start only, so the bytes after the length come from the
  // read vector.
  jack_ringbuffer_data_t parts[2];
  jack_ringbuffer_get_read_vector(ring, parts);
  size_t skip = HeaderSize;
  size_t done = 0;
  for (const auto& part : parts) {
    size_t from = skip < part.len ? skip : part.len;
    skip -= from;
    for (size_t i = from; i < part.len && done < count; ++i)
      data[done++] = static_cast<uint8_t>(part.buf[i]);
  }
}

void DropMessage(jack_ringbuffer_t* ring) {
  if (const size_t count = NextMessageSize(ring)) jack_ringbuffer_read_advance(ring, HeaderSize + count);
}

}  // namespace host
