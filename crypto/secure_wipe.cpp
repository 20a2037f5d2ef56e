// SPDX-License-Identifier: BSD-3-Clause
// explicit_bzero where the C library has it; elsewhere (the Windows DLL,
// which must load on systems whose C runtime has no such call) stores
// through a volatile pointer, which the compiler must perform.
#include "crypto/secure_wipe.h"

#include <cstdint>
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

// Deeper than the frames below the caller of the block-wise DES operations:
// optimised 64-bit Linux code takes at most about 650 bytes there (the MAC
// chain, by GCC's -fstack-usage), and clearing 1 KiB instead of 4 takes
// about 30 ns off a lone block's call. Unoptimised or 32-bit code spills
// more, and the x64 DLL's chain alone takes 832 bytes (the Windows ABI's
// saved vector registers and home space).
#if defined(__OPTIMIZE__) && UINTPTR_MAX > 0xffffffffu && !defined(_WIN32)
constexpr size_t kStackWipeBytes = 1024;
#else
constexpr size_t kStackWipeBytes = 4096;
#endif

// Out of line and built with the baseline instructions, so that every form
// of the engines shares this one copy.
__attribute__((noinline)) void SecureWipeStack(size_t bytes) {
  unsigned char *area = static_cast<unsigned char *>(__builtin_alloca(bytes));
  SecureWipe(area, bytes);
  __asm__ volatile("" : : "r"(area) : "memory");
}

void SecureWipeStack() { SecureWipeStack(kStackWipeBytes); }
