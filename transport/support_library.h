// Deployment of the two support libraries that the OS_98 and OS_ME back ends
// need: written out of the library's resources, found, loaded, unloaded.
// Preparation has no result: users test the module handle afterwards.
#ifndef TALVEN_TRANSPORT_SUPPORT_LIBRARY_H
#define TALVEN_TRANSPORT_SUPPORT_LIBRARY_H

void ClearSTMassLibrary();
void PrepareDll_98();
void PrepareDll_ME();
void FreeDll_98();
void FreeDll_ME();

#endif
