#pragma once

namespace harpwell::test {

// True when the tests (and so the program they run, built alike) carry AddressSanitizer or
// ThreadSanitizer, whose shadow memory needs far more address space than a test's memory limits.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
inline constexpr bool kSanitizedBuild = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
inline constexpr bool kSanitizedBuild = false;
#endif

} // namespace harpwell::test
