// Arbitrary bytes as the settings file: every key reads to a value cut to its buffer, and an
// integer key to the number its text starts with.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "frame/settings.h"

namespace {
char path[] = "/tmp/velkor-fuzz-settings-XXXXXX";

constexpr const char* KEYS[] = {"BookFile", "egbbdir", "UseBook", "MaxHash", "MaxPawnHash", "Resign"};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { unlink(path); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path, "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    for (const char* key : KEYS) {
        // A small buffer as well as the real one, so that cutting is exercised at both sizes.
        for (size_t room : {size_t(SETTING_TEXT_SIZE), size_t(8)}) {
            char out[SETTING_TEXT_SIZE + 1];
            std::memset(out, 'x', sizeof out);
            ini_read_string(path, "settings", key, "default", out, room);
            if (std::memchr(out, '\0', room) == nullptr || out[room] != 'x') std::abort();
        }
        ini_read_int(path, "settings", key, -7);
    }
    return 0;
}
