// Finding the running executable's folder, and opening the files the engine reads.
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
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

std::FILE* open_to_read(const char* path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer before fstat could look at it.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status;
    const bool stated = fstat(fd, &status) == 0;
    if (!stated || !S_ISREG(status.st_mode)) {
        const int error = !stated ? errno : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "r");
    if (!file) close(fd);
    return file;
}
