// SPDX-License-Identifier: BSD-3-Clause
// explicit_bzero where the C library has it; elsewhere (the Windows DLL,
// which must load on systems whose C runtime has no such call) stores
// through a volatile pointer, which the compiler must perform.
#include "crypto/secure_wipe.h"

#include <cstring>

void SecureWipe(void *p, size_t n) {
  if (n == 0) return;
#if defined(__GLIBC__)
  explicit_bzero(p, n);
#else
  // The asm claims to read the memory, so the compiler must keep the stores.
  std::memset(p, 0, n);
  __asm__ volatile("" : : "r"(p) : "memory");
#endif
}

// Deeper than any frame of the block-wise DES operations.
constexpr size_t kStackWipeBytes = 4096;

__attribute__((noinline)) void SecureWipeStack() {
  unsigned char area[kStackWipeBytes];
  SecureWipe(area, sizeof area);
  __asm__ volatile("" : : "r"(area) : "memory");
}
