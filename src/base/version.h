// The engine's name and author, as the banner and both protocols give them.
#pragma once

inline constexpr const char* ENGINE_NAME = "Velkor 0.4 ZK";
inline constexpr const char* ENGINE_AUTHOR = "Tolbrand";
