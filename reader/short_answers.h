// SPDX-License-Identifier: BSD-3-Clause
// The reader's side of the short-answer observer (reader/reader_api.h).
#ifndef TALVEN_READER_SHORT_ANSWERS_H
#define TALVEN_READER_SHORT_ANSWERS_H

// Tells the observer, if one is set, that the slot's reader delivered
// fewer response bytes than it announced.
void NotifyShortAnswer(int slot, unsigned announced, unsigned delivered);

#endif
