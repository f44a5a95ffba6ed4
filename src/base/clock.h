// The engine's clock: milliseconds of the monotonic clock in a 32-bit counter that wraps, so
// points in time are compared by signed difference.
#pragma once

#include <cstdint>

uint32_t ticks();
// True once now has reached limit, across the wrap of the counter.
constexpr bool tick_reached(uint32_t now, uint32_t limit) { return int32_t(now - limit) >= 0; }
// Milliseconds since the tick start.
inline uint32_t ticks_since(uint32_t start) { return ticks() - start; }
