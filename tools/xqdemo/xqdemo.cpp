// The main job: loads the call interface and reports what it is.
#include <cstdio>

#include "xq/cpr.h"
#include "xqvexa.h"

int
main()
{
    std::printf("libxqvexa %s\n", vexa_lib_version());
    std::printf("zlib %s, snappy %s\n", cpr_zlib_loaded() ? "loaded" : "not loaded",
                cpr_snap_loaded() ? "loaded" : "not loaded");
    return 0;
}
