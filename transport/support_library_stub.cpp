// Placeholder until the support-library deployment lands: nothing is written
// or loaded, so the OS_98 and OS_ME back ends find no devices.
#include "transport/support_library.h"

void ClearSTMassLibrary() {}
void PrepareDll_98() {}
void PrepareDll_ME() {}
void FreeDll_98() {}
void FreeDll_ME() {}
