// SPDX-License-Identifier: BSD-3-Clause
// Marks a value computed from secret bytes as public: the end of a text
// (where its terminating zero is) and whether a text is well formed, which
// decide lengths, not key or data bits. Normally a plain copy; the
// constant-time test under memcheck installs a hook that marks the value
// defined, so that every other branch on a secret is still reported.
#ifndef TALVEN_CRYPTO_CT_PUBLIC_H
#define TALVEN_CRYPTO_CT_PUBLIC_H

#include <cstddef>

using CtPublicHook = void (*)(const void *p, size_t n);

// Tests only: the hook, or null (the default).
void CtSetPublicHook(CtPublicHook hook);
CtPublicHook CtGetPublicHook();

// b, declared public. The value goes through memory so that the branch on
// the result reads what the hook marked.
inline bool CtPublic(bool b) {
  const CtPublicHook hook = CtGetPublicHook();
  if (!hook) return b;
  volatile bool v = b;
  hook(const_cast<const bool *>(&v), sizeof v);
  return v;
}

#endif
