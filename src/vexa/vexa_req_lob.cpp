// Requests of the LOB commands (length, piece read, piece write, truncate) and of
// the BFILE read. None belongs to a statement; each writes its fields in the
// widths the chosen server record announced at login.
#include <string.h>

#include "xq/nstr.h"
#include "vexa_handle.h"
#include "vexa_lob_msg_int.h"
#include "vexa_msg_codes.h"

namespace {

constexpr uint32_t kRowidLen = 12;
constexpr uint32_t kBfileDirMax = 128;
constexpr uint32_t kBfileFileMax = 256;

// Two flags that shape the LOB requests below. new_lob decides whether the length and read
// requests carry a row id; llob picks the width of lengths and offsets, and when it is 0 the
// filler is written as well.
struct LobSide {
    uint8_t new_lob;
    uint8_t llob;
};

// Side 0 reads server record 0 and any other value record 1. A missing record 1 falls back to
// record 0, and with neither present both flags are 0, which gives the layout without the newer
// fields.
LobSide
side_flags(const vhcon_t* con, int32_t side)
{
    const vexa_con_svr_info* svr = con->svr[side == 0 ? 0 : 1];
    if (svr == nullptr) {
        svr = con->svr[0];
    }
    if (svr == nullptr) {
        return {0, 0};
    }
    return {svr->key.new_lob_flag, svr->key.llob_flag};
}

// The row id field as it travels: 12 bytes above message version 8, else the old
// 8-byte form.
struct RowidField {
    bool wide;
    // Holds a value only when wide is false; make_rowid sets it to 0 otherwise.
    uint64_t old;
};

// Runs before begin() in each request, so a row id that cannot be converted returns an error while
// the buffer is still untouched. Message version 9 keeps the 12 bytes as they are; version 8 goes
// through the conversion.
int32_t
make_rowid(const vhcon_t* con, const uint8_t* rowid, RowidField* out)
{
    out->wide = con->msg_ver > 8;
    out->old = 0;
    if (out->wide) {
        return 0;
    }
    // The old form packs the row id with the bit widths and maxima stored on the connection, so
    // the same 12 bytes can convert on one connection and fail on another.
    if (xqrd_bin_to_old_rowid(static_cast<uint16_t>(con->rowid_n_bits_epno),
                              static_cast<uint16_t>(con->rowid_n_bits_real), con->rowid_max_hpno,
                              con->rowid_max_epno, rowid, &out->old) != 0) {
        return VEXA_E_ROWID_VERSION;
    }
    return 0;
}

void
write_rowid(msgbuf* buf, const RowidField& f, const uint8_t* rowid)
{
    if (f.wide) {
        msgbuf_write(buf, rowid, kRowidLen);
    } else {
        msgbuf_write_8bytes(buf, f.old);
    }
}

// Eight bytes with every bit set, as 2 + 2 + 4. Callers write them when llob is 0; leaving them
// out would shorten the message the server expects.
void
write_filler(msgbuf* buf)
{
    msgbuf_write_2bytes(buf, 0xFFFF);
    msgbuf_write_2bytes(buf, 0xFFFF);
    msgbuf_write_4bytes(buf, 0xFFFFFFFFu);
}

// The reset comes first because the statement and command are set on the emptied buffer. A null
// statement marks the request as belonging to none.
void
begin(msgbuf* buf, uint16_t cmd)
{
    msgbuf_reset(buf);
    msgbuf_set_stmt(buf, nullptr);
    msgbuf_set_ncmd(buf, cmd);
}

// The writes before this are not checked one by one: a failure stays in buf->status and is
// reported here in place of ok.
int32_t
finish(msgbuf* buf, int32_t ok)
{
    msgbuf_set_nlen(buf);
    return buf->status != 0 ? buf->status : ok;
}

}  // namespace

