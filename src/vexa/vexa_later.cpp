// Start-up and tear-down steps whose subsystems are built by their own work:
// column encryption, Kerberos support and the TCP detect thread. Each keeps its
// final signature; until it is filled in it does what a client without the feature
// needs, which is nothing.
#include "vexa_mdl.h"

extern "C" int32_t
vexa_fenc_init(void)
{
    return 1;
}

extern "C" void
vexa_fenc_deinit(void)
{
}

