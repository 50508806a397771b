#pragma once
// The interrupt vector table, as the DOS get/set interrupt vector services reach it.
#include <cstdint>

namespace pc {

using InterruptHandler = void (*)();

InterruptHandler GetVector(uint8_t vector);
void SetVector(uint8_t vector, InterruptHandler handler);

}  // namespace pc