extern "C" {

// Returns the number of bytes consumed, 8 or 4, so a caller can step to the next field; p must
// have that many readable.
uint32_t
msg_read_lob_lenoff_fld_val(const uint8_t* p, int32_t long_flag, int64_t* out)
{
    if (long_flag) {
        *out = static_cast<int64_t>(cpu_read_lint64(p));
        return 8;
    }
    // In the narrow form all bits set means -1. Any other value stays unsigned: 0xFFFFFFFE becomes
    // 4294967294, not -2.
    uint32_t v = cpu_read_4bytes(p);
    *out = v == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(v);
    return 4;
}

// Without new_lob the message ends after the page number, so the row id is neither converted nor
// able to fail the request.
int32_t
vexa_req_get_lob_len(vhloblctr_t* lob, msgbuf* buf, uint8_t clob)
{
    const vexa_lob_info& li = lob->info;
    LobSide f = side_flags(lob->con, lob->svr_side);
    RowidField rf{};
    if (f.new_lob) {
        int32_t rc = make_rowid(lob->con, li.rowid, &rf);
        if (rc < 0) {
            return rc;
        }
    }
    begin(buf, NMSG_CMD_GET_LOB_LEN);
    msgbuf_write_1byte(buf, clob);
    msgbuf_write_8bytes(buf, static_cast<uint64_t>(li.blob_id));
    msgbuf_write_2bytes(buf, li.group_id);
    msgbuf_write_2bytes(buf, li.file_id);
    msgbuf_write_4bytes(buf, li.page_no);
    if (f.new_lob) {
        msgbuf_write_4bytes(buf, li.table_id);
        msgbuf_write_2bytes(buf, li.col_id);
        write_rowid(buf, rf, li.rowid);
        if (!f.llob) {
            write_filler(buf);
        }
    }
    return finish(buf, VEXA_W_SUCCESS);
}

// Unlike the length request, this one sends the table and column ids whatever the flags say;
// new_lob adds just the row id and, without llob, the filler.
int32_t
vexa_req_read_lob(vhloblctr_t* lob, msgbuf* buf, int64_t offset, uint8_t clob)
{
    const vexa_lob_info& li = lob->info;
    LobSide f = side_flags(lob->con, lob->svr_side);
    RowidField rf{};
    if (f.new_lob) {
        int32_t rc = make_rowid(lob->con, li.rowid, &rf);
        if (rc < 0) {
            return rc;
        }
    }
    begin(buf, NMSG_CMD_GET_LOB_DATA);
    nmsg_req_get_lob_data_set_type(MSGBUF_HEAD(buf), NMSG_LOB_DATA_LOB);
    msgbuf_write_1byte(buf, clob);
    msgbuf_write_4bytes(buf, li.table_id);
    msgbuf_write_2bytes(buf, li.col_id);
    msgbuf_write_8bytes(buf, static_cast<uint64_t>(li.blob_id));
    msgbuf_write_2bytes(buf, li.group_id);
    msgbuf_write_2bytes(buf, li.file_id);
    msgbuf_write_4bytes(buf, li.page_no);
    // The current file and page travel beside the LOB's first page, so they have to match the
    // offset being asked for.
    msgbuf_write_2bytes(buf, li.cur_file);
    msgbuf_write_4bytes(buf, li.cur_page);
    msgbuf_write_lob_len(buf, li.total_len, f.llob);
    msgbuf_write_lob_len(buf, offset, f.llob);
    // The piece size depends on clob being exactly 1; any other value takes the BLOB size.
    msgbuf_write_4bytes(buf, clob == 1 ? VEXA_LOB_PIECE_CLOB : VEXA_LOB_PIECE_BLOB);
    if (f.new_lob) {
        write_rowid(buf, rf, li.rowid);
        if (!f.llob) {
            write_filler(buf);
        }
    }
    return finish(buf, VEXA_W_SUCCESS);
}

int32_t
vexa_req_read_bfile(vhbfile_t* bfile, msgbuf* buf, uint64_t offset, uint32_t piece_len,
                    uint8_t flag)
{
    // A longer name could not be matched by the server, whose limits these are.
    size_t d = strnlen(bfile->dir, sizeof(bfile->dir));
    size_t f = strnlen(bfile->file, sizeof(bfile->file));
    // Tested before begin(), so a refused name leaves the buffer as it was. A directory of 128
    // bytes passes and one of 129 does not. The limits also keep both lengths well within their
    // 16-bit fields.
    if (d > kBfileDirMax || f > kBfileFileMax) {
        return VEXA_E_PARAMETER_VALUE;
    }
    begin(buf, NMSG_CMD_GET_LOB_DATA);
    nmsg_req_get_lob_data_set_type(MSGBUF_HEAD(buf), NMSG_LOB_DATA_BFILE);
    msgbuf_write_1byte(buf, flag);
    msgbuf_write_8bytes(buf, offset);
    msgbuf_write_4bytes(buf, piece_len);
    msgbuf_write_2bytes(buf, static_cast<uint16_t>(d));
    msgbuf_write(buf, bfile->dir, static_cast<uint32_t>(d));
    msgbuf_write_2bytes(buf, static_cast<uint16_t>(f));
    msgbuf_write(buf, bfile->file, static_cast<uint32_t>(f));
    msgbuf_write_4bytes(buf, bfile->state);
    // Success is 0 here, while the LOB requests return VEXA_W_SUCCESS.
    return finish(buf, 0);
}

// Sends one piece of a LOB. The row id is part of the message whatever new_lob says, so its
// conversion is unconditional and can fail the request.
int32_t
vexa_req_lob_write(vhloblctr_t* lob, msgbuf* buf, int32_t first, int32_t last, int64_t offset,
                   const uint8_t* data, uint32_t len, uint8_t clob)
{
    const vexa_lob_info& li = lob->info;
    // Changes use server record 0, not the locator's svr_side as the length and read requests do.
    LobSide f = side_flags(lob->con, 0);
    RowidField rf{};
    int32_t rc = make_rowid(lob->con, li.rowid, &rf);
    if (rc < 0) {
        return rc;
    }
    begin(buf, NMSG_CMD_SET_LOB_DATA);
    msgbuf_write_1byte(buf, clob);
    // Bit 0 marks the first piece and bit 1 the last: a value sent in one piece gives 3, a middle
    // piece 0.
    msgbuf_write_1byte(buf, static_cast<uint8_t>((first ? 1 : 0) | (last ? 2 : 0)));
    msgbuf_write_8bytes(buf, static_cast<uint64_t>(li.blob_id));
    msgbuf_write_2bytes(buf, li.group_id);
    msgbuf_write_2bytes(buf, li.file_id);
    msgbuf_write_4bytes(buf, li.page_no);
    msgbuf_write_2bytes(buf, li.cur_file);
    msgbuf_write_4bytes(buf, li.cur_page);
    msgbuf_write_lob_len(buf, li.total_len, f.llob);
    msgbuf_write_4bytes(buf, li.table_id);
    msgbuf_write_2bytes(buf, li.col_id);
    write_rowid(buf, rf, li.rowid);
    msgbuf_write_lob_len(buf, offset, f.llob);
    msgbuf_write_4bytes(buf, len);
    // An empty piece still carries its zero length, and data is not touched, so it may be null
    // then.
    if (len != 0) {
        msgbuf_write(buf, data, len);
    }
    if (!f.llob) {
        write_filler(buf);
    }
    return finish(buf, VEXA_W_SUCCESS);
}

// Follows the write request in using server record 0 and an unconditional row id. new_len takes
// the width llob selects, and the filler closes the message when llob is 0.
int32_t
vexa_req_lob_trunc(vhloblctr_t* lob, msgbuf* buf, int64_t new_len, uint8_t clob)
{
    const vexa_lob_info& li = lob->info;
    LobSide f = side_flags(lob->con, 0);
    RowidField rf{};
    int32_t rc = make_rowid(lob->con, li.rowid, &rf);
    if (rc < 0) {
        return rc;
    }
    begin(buf, NMSG_CMD_LOB_TRUNCATE);
    msgbuf_write_1byte(buf, clob);
    msgbuf_write_8bytes(buf, static_cast<uint64_t>(li.blob_id));
    msgbuf_write_2bytes(buf, li.group_id);
    msgbuf_write_2bytes(buf, li.file_id);
    msgbuf_write_4bytes(buf, li.page_no);
    msgbuf_write_4bytes(buf, li.table_id);
    msgbuf_write_2bytes(buf, li.col_id);
    write_rowid(buf, rf, li.rowid);
    msgbuf_write_lob_len(buf, new_len, f.llob);
    if (!f.llob) {
        write_filler(buf);
    }
    return finish(buf, VEXA_W_SUCCESS);
}

}  // extern "C"
