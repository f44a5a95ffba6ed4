// Reading the memory the system has available: MemAvailable from /proc/meminfo, the free
// physical pages where that file is missing, and the share of it a table may take.
#include "base/memory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t MEGABYTE = uint64_t(1) << 20;
constexpr uint64_t KILOBYTE = 1024;
constexpr uint64_t LEFT_SHARE = 4;  // one part in this many stays free
constexpr uint64_t LEFT_AT_LEAST = 512 * MEGABYTE;
// /proc/meminfo is a few dozen short lines.
constexpr size_t MEMINFO_MAX = 8192;

uint64_t free_physical_memory() {
    const long pages = sysconf(_SC_AVPHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : 0;
}

}  // namespace

uint64_t mem_available_of(const char* meminfo) {
    constexpr const char KEY[] = "MemAvailable:";
    constexpr size_t KEY_LENGTH = sizeof KEY - 1;
    for (const char* line = meminfo; *line;) {
        if (std::strncmp(line, KEY, KEY_LENGTH) == 0) {
            char* end = nullptr;
            const unsigned long long kilobytes = std::strtoull(line + KEY_LENGTH, &end, 10);
            return end != line + KEY_LENGTH ? uint64_t(kilobytes) * KILOBYTE : 0;
        }
        const char* next = std::strchr(line, '\n');
        if (!next) break;
        line = next + 1;
    }
    return 0;
}

uint64_t available_memory() {
    uint64_t available = 0;
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char text[MEMINFO_MAX + 1];
        const size_t n = std::fread(text, 1, MEMINFO_MAX, f);
        text[n] = '\0';
        std::fclose(f);
        available = mem_available_of(text);
    }
    return available ? available : free_physical_memory();
}

int64_t megabytes_to_take(uint64_t available) {
    if (available == 0) return INT64_MAX;
    const uint64_t left = std::max(available / LEFT_SHARE, LEFT_AT_LEAST);
    return available > left ? int64_t((available - left) / MEGABYTE) : 0;
}
