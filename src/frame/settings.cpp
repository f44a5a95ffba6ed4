// Reading the settings file velkor.ini beside the executable: sections, keys and values the
// way Windows reads profile files.
#include "frame/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/files.h"

namespace {
// Looks up single values in a profile file and hands them back as text cut to the caller's buffer
// or as a 32-bit integer. The two read_setting functions build the path first, then pass through
// the ini_read functions to find_value, which opens the file, scans it line by line and stops at
// the first match. Nothing is cached between calls, so an edit to the file shows at the next read.
// A failure on the way ends in the caller's fallback.
constexpr const char* SETTINGS_SECTION = "settings";
constexpr const char* SETTINGS_FILE = "velkor.ini";

// The result is a view into the caller's characters and lives no longer than they do. Having '\r'
// among the blanks lets files with CRLF line ends read the same.
std::string_view trim(std::string_view text) {
    const char* blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A last line without a newline still counts: "a=1\nb=2" gives two lines, then false. The
// character stays an int until it is stored, so byte 0xFF is not taken for EOF.
bool read_line(FILE* file, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(char(c));
    return c != EOF || !line.empty();
}

// The value of the first such key in the first such section; false when there is none.
bool find_value(const char* path, const char* section, const char* key, std::string& value) {
    FILE* file = std::fopen(path, "r");
    if (!file) return false;
    bool in_section = false, seen_section = false, found = false;
    std::string line;
    while (!found && read_line(file, line)) {
        std::string_view text = trim(line);
        if (text.empty() || text.front() == ';') continue;
        if (text.front() == '[') {
            size_t close = text.find(']');
            // Any header after the matching section ends the search, so a second section of the
            // same name is not read.
            if (seen_section) break;
            // For "[ Settings ]" close is 11, and the 10 characters after the bracket trim to
            // "Settings". A header without ']' matches nothing.
            in_section = close != std::string_view::npos && same_name(trim(text.substr(1, close - 1)), section);
            seen_section = in_section;
            continue;
        }
        size_t equals = text.find('=');
        if (!in_section || equals == std::string_view::npos || !same_name(trim(text.substr(0, equals)), key))
            continue;
        // Only the first '=' splits the line, so the value may hold more of them. Trimming comes
        // before the quotes are removed, which keeps blanks inside quotes.
        std::string_view found_value = trim(text.substr(equals + 1));
        // A value written in matching quotes is given without them.
        if (found_value.size() >= 2 && (found_value.front() == '"' || found_value.front() == '\'') &&
            found_value.back() == found_value.front())
            found_value = found_value.substr(1, found_value.size() - 2);
        value.assign(found_value);
        found = true;
    }
    std::fclose(file);
    return found;
}

void copy_cut(const char* text, char* out, size_t size) {
    // Without this, size - 1 would wrap round to a huge length.
    if (size == 0) return;
    size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}
}  // namespace

void ini_read_string(const char* file, const char* section, const char* key, const char* fallback, char* out,
                     size_t size) {
    std::string value;
    // An empty value counts as found and gives an empty string, whereas ini_read_int takes the
    // fallback for it.
    copy_cut(find_value(file, section, key, value) ? value.c_str() : fallback, out, size);
}

int32_t ini_read_int(const char* file, const char* section, const char* key, int32_t fallback) {
    std::string value;
    if (!find_value(file, section, key, value) || value.empty()) return fallback;
    const char* p = value.c_str();
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        // Holding n at 2147483648 keeps any number of digits from overflowing, yet leaves room for
        // the lowest int32_t: "-99999999999" gives -2147483648, and the same digits without the
        // sign are cut to 2147483647 below.
        if (n > INT_MAX) n = INT_MAX + 1LL;
    }
    if (negative) n = -n;
    return int32_t(n > INT_MAX ? INT_MAX : n);
}

bool settings_path(char* out, size_t size) {
    char folder[SETTING_TEXT_SIZE];
    if (!executable_folder(folder, sizeof folder)) return false;
    const size_t folder_length = std::strlen(folder);
    // The 1 is for the closing zero. No separator is added, so the folder's text has to end with
    // its own.
    if (folder_length + std::strlen(SETTINGS_FILE) + 1 > size) return false;
    std::memcpy(out, folder, folder_length);
    std::strcpy(out + folder_length, SETTINGS_FILE);
    return true;
}

bool settings_unreadable(char* path) {
    struct stat file_status;
    if (!settings_path(path, SETTING_TEXT_SIZE) || stat(path, &file_status) != 0) return false;
    // Opening a directory for reading can succeed, so it is ruled out by its type.
    if (S_ISDIR(file_status.st_mode)) return true;
    FILE* file = std::fopen(path, "r");
    if (!file) return true;
    // An open that succeeds does not prove that reading works, so one byte is tried. An empty file
    // sets end of file, not the error flag, and passes.
    std::fgetc(file);
    const bool failed = std::ferror(file);
    std::fclose(file);
    return failed;
}

int32_t read_setting_int(const char* key, int32_t fallback) {
    char path[SETTING_TEXT_SIZE];
    if (!settings_path(path, sizeof path)) return fallback;
    return ini_read_int(path, SETTINGS_SECTION, key, fallback);
}

void read_setting_string(const char* key, const char* fallback, char* out) {
    char path[SETTING_TEXT_SIZE];
    if (!settings_path(path, sizeof path)) {
        copy_cut(fallback, out, SETTING_TEXT_SIZE);
        return;
    }
    ini_read_string(path, SETTINGS_SECTION, key, fallback, out, SETTING_TEXT_SIZE);
}
