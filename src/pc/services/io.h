#pragma once
// Port I/O on the PC's bus. An address no device answers reads 0xFF.
#include <cstdint>

namespace pc {

uint8_t In(uint16_t port);
void Out(uint16_t port, uint8_t value);

}  // namespace pc
