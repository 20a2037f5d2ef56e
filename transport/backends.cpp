// SPDX-License-Identifier: BSD-3-Clause
// The list of back ends.
#include "transport/aspi/aspi_backend.h"
#include "transport/backend.h"
#include "transport/passthrough/passthrough.h"
#include "transport/stmass/stmass_backend.h"

const BackEnd *const kBackEnds[] = {&kPassThroughBackEnd, &kSTMassBackEnd, &kAspiBackEnd};

const BackEnd &BackEndFor(int kind)
{
    for (const BackEnd *backEnd : kBackEnds) {
        if (backEnd->Kind == kind)
            return *backEnd;
    }
    return *kBackEnds[0];
}
