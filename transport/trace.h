// SPDX-License-Identifier: BSD-3-Clause
// The trace hook. Release builds discard every text; builds with
// TALVEN_TRACE_CAPTURE may hand the formatted text to a sink, for tests.
// Keys and card data are never passed here.
#ifndef TALVEN_TRANSPORT_TRACE_H
#define TALVEN_TRANSPORT_TRACE_H

#if defined(__GNUC__)
#  define TALVEN_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#  define TALVEN_PRINTF(f, a)
#endif

void TraceMessage(const char *format, ...) TALVEN_PRINTF(1, 2);

#if defined(TALVEN_TRACE_CAPTURE)
using TraceSink = void (*)(const char *text);
void SetTraceSink(TraceSink sink);
#endif

#endif
