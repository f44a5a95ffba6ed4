// The files the engine reads: the running executable's folder, where its data files lie, and
// opening a named file without the risk of blocking on it.
#pragma once

#include <cstddef>
#include <cstdio>

// The folder with its trailing '/' in out, which holds size bytes; false when it is unknown or
// does not fit.
bool executable_folder(char* out, size_t size);

// The file at path opened to read, or nullptr with errno set. Only a regular file opens: a FIFO
// or a device named by an interface could block the engine for ever, and a folder reads nothing.
std::FILE* open_to_read(const char* path);
