// Finding the running executable's folder, where the engine's data files lie.
#include "base/files.h"

#include <unistd.h>
#include <cstring>

bool executable_folder(char* out, size_t size) {
    if (size < 2) return false;
    const ssize_t n = readlink("/proc/self/exe", out, size - 1);
    if (n <= 0 || size_t(n) >= size - 1) return false;  // missing, or perhaps cut
    out[n] = '\0';
    char* slash = std::strrchr(out, '/');
    if (!slash) return false;
    slash[1] = '\0';
    return true;
}
