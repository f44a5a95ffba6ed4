// Arbitrary bytes as the settings file: every key reads to a value cut to its buffer, and an
// integer key to the number its text starts with.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "frame/settings.h"

namespace {
char path[] = "/tmp/velkor-fuzz-settings-XXXXXX";

constexpr const char* KEYS[] = {"BookFile", "egbbdir", "UseBook", "MaxHash", "MaxPawnHash", "Resign"};

// The number a text starts with: an optional sign and the leading digits, saturated to 32 bits;
// a text without digits is 0.
int32_t leading_number(const char* text) {
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int64_t n = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        n = std::min<int64_t>(n * 10 + (*text - '0'), int64_t(INT32_MAX) + 1);
    return int32_t(std::clamp<int64_t>(negative ? -n : n, INT32_MIN, INT32_MAX));
}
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
        // The whole value, and whether the key is there at all: a missing key gives back either
        // default, a present one its own value.
        std::vector<char> a(size + 2), b(size + 2);
        ini_read_string(path, "settings", key, "a", a.data(), a.size());
        ini_read_string(path, "settings", key, "b", b.data(), b.size());
        const std::string value = a.data();
        const bool missing = value == "a" && std::string(b.data()) == "b";
        const int32_t number = ini_read_int(path, "settings", key, -7);
        // A value that is no text (it starts with a zero byte) reads as empty text but is no
        // empty value: it may give the default or 0.
        const bool ok = missing         ? number == -7
                        : value.empty() ? number == -7 || number == 0
                                        : number == leading_number(value.c_str());
        if (!ok) std::abort();
    }
    return 0;
}
