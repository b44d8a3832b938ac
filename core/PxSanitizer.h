// PX_ASAN is defined when the program is built with AddressSanitizer (GCC or Clang).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PX_ASAN 1
#endif
#endif
