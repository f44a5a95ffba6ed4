// The settings file: values trimmed and found without regard to case, integers, defaults for
// a missing file or section, long values cut, and its place beside the executable.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <string>

#include "frame/settings.h"

namespace {
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkstemp replaces the X's in place with the unique name.
        char name[] = "/tmp/velkor_ini_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        // Only the name is needed, as write opens the file again by its path.
        close(fd);
        path_ = name;
        // The lines set traps for the reader: the same key in an earlier section and in a comment,
        // a section name with inner spaces, a carriage return, quotes, a repeated key and a line
        // without "=".
        write(
            "; a comment line\n"
            "[other]\n"
            "MaxHash=7\n"
            "[ SETTINGS ]\r\n"
            "  BookFile =   my book.bin  \r\n"
            "egbbdir=\"/opt/egbb dir\"\n"
            "; MaxHash=99\n"
            "maxhash = 64\n"
            "MaxHash=128\n"
            "UseBook=0x10\n"
            "Resign=junk\n"
            "MaxPawnHash=-250000bytes\n"
            "Empty=\n"
            "Huge=99999999999\n"
            "NoValueLine\n"
            "Note=value ; not a comment\n");
    }
    void TearDown() override { std::remove(path_.c_str()); }

    void write(const char* text) {
        // Mode "w" empties the file first, so a test that writes again replaces the whole content
        // from SetUp.
        FILE* f = std::fopen(path_.c_str(), "w");
        std::fputs(text, f);
        std::fclose(f);
    }
    std::string text(const char* key, const char* fallback = "default") {
        char out[SETTING_TEXT_SIZE];
        ini_read_string(path_.c_str(), "settings", key, fallback, out, sizeof out);
        return out;
    }
    // The fallback -7 differs from 0, so a value without digits can be told from a key that is
    // absent.
    int number(const char* key, int fallback = -7) { return ini_read_int(path_.c_str(), "settings", key, fallback); }

    std::string path_;
};

TEST_F(SettingsFile, StringsAreTrimmedUnquotedAndFoundWithoutRegardToCase) {
    EXPECT_EQ(text("BookFile"), "my book.bin");
    EXPECT_EQ(text("BOOKFILE"), "my book.bin");
    EXPECT_EQ(text("egbbdir"), "/opt/egbb dir");
    EXPECT_EQ(text("Note"), "value ; not a comment");
    // A key with nothing after "=" counts as found and gives an empty text; read as a number, the
    // same key gives the fallback.
    EXPECT_EQ(text("Empty"), "");
    EXPECT_EQ(text("Missing"), "default");
    EXPECT_EQ(text("NoValueLine"), "default");
}

TEST_F(SettingsFile, IntegersReadSignAndLeadingDigits) {
    EXPECT_EQ(number("MaxHash"), 64);  // the first key wins; the other section and the comment do not count
    // Reading is decimal and stops at the first other character: "0x10" gives 0 and "-250000bytes"
    // gives -250000. "junk" has no digits and gives 0, while a number too large stops at
    // 2147483647.
    EXPECT_EQ(number("UseBook"), 0);
    EXPECT_EQ(number("Resign"), 0);
    EXPECT_EQ(number("MaxPawnHash"), -250000);
    EXPECT_EQ(number("Empty"), -7);
    EXPECT_EQ(number("Missing"), -7);
    EXPECT_EQ(number("Huge"), 2147483647);
}

TEST_F(SettingsFile, MissingFileOrSectionGivesDefaults) {
    char out[SETTING_TEXT_SIZE];
    ini_read_string("/nonexistent/velkor.ini", "settings", "BookFile", "test.pbk", out, sizeof out);
    EXPECT_STREQ(out, "test.pbk");
    EXPECT_EQ(ini_read_int("/nonexistent/velkor.ini", "settings", "MaxHash", 32), 32);
    EXPECT_EQ(ini_read_int(path_.c_str(), "nosection", "MaxHash", 32), 32);
}

TEST_F(SettingsFile, LongValuesAreCutToTheBuffer) {
    std::string value(700, 'x');
    write(("[settings]\nBookFile=" + value + "\n").c_str());
    // One character less than the buffer, which leaves room for the terminator.
    EXPECT_EQ(text("BookFile"), std::string(SETTING_TEXT_SIZE - 1, 'x'));
}

TEST(SettingsPath, IsBesideTheExecutable) {
    // Zeroed, and read with one byte to spare below, because readlink writes no terminator.
    char path[SETTING_TEXT_SIZE], exe[SETTING_TEXT_SIZE] = {};
    ASSERT_TRUE(settings_path(path, sizeof path));
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string expected(exe);
    // Keeps everything up to and including the last slash, so /opt/x/tests would give
    // /opt/x/velkor.ini.
    expected = expected.substr(0, expected.rfind('/') + 1) + "velkor.ini";
    EXPECT_EQ(path, expected);
}
}  // namespace
