// Outside LOB references resolved in a sandbox: a directory "box" with three
// files below a directory that holds one more. The first byte picks the form and
// whether "box" is the LOB directory. A resolved piece lies inside its file, a
// file is handed back open exactly when the length is above 0, and with the
// directory set an open file is always one of the box's.
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../lob_sandbox.h"
#include "fldr/fldr_convert.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& box = lob_sandbox();
    if (size == 0) {
        return 0;
    }
    const int32_t form = (data[0] & 1) != 0 ? 2 : 0;
    const bool with_dir = (data[0] & 2) != 0;
    const char* ref = reinterpret_cast<const char*>(data + 1);
    const auto len = static_cast<uint32_t>(size - 1);
    uint64_t off = 0;
    int32_t piece = 0;
    int32_t fd = -2;
    const int32_t rc =
        fldr_lob_info_get(ref, len, with_dir ? box.c_str() : "", form, &off, &piece, &fd);
    if (rc != 0) {
        if (rc > 0 || fd != -1) {
            abort();
        }
        return 0;
    }
    if (len >= FLDR_LOB_REF_MAX || piece < -1 || (piece > 0) != (fd >= 0)) {
        abort();
    }
    if (fd < 0) {
        return 0;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 ||
        off + static_cast<uint64_t>(piece) > static_cast<uint64_t>(st.st_size)) {
        abort();
    }
    if (with_dir) {
        char link[64];
        char target[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t k = readlink(link, target, sizeof target - 1);
        if (k <= 0) {
            abort();
        }
        target[k] = '\0';
        if (strncmp(target, box.c_str(), box.size()) != 0 || target[box.size()] != '/') {
            abort();
        }
    }
    close(fd);
    return 0;
}
