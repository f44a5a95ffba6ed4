// The settings file velkor.ini beside the executable, read the way Windows reads its
// profile files: names compared without regard to case, values trimmed, ';' comment lines.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SETTING_TEXT_SIZE = 512;

// Value of key in section of the file, or the default when the file, the section or the
// key is missing; copies at most size - 1 characters.
void ini_read_string(const char* file, const char* section, const char* key, const char* fallback, char* out,
                     size_t size);
// An optional sign and the leading decimal digits of the value (saturated to 32 bits);
// a value without digits reads as 0, a missing or empty one as the default.
int32_t ini_read_int(const char* file, const char* section, const char* key, int32_t fallback);

// The path of velkor.ini beside the running executable; false when it cannot be made.
bool settings_path(char* out, size_t size);

// True when there is a velkor.ini beside the executable that cannot be read (no file is no
// fault: the defaults apply); path gets its name.
bool settings_unreadable(char* path /* SETTING_TEXT_SIZE */);

// Keys of section "settings" in velkor.ini, located afresh on every call.
int32_t read_setting_int(const char* key, int32_t fallback);
void read_setting_string(const char* key, const char* fallback, char* out /* SETTING_TEXT_SIZE */);
