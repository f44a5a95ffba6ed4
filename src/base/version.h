// The engine's name and author, as the banner and both protocols give them.
#pragma once

inline constexpr const char* ENGINE_NAME = "Velkor 0.4 ZK";
inline constexpr const char* ENGINE_AUTHOR = "Tolbrand";

// The compiler that built this program, as the banner names it.
#if defined(__clang__)
inline constexpr const char* BUILD_COMPILER = "clang++ (" __VERSION__ ")";
#elif defined(__GNUC__)
inline constexpr const char* BUILD_COMPILER = "g++ " __VERSION__;
#else
inline constexpr const char* BUILD_COMPILER = "an unknown compiler";
#endif
