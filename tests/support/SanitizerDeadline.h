#pragma once

#include <chrono>

namespace test_support {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VELTARO_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define VELTARO_SANITIZED_BUILD 1
#endif
#endif

// How many times slower sanitizer builds run, on a loaded machine at worst.
#ifdef VELTARO_SANITIZED_BUILD
inline constexpr int kSanitizerSlowdown = 10;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

// A deadline bounds only the wait for something that should happen; it never decides a test's
// outcome, so sanitizer builds wait longer before giving up.
inline std::chrono::milliseconds scaledDeadline(std::chrono::milliseconds deadline) {
  return deadline * kSanitizerSlowdown;
}

}  // namespace test_support
