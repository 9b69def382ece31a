// The wide forms of the BFILE names: the names are kept in the server's code page
// of the BFILE's connection, in fields of 129 (directory) and 257 (file) bytes.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_wide.h"
#include "xqvexa.h"

namespace {

// One name into its field: at most cap bytes once converted, then a zero byte.
bool
store_name(const void* wide, uint32_t len, pg_encoding code, char* field, uint32_t cap)
{
    uint64_t need = 0;
    // The order matters: the size is checked against cap before anything is written, because the
    // UTF-8 write has no limit of its own. The limit counts converted bytes, so 43 characters of
    // three bytes (129) do not fit the 128 of a directory, though they are only 86 bytes of
    // UTF-16.
    return vexa_wide_local_len(wide, len, code, &need) == 0 && need <= cap &&
           vexa_wide_local_write(wide, len, code, field, need) == 0;
}

int32_t
fail(vhbfile_t* bf, int32_t code)
{
    vexa_add_diag_info(VSQL_HANDLE_BFILE, bf, code);
    return -1;
}

}  // namespace

extern "C" {

int32_t
vexa_bfile_constructW(vhbfile bfile, const void* dir, int32_t dir_len, const void* file,
                      int32_t file_len)
{
    if (bfile == nullptr || !vexa_hndl_valid(bfile, VSQL_HANDLE_BFILE)) {
        return -2;
    }
    auto* bf = static_cast<vhbfile_t*>(bfile);
    vexa_diag_clear(&bf->diag);
    // Emptied ahead of every check that returns -1, so a failed call leaves no old name behind.
    bf->dir[0] = '\0';
    bf->file[0] = '\0';
    // A null name counts as empty and its length argument is ignored.
    int64_t dlen = dir == nullptr ? 0 : vexa_wide_in_len(dir, dir_len);
    int64_t flen = file == nullptr ? 0 : vexa_wide_in_len(file, file_len);
    if (dlen < 0 || flen < 0) {
        return fail(bf, VEXA_WIDE_BAD_LENGTH);
    }
    if (bf->state != 0) {
        return fail(bf, VEXA_WIDE_HNDL_STATUS);
    }
    pg_encoding code = vexa_get_bfile_svr_coding(bf);
    // An empty name needs no conversion, since its field is already empty.
    if (dlen > 0 &&
        !store_name(dir, static_cast<uint32_t>(dlen), code, bf->dir, sizeof(bf->dir) - 1)) {
        return fail(bf, VEXA_WIDE_BAD_VALUE);
    }
    if (flen > 0 &&
        !store_name(file, static_cast<uint32_t>(flen), code, bf->file, sizeof(bf->file) - 1)) {
        // The directory was already stored; it is taken back so that the names are set together or
        // not at all.
        bf->dir[0] = '\0';
        return fail(bf, VEXA_WIDE_BAD_VALUE);
    }
    // ":" separates the names in the value the server stores.
    if (strchr(bf->dir, ':') != nullptr || strchr(bf->file, ':') != nullptr) {
        // The test runs on the converted names, so both fields are already filled and must be
        // emptied again.
        bf->dir[0] = '\0';
        bf->file[0] = '\0';
        return fail(bf, VEXA_WIDE_BAD_VALUE);
    }
    bf->state = 0;
    return 0;
}

int32_t
vexa_bfile_get_nameW(vhbfile bfile, vpointer dir_buf, int32_t dir_buf_len, int32_t* dir_len,
                     vpointer file_buf, int32_t file_buf_len, int32_t* file_len)
{
    if (bfile == nullptr || !vexa_hndl_valid(bfile, VSQL_HANDLE_BFILE)) {
        return -2;
    }
    auto* bf = static_cast<vhbfile_t*>(bfile);
    vexa_diag_clear(&bf->diag);
    // Both buffers are required, so a null one is no length query here; 2 bytes is the least that
    // holds the terminator.
    if (dir_buf == nullptr || file_buf == nullptr || dir_buf_len < 2 || file_buf_len < 2) {
        return fail(bf, VEXA_WIDE_BAD_VALUE);
    }
    pg_encoding code = vexa_get_bfile_svr_coding(bf);
    // The bound keeps the scan inside the field even if no zero byte is found.
    auto dn = static_cast<uint32_t>(strnlen(bf->dir, sizeof(bf->dir) - 1));
    auto fn = static_cast<uint32_t>(strnlen(bf->file, sizeof(bf->file) - 1));
    uint64_t dw = 0, fw = 0;
    // Both names are counted before any output, so a name that cannot be converted leaves the
    // caller's buffers and lengths untouched.
    if (xq_get_local_to_utf16_byte_num(bf->dir, dn, code, &dw) != 0 ||
        xq_get_local_to_utf16_byte_num(bf->file, fn, code, &fw) != 0) {
        return fail(bf, VEXA_WIDE_NOT_INTEGRATED);
    }
    if (dir_len != nullptr) {
        *dir_len = static_cast<int32_t>(dw);
    }
    if (file_len != nullptr) {
        *file_len = static_cast<int32_t>(fw);
    }
    int32_t cut = vexa_local_to_wide(bf->dir, dn, code, dir_buf, dir_buf_len, nullptr);
    // Combined with |= so that the file name is written even when the directory was cut.
    cut |= vexa_local_to_wide(bf->file, fn, code, file_buf, file_buf_len, nullptr);
    // One warning covers both names; the lengths tell which was cut. Directory "ABC" with a 6-byte
    // buffer gives "AB", a length of 6 and result 1.
    if (cut) {
        vexa_add_diag_info(VSQL_HANDLE_BFILE, bf, VEXA_WIDE_STR_TRUNCATE);
        return 1;
    }
    return 0;
}

}  // extern "C"
