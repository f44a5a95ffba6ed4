// The machine's available memory read from /proc/meminfo, and the share a table may take.
#include <gtest/gtest.h>

#include "base/memory.h"

namespace {

constexpr uint64_t MB = uint64_t(1) << 20;

TEST(Memory, MemAvailableIsReadFromItsLine) {
    struct Case {
        const char* text;
        uint64_t bytes;
    } cases[] = {
        {"MemTotal:       24678064 kB\nMemFree:        23973144 kB\nMemAvailable:   24061168 kB\n",
         24061168ull * 1024},
        {"MemAvailable: 1024 kB", 1024 * 1024},
        {"MemTotal:       24678064 kB\nMemFree:        23973144 kB\n", 0},  // older kernels
        {"MemAvailable:   junk\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(mem_available_of(c.text), c.bytes) << c.text;
}

TEST(Memory, ATableLeavesAQuarterAndAtLeastHalfAGigabyte) {
    struct Case {
        uint64_t available;
        int64_t megabytes;
    } cases[] = {
        {24 * 1024 * MB, 18 * 1024},  // a quarter stays free
        {2048 * MB, 1536},            // 512 MB stay free
        {1024 * MB, 512},
        {512 * MB, 0},
        {100 * MB, 0},
        {0, INT64_MAX},  // unknown: no bound
    };
    for (const Case& c : cases) EXPECT_EQ(megabytes_to_take(c.available), c.megabytes) << c.available / MB;
    EXPECT_GT(available_memory(), 0u);
}

}  // namespace
