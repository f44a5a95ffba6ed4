// Opening a file to read: only regular files open, and nothing else blocks or reads as data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/files.h"

namespace {

TEST(Files, OnlyARegularFileOpensToRead) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("velkor_files_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path regular = dir / "plain.txt", fifo = dir / "pipe";
    std::ofstream(regular) << "x";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    std::FILE* file = open_to_read(regular.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), 'x');
    std::fclose(file);

    // A FIFO with no writer would block a plain open for ever.
    struct Case {
        std::filesystem::path path;
        int error;
    } cases[] = {{fifo, EINVAL}, {dir, EISDIR}, {dir / "missing", ENOENT}, {"/dev/null", EINVAL}};
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(open_to_read(c.path.c_str()), nullptr) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
