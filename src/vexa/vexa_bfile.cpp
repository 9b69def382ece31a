// BFILE handles: the two names of a handle that names a server file for a
// parameter, reading them back in the application's code page, and reading the
// bytes of a file whose handle a fetched value filled.
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_lob_int.h"
#include "vexa_lob_msg_int.h"
#include "vexa_login_int.h"
#include "vexa_pub_int.h"
#include "xq/ucvt.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Both limits count bytes in the server's code page and leave out the NUL. store_name may write
// the NUL at index cap, so the fields need room for 129 and 257 bytes.
constexpr uint32_t kDirMax = 128;
constexpr uint32_t kFileMax = 256;

// Null stands for a null pointer as well as for a handle that is not a valid BFILE handle. The
// callers turn both into -2 without a diagnostic, as there is no handle to record it on.
vhbfile_t*
as_bfile(void* h)
{
    return h != nullptr && vexa_hndl_valid(h, VSQL_HANDLE_BFILE) != 0 ? static_cast<vhbfile_t*>(h)
                                                                      : nullptr;
}

int32_t
fail(vhbfile_t* bf, int32_t code)
{
    vexa_diag_add_rec(&bf->diag, code, -1, -1, nullptr, bf->con->lang_id, bf->con->local_code);
    return -1;
}

// Only adds the record; the caller still has to return 1 itself.
void
warn_cut(vhbfile_t* bf)
{
    vexa_diag_add_rec(&bf->diag, VEXA_W_STR_TRUNCATED, -1, -1, nullptr, bf->con->lang_id,
                      bf->con->local_code);
}

// One name in the server's code page into field (at most cap bytes, then a NUL):
// false when it cannot be converted or does not fit.
bool
store_name(const vhcon_t* con, const uint8_t* name, uint32_t n, char* field, uint32_t cap)
{
    // This exit also covers a null name, which arrives with length 0, so neither memcpy nor a
    // converter sees the null pointer.
    if (n == 0) {
        field[0] = '\0';
        return true;
    }
    const auto local = static_cast<pg_encoding>(con->local_code);
    const auto svr = static_cast<pg_encoding>(con->svr_code);
    uint64_t need = 0;
    int32_t rc = 0;
    uint64_t chars = 0, used = 0, got = 0;
    // Direction 1 is application to server. Case 1 turns UTF-8 into the server's code page, case 2
    // local text into UTF-8, case 3 GBK into GB18030; otherwise the bytes are copied as they are.
    switch (vexa_need_cnvt(con, 1)) {
    case 1:
        if (xq_get_utf8_to_local_byte_num(name, n, svr, &need) != 0 || need > cap) {
            return false;
        }
        rc = xq_UtfToLocal(name, n, svr, field, cap, &chars, &used, &got);
        break;
    case 2:
        // The size is measured before converting, so a name is refused rather than shortened,
        // since a shortened name would mean another file. For example, 50 Chinese characters take
        // 100 bytes in GBK but 150 in UTF-8, which exceeds a directory limit of 128.
        if (xq_get_local_to_utf8_byte_num(name, n, local, &need) != 0 || need > cap) {
            return false;
        }
        rc = xq_LocalToUtf(name, n, local, field, cap, &chars, &used, &got);
        break;
    case 3:
        if (xq_get_gbk_to_gb18030_byte_num(name, n, &need) != 0 || need > cap) {
            return false;
        }
        rc = xq_GbkToGb18030(name, n, field, cap, &chars, &used, &got);
        break;
    default:
        if (n > cap) {
            return false;
        }
        memcpy(field, name, n);
        got = n;
        break;
    }
    // A failed conversion may have written part of the name, so the field is emptied.
    if (rc != 0) {
        field[0] = '\0';
        return false;
    }
    field[got] = '\0';
    return true;
}

// Length of a name in the application's code page, or -1 when it ends inside a
// character.
int64_t
app_len(const vhcon_t* con, int32_t mode, const char* name, uint32_t n)
{
    // Starts as the stored length, which is the answer when the mode needs no conversion.
    uint64_t need = n;
    int32_t rc = 0;
    switch (mode) {
    case 1:
        rc = xq_get_utf8_to_local_byte_num(name, n, static_cast<pg_encoding>(con->local_code),
                                           &need);
        break;
    case 2:
        rc = xq_get_local_to_utf8_byte_num(name, n, static_cast<pg_encoding>(con->svr_code), &need);
        break;
    case 4:
        xq_get_gb18030_to_gbk_byte_num(name, n, &need);
        break;
    default:
        break;
    }
    return rc != 0 ? -1 : static_cast<int64_t>(need);
}

