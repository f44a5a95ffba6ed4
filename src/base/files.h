// The running executable's folder, where the engine's data files lie beside it.
#pragma once

#include <cstddef>

// The folder with its trailing '/' in out, which holds size bytes; false when it is unknown or
// does not fit.
bool executable_folder(char* out, size_t size);
