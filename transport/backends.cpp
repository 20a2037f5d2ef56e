// SPDX-License-Identifier: BSD-3-Clause
// The list of back ends. Windows 98 and ME had no 64-bit edition, so the x64
// build carries pass-through alone.
#include "transport/backend.h"
#include "transport/passthrough/passthrough.h"
#if !defined(_WIN64)
#  include "transport/aspi/aspi_backend.h"
#  include "transport/stmass/stmass_backend.h"
#endif

#if defined(_WIN64)
const BackEnd *const kBackEnds[] = {&kPassThroughBackEnd};
#else
const BackEnd *const kBackEnds[] = {&kPassThroughBackEnd, &kSTMassBackEnd, &kAspiBackEnd};
#endif

const BackEnd &BackEndFor(int kind)
{
    for (const BackEnd *backEnd : kBackEnds) {
        if (backEnd->Kind == kind)
            return *backEnd;
    }
    return *kBackEnds[0];
}