// A name into buf (at most size - 1 bytes, then a NUL): true when it was cut.
bool
deliver(const vhcon_t* con, int32_t mode, const char* name, uint32_t n, uint8_t* buf, uint32_t size)
{
    // Without room even for the NUL the name counts as cut, also when it is empty. The early
    // return also keeps size - 1 below from wrapping to a huge limit.
    if (size == 0) {
        return true;
    }
    uint64_t chars = 0, used = 0, got = 0;
    int32_t rc = 0;
    switch (mode) {
    case 1:
        rc = xq_UtfToLocal(name, n, static_cast<pg_encoding>(con->local_code), buf, size - 1,
                           &chars, &used, &got);
        break;
    case 2:
        rc = xq_LocalToUtf(name, n, static_cast<pg_encoding>(con->svr_code), buf, size - 1, &chars,
                           &used, &got);
        break;
    case 4:
        rc = xq_Gb18030ToGbk(name, n, buf, size - 1, &chars, &used, &got);
        break;
    default:
        // With size 10 and a name of 12 bytes, 9 are copied, the NUL goes to index 9 and the name
        // is reported as cut.
        got = n < size - 1 ? n : size - 1;
        memcpy(buf, name, got);
        rc = got < n ? XQ_UCVT_TRUNCATED : 0;
        break;
    }
    buf[got] = '\0';
    return rc == XQ_UCVT_TRUNCATED;
}

}  // namespace

