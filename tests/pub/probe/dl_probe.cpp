// A library the loader tests copy into several folders; it reports the file it
// was loaded from, so a test can tell which copy a search picked.
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) const char*
xq_probe_path(void)
{
    Dl_info info;
    if (dladdr((void*)&xq_probe_path, &info) != 0 && info.dli_fname != nullptr) {
        return info.dli_fname;
    }
    return "";
}
