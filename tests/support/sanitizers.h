// Whether the tests were built with a sanitizer that reserves far more address space than a
// run's address-space limit leaves it, so that tests of such a limit must do without one.
#pragma once

namespace kestrelon::testing {

// AddressSanitizer reserves its shadow memory, ThreadSanitizer its allocator's regions, both
// beyond what a limit near 1 GiB allows: under ThreadSanitizer the binary aborts before main.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerReservesAddressSpace = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizerReservesAddressSpace = true;
#else
inline constexpr bool kSanitizerReservesAddressSpace = false;
#endif
#else
inline constexpr bool kSanitizerReservesAddressSpace = false;
#endif

inline constexpr const char* kSanitizerAddressSpaceReason =
    "the sanitizer reserves more address space than the limit allows";

}  // namespace kestrelon::testing
