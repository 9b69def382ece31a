// Random BFILE texts as a server stores them are split into their names, the
// names are put on a BFILE handle as an application would and read back in the
// application's code page through buffers of every size. The first input byte
// picks the client and server code pages (bits 0-1 and 2-3: UTF-8, GB18030, GBK,
// single-byte) and the buffer lengths (bits 4-7); the rest is the text.
#include <stdint.h>
#include <string.h>

#include <string>

#include "../vexa_world.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_lob_int.h"
#include "xq/ucvt.h"
#include "xq/utl.h"
#include "xqvexa.h"

namespace {

struct World : VexaWorld {
    vhbfile_t* bf = nullptr;
    World()
    {
        void* h = nullptr;
        con->login = 1;
        if (vexa_alloc_bfile(con, &h) != 0) {
            abort();
        }
        bf = static_cast<vhbfile_t*>(h);
    }
};

constexpr uint32_t kCodes[4] = {PG_UTF8, PG_GB18030, PG_GBK, PG_ISO_8859_1};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096) {
        return 0;
    }
    World& w = vexa_world<World>();
    const uint8_t mode = data[0];
    w.con->local_code = kCodes[mode & 3];
    w.con->svr_code = kCodes[(mode >> 2) & 3];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const auto n = static_cast<uint32_t>(size - 1);
    char dir[129], file[257];
    int32_t id = 0;
    utl_get_bfile_info(text, n, dir, file, &id);
    if (strlen(dir) > 128 || strlen(file) > 256) {
        __builtin_trap();
    }
    w.bf->state = 0;
    if (vexa_bfile_construct_inner(w.bf, reinterpret_cast<const uint8_t*>(dir),
                                   reinterpret_cast<const uint8_t*>(file)) == 0 &&
        (strlen(w.bf->dir) > 128 || strlen(w.bf->file) > 256)) {
        __builtin_trap();
    }
    // Names stored as a fetched value leaves them, whatever they hold.
    memcpy(w.bf->dir, dir, sizeof(dir));
    memcpy(w.bf->file, file, sizeof(file));
    w.bf->state = static_cast<uint32_t>(id);
    const uint32_t dl = mode >> 4, fl = (mode >> 4) * 3;
    uint8_t dbuf[16], fbuf[48];
    memset(dbuf, 'x', sizeof(dbuf));
    memset(fbuf, 'x', sizeof(fbuf));
    uint32_t dn = 0, fn = 0;
    const int32_t rc = vexa_bfile_get_name_inner(w.bf, dl == 0 ? nullptr : dbuf, dl, &dn,
                                                 fl == 0 ? nullptr : fbuf, fl, &fn);
    // Names delivered end inside their buffers.
    if (rc >= 0 && ((dl != 0 && strnlen(reinterpret_cast<char*>(dbuf), dl) >= dl) ||
                    (fl != 0 && strnlen(reinterpret_cast<char*>(fbuf), fl) >= fl))) {
        __builtin_trap();
    }
    vexa_diag_clear(&w.bf->diag);
    return 0;
}