extern "C" {

int32_t
vexa_bfile_construct_inner(void* h, const uint8_t* dir, const uint8_t* file)
{
    vhbfile_t* bf = as_bfile(h);
    if (bf == nullptr) {
        return -2;
    }
    vexa_diag_clear(&bf->diag);
    // Names can be set only while state is 0, whereas vexa_bfile_read_inner demands the opposite,
    // a state other than 0.
    if (bf->state != 0) {
        return fail(bf, VEXA_E_HANDLE_STATUS);
    }
    // Both names are emptied before any check on the new ones, so a refused call does not leave
    // names from an earlier call behind.
    bf->dir[0] = '\0';
    bf->file[0] = '\0';
    const auto dn =
        static_cast<uint32_t>(dir == nullptr ? 0 : strlen(reinterpret_cast<const char*>(dir)));
    const auto fn =
        static_cast<uint32_t>(file == nullptr ? 0 : strlen(reinterpret_cast<const char*>(file)));
    // ":" separates the names in the value the server stores: a name holding one
    // would name another file.
    if ((dn != 0 && memchr(dir, ':', dn) != nullptr) ||
        (fn != 0 && memchr(file, ':', fn) != nullptr)) {
        // Looking at single bytes is enough for UTF-8, GBK and GB18030, because 0x3A does not
        // occur inside their multi-byte characters.
        return fail(bf, VEXA_E_PARAMETER_VALUE);
    }
    if (!store_name(bf->con, dir, dn, bf->dir, kDirMax)) {
        bf->dir[0] = '\0';
        return fail(bf, VEXA_E_PARAMETER_VALUE);
    }
    if (!store_name(bf->con, file, fn, bf->file, kFileMax)) {
        bf->file[0] = '\0';
        return fail(bf, VEXA_E_PARAMETER_VALUE);
    }
    return 0;
}

int32_t
vexa_bfile_get_name_inner(void* h, uint8_t* dir_buf, uint32_t dir_buf_len, uint32_t* dir_len,
                          uint8_t* file_buf, uint32_t file_buf_len, uint32_t* file_len)
{
    vhbfile_t* bf = as_bfile(h);
    if (bf == nullptr) {
        return -2;
    }
    vexa_diag_clear(&bf->diag);
    // A null buffer is accepted with length 0, which lets a caller ask for the lengths alone;
    // deliver then reports a cut, so such a call returns 1.
    if ((dir_buf == nullptr && dir_buf_len != 0) || (file_buf == nullptr && file_buf_len != 0)) {
        return fail(bf, VEXA_E_PARAMETER_VALUE);
    }
    const int32_t mode = vexa_need_cnvt(bf->con, 2);
    const auto dn = static_cast<uint32_t>(strnlen(bf->dir, kDirMax));
    const auto fn = static_cast<uint32_t>(strnlen(bf->file, kFileMax));
    // Both lengths are worked out before any output is written, so a broken name leaves the
    // caller's variables and buffers untouched. They are full converted lengths without the NUL,
    // so a buffer needs one byte more.
    const int64_t dl = app_len(bf->con, mode, bf->dir, dn);
    const int64_t fl = app_len(bf->con, mode, bf->file, fn);
    if (dl < 0 || fl < 0) {
        return fail(bf, VEXA_E_STR_BROKEN);
    }
    if (dir_len != nullptr) {
        *dir_len = static_cast<uint32_t>(dl);
    }
    if (file_len != nullptr) {
        *file_len = static_cast<uint32_t>(fl);
    }
    bool cut = deliver(bf->con, mode, bf->dir, dn, dir_buf, dir_buf_len);
    // deliver stands on the left of the || so that it runs even when the directory name was cut;
    // the other way round, the file name would be skipped.
    cut = deliver(bf->con, mode, bf->file, fn, file_buf, file_buf_len) || cut;
    if (cut) {
        warn_cut(bf);
        return 1;
    }
    return 0;
}

int32_t
vexa_bfile_read_inner(void* h, uint64_t start, int16_t ctype, int64_t count, void* buf,
                      int64_t buf_len, int64_t* n_read)
{
    vhbfile_t* bf = as_bfile(h);
    if (bf == nullptr) {
        return -2;
    }
    vexa_diag_clear(&bf->diag);
    // Positions count from 1. A start of 0 would wrap to the largest 64-bit offset in the
    // subtraction below.
    if (start == 0) {
        return fail(bf, VEXA_E_DESC_INDEX);
    }
    if (buf == nullptr || buf_len <= 0) {
        return fail(bf, VEXA_E_DATA_BUFFER);
    }
    if (ctype != VSQL_C_BINARY) {
        return fail(bf, VEXA_E_C_TYPE);
    }
    if (bf->state == 0) {
        return fail(bf, VEXA_E_HANDLE_STATUS);
    }
    if (count < 0) {
        return fail(bf, VEXA_E_PARAMETER_VALUE);
    }
    vhcon_t* con = bf->con;
    // From here on each way out has to release the message buffer, the error returns inside the
    // loop included.
    msgbuf* mb = vexa_alloc_con_msgbuf(con);
    if (mb == nullptr) {
        return fail(bf, VEXA_E_OUT_OF_MEMORY);
    }
    const uint64_t pos = start - 1;
    // A count of 0 asks for as much as the buffer holds. With count 100 and a buffer of 40, left
    // is 100 and room 40, so the loop stops after 40 bytes and the call returns 1 unless the end
    // was reported.
    int64_t left = count == 0 ? buf_len : count;
    int64_t room = buf_len;
    int64_t done = 0;
    uint8_t end = 0;
    int32_t rc = 0;
    auto* out = static_cast<uint8_t*>(buf);
    while (left > 0 && room > 0 && end == 0) {
        int64_t piece = left < VEXA_BFILE_PIECE ? left : VEXA_BFILE_PIECE;
        if (piece > room) {
            piece = room;
        }
        rc = vexa_req_read_bfile(bf, mb, pos + static_cast<uint64_t>(done),
                                 static_cast<uint32_t>(piece), 0);
        if (rc >= 0) {
            mb->svr_side = bf->svr_side == 1 ? 1 : 0;
            rc = vexa_msg(con, mb);
        }
        if (rc < 0) {
            vexa_release_con_msgbuf(con, mb);
            return fail(bf, rc);
        }
        uint32_t n = 0, n2 = 0;
        // The reply is limited by the room left in the buffer, not by the piece asked for.
        rc = vexa_resp_read_bfile(bf, mb, out + done, static_cast<uint32_t>(room), &n, &n2, &end);
        if (rc == 100) {
            break;
        }
        if (rc != 0 && rc != 1) {
            vexa_release_con_msgbuf(con, mb);
            return rc;
        }
        done += n;
        room -= n;
        left -= n;
        // An empty reply without the end flag would leave left and room unchanged, and the loop
        // would send the same request forever.
        if (n == 0) {
            break;
        }
    }
    vexa_release_con_msgbuf(con, mb);
    // Stopping before the server reports the end counts as truncation, even when the requested
    // count was read in full.
    if (rc != 100 && end == 0) {
        warn_cut(bf);
        rc = 1;
    }
    // Written only on this path; the error returns above leave the caller's variable as it was.
    if (n_read != nullptr) {
        *n_read = done;
    }
    return rc;
}

}  // extern "C"
