// The main job: loads the call interface and reports what it is.
#include <cstdio>

#include "xqvexa.h"

int
main()
{
    std::printf("libxqvexa %s\n", vexa_lib_version());
    return 0;
}
