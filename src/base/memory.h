// The machine's memory as the engine's tables see it: what the system has available now, and
// the share of it that a table may take.
#pragma once

#include <cstdint>

// The bytes the system can give a program now without swapping: MemAvailable of /proc/meminfo;
// without it, the free physical memory; 0 when neither is known.
uint64_t available_memory();
// MemAvailable of the text of a /proc/meminfo in bytes; 0 when the text holds none.
uint64_t mem_available_of(const char* meminfo);
// The megabytes a table may take of `available` bytes, leaving a quarter of them and at least
// 512 MB to the interface, the opponent and the system; INT64_MAX when `available` is 0 (unknown).
int64_t megabytes_to_take(uint64_t available);
