// SPDX-License-Identifier: BSD-3-Clause
// Clears memory that held a key, a key schedule or other secret bytes, in a
// way the compiler may not drop as a dead store.
#ifndef TALVEN_CRYPTO_SECURE_WIPE_H
#define TALVEN_CRYPTO_SECURE_WIPE_H

#include <cstddef>

void SecureWipe(void *p, size_t n);

// Clears the stack below the caller's frame, where the frames of the
// functions it has called lay: what the compiler spilled there (copies of
// subkeys held in registers across a loop) cannot be wiped by name. The
// given number of bytes, or as deep as the block-wise DES operations go.
void SecureWipeStack(size_t bytes);
void SecureWipeStack();

// Wipes an object (an array, a struct) when the scope ends, on every way out.
template <class T>
class WipeOnExit {
 public:
  explicit WipeOnExit(T &object) : object_(object) {}
  ~WipeOnExit() { SecureWipe(&object_, sizeof object_); }
  WipeOnExit(const WipeOnExit &) = delete;
  WipeOnExit &operator=(const WipeOnExit &) = delete;

 private:
  T &object_;
};

#endif
