#pragma once

// VELMORA_TSAN is defined when the file is compiled with ThreadSanitizer (g++ and clang name the
// feature differently).
#if defined(__SANITIZE_THREAD__)
#define VELMORA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_TSAN 1
#endif
#endif

// VELMORA_LSAN is defined when LeakSanitizer runs in the process (with AddressSanitizer, or alone).
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VELMORA_LSAN 1
#endif
#endif
