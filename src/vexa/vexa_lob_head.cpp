// LOB locators and BFILE handles: their set-up, the readers of the server's LOB
// header, the piecewise read of a fetched LOB column and the fill of a locator
// from a fetched value or from a loader's LOB header.
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_lob_int.h"
#include "vexa_lob_msg_int.h"
#include "vexa_login_int.h"
#include "vexa_msg.h"
#include "vexa_stmt_int.h"
#include "xq/cpu.h"
#include "xq/imem.h"
#include "xq/nstr.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// The page number is a u32 at 17, so a header that stops after it is 17 + 4 = 21 bytes.
constexpr uint32_t kShortHead = 21;  // up to the page number
// Row flag (1), LOB id (8) and length (4) make 13; without ids the in-row data starts right here.
constexpr uint32_t kInrowNoIds = 13;
constexpr uint32_t kRowidAt = 27;

// Each offset past the row id is derived from this width, so the length checks and the readers
// must both use it. Version 9 puts the long length at 27 + 12 = 39, version 8 at 27 + 8 = 35.
uint32_t
rowid_width(const vhcon_t* con)
{
    return con->msg_ver > 8 ? 12 : 8;
}

// Table id, column id and row id of a header whose server sends them.
void
read_ids(const vhcon_t* con, vexa_lob_info* info, const uint8_t* head)
{
    // No length is passed in: both callers have already checked that the header reaches past the
    // row id.
    info->table_id = cpu_read_4bytes(head + 21);
    info->col_id = cpu_read_2bytes(head + 25);
    if (rowid_width(con) == 12) {
        nblob_data_get_xqrd_bin(head, info->rowid);
        return;
    }
    // The old form can only be split with the connection's bit counts and page limits. A row id
    // that does not convert is not reported: it becomes all zeros, and the rest of the header is
    // still used.
    if (xqrd_bin_from_old_rowid(static_cast<uint16_t>(con->rowid_n_bits_epno),
                                static_cast<uint16_t>(con->rowid_n_bits_real), con->rowid_max_hpno,
                                con->rowid_max_epno, nblob_data_get_rowid_old(head),
                                info->rowid) < 0) {
        memset(info->rowid, 0, sizeof(info->rowid));
    }
}

// A locator holding no value; its connection, diagnostics and list place stay.
void
empty_lob(vhloblctr_t* lob)
{
    lob->valid = 0;
    lob->type = vexa_type_desc{0, 0, 0, nullptr};
    lob->resume_pos = 0;
    lob->len_known = 0;
    lob->svr_side = -1;
    vexa_init_lob_info(&lob->info);
}

}  // namespace

extern "C" {

// The connection must be one whose message version is already settled by the time a fill runs,
// since the header layout is taken from it.
void
vexa_init_lob(vhcon_t* con, vhloblctr_t* lob)
{
    lob->con = con;
    empty_lob(lob);
    vexa_init_diag(&lob->diag, VSQL_HANDLE_LOB_LOCATOR, lob);
    hhead_set_magic(lob, VSQL_HANDLE_LOB_LOCATOR);
}

void
vexa_init_bfile(vhcon_t* con, vhbfile_t* bfile)
{
    bfile->con = con;
    bfile->svr_side = -1;
    bfile->dir[0] = '\0';
    bfile->file[0] = '\0';
    bfile->state = 0;
    vexa_init_diag(&bfile->diag, VSQL_HANDLE_BFILE, bfile);
    hhead_set_magic(bfile, VSQL_HANDLE_BFILE);
}

// A flag other than 2 needs the long length, which sits behind the row id, so ids makes no
// difference there: 47 bytes at version 9. Flag 2 needs 39 with ids and 21 without.
uint32_t
vexa_outrow_head_len(const vhcon_t* con, uint8_t flag, uint8_t ids)
{
    const uint32_t long_at = kRowidAt + rowid_width(con);
    if (flag != 2) {
        return long_at + 8;
    }
    return ids ? long_at : kShortHead;
}

// The flag byte is read before hlen is tested, so head must hold at least one byte.
int32_t
vexa_read_outrow_lob_info(const vhcon_t* con, vexa_lob_info* info, const uint8_t* head,
                          uint32_t hlen, uint8_t ids)
{
    const uint32_t long_at = kRowidAt + rowid_width(con);
    if (hlen < vexa_outrow_head_len(con, head[0], ids)) {
        return VEXA_E_COMM_MSG;
    }
    info->row_flag = head[0];
    info->blob_id = static_cast<int64_t>(nblob_data_get_blobid(head));
    // Flag 2 takes the unsigned 4-byte length at 9; other flags ignore that field and take the
    // 8-byte one after the row id.
    info->total_len = head[0] == 2 ? static_cast<int64_t>(cpu_read_4bytes(head + 9))
                                   : static_cast<int64_t>(cpu_read_lint64(head + long_at));
    info->group_id = cpu_read_2bytes(head + 13);
    info->file_id = cpu_read_2bytes(head + 15);
    info->page_no = cpu_read_4bytes(head + 17);
    if (ids) {
        read_ids(con, info, head);
    }
    // The read position starts at the value's first page, so the first piece asked for is the
    // start of the value.
    info->cur_file = info->file_id;
    info->cur_page = info->page_no;
    info->cur_offset = 0;
    info->valid = 1;
    return VEXA_W_SUCCESS;
}

int32_t
vexa_read_inrow_lob_info(vhcon_t* con, vexa_lob_info* info, const uint8_t* head, uint32_t hlen,
                         uint8_t ids)
{
    // With ids the 8 bytes of the long length are skipped though not read: 27 + 12 + 8 = 47.
    const uint32_t at = ids ? kRowidAt + rowid_width(con) + 8 : kInrowNoIds;
    // Only the header is checked against hlen. Whoever copies the data must check that it fits
    // behind the returned offset.
    if (hlen < at) {
        return VEXA_E_COMM_MSG;
    }
    info->row_flag = 1;
    info->blob_id = static_cast<int64_t>(nblob_data_get_blobid(head));
    info->total_len = cpu_read_4bytes(head + 9);
    info->inrow_len = static_cast<uint32_t>(info->total_len);
    if (ids) {
        read_ids(con, info, head);
    }
    info->valid = 1;
    return static_cast<int32_t>(at);
}

// Clearing first leaves this record as the only one. The result is 0 even though an error was
// recorded, so callers return their own -1.
int32_t
vexa_lob_diag_add_rec(vhloblctr_t* lob, int32_t code, int32_t col, int64_t row, const char* text)
{
    vexa_diag_clear(&lob->diag);
    vexa_diag_add_rec(&lob->diag, code, col, row, text, lob->con->lang_id, lob->con->local_code);
    return 0;
}

int16_t
lob_get_data(vexa_lob_info* info, vhstmt_t* stmt, vhcon_t* con, vexa_diag* diag, int64_t row,
             int32_t col, uint8_t clob, uint32_t want, uint8_t* buf, uint32_t size, uint32_t* n)
{
    *n = 0;
    // A buffer of the call's own: the read may run while the connection's pooled
    // buffers are in use by the fill that asked for it.
    auto* mb = static_cast<msgbuf*>(di_malloc(&vexa_mem_mgmt, sizeof(msgbuf), __FILE__, __LINE__));
    if (mb == nullptr) {
        vexa_diag_add_rec(diag, VEXA_E_OUT_OF_MEMORY, col, row, nullptr, con->lang_id,
                          con->local_code);
        return -1;
    }
    // Set up before the request is built, because the release at the end runs on the failure paths
    // too.
    msgbuf_init(mb, MSGBUF_KIND_OTHER);
    int32_t rc = vexa_req_get_data(mb, info, stmt, clob, want);
    if (rc >= 0) {
        // The side has to be on the buffer before the exchange; an rs_side other than 1 goes out
        // as 0.
        mb->svr_side = stmt->rs_side == 1 ? 1 : 0;
        rc = vexa_msg(con, mb);
    }
    // Build and exchange failures get their record here. The answer parser adds its own, so its
    // failure is only turned into -1.
    if (rc < 0) {
        vexa_diag_add_rec(diag, rc, col, row, nullptr, con->lang_id, con->local_code);
        rc = -1;
    } else {
        vexa_cnvt_info cnvt;
        vexa_con_get_cnvt(con, &cnvt);
        rc = vexa_resp_get_data(diag, info, mb, buf, size, n, &cnvt) < 0 ? -1 : 0;
    }
    // The buffer's tail goes first, as it is reached through mb.
    msgbuf_free_tail(mb);
    di_free(&vexa_mem_mgmt, mb);
    return static_cast<int16_t>(rc);
}

int32_t
vexa_fill_loblctr_info(vhloblctr_t* lob, int64_t len, const vexa_desc_col_info* desc,
                       const uint8_t* head, uint8_t new_lob, int32_t side)
{
    if (lob == nullptr || !vexa_hndl_valid(lob, VSQL_HANDLE_LOB_LOCATOR)) {
        return -2;
    }
    vexa_diag_clear(&lob->diag);
    lob->valid = 1;
    lob->type = desc->type;
    // The descriptor's component pointer is not kept, so the locator does not depend on how long
    // the descriptor lives.
    lob->type.comp = nullptr;
    lob->svr_side = side;
    lob->resume_pos = 0;
    lob->len_known = 0;
    // With new_lob set, the ids in the header later overwrite these; without it they are the only
    // source.
    if (desc->lob != nullptr) {
        lob->info.table_id = desc->lob->table_id;
        lob->info.col_id = desc->lob->col_id;
    }
    // A length of -2 comes with no header to read: state 1 records it and the fill succeeds.
    if (len == -2) {
        lob->info.state = 1;
        return 0;
    }
    lob->info.state = 0;
    if (len < 1 || head == nullptr) {
        return -1;
    }
    // Capped rather than just cast: a length of 0x100000005 would otherwise shrink to 5.
    const auto hlen = static_cast<uint32_t>(len > UINT32_MAX ? UINT32_MAX : len);
    if (head[0] == 2 || head[0] == 4) {
        return vexa_read_outrow_lob_info(lob->con, &lob->info, head, hlen, new_lob) < 0 ? -1 : 0;
    }
    int32_t at = vexa_read_inrow_lob_info(lob->con, &lob->info, head, hlen, new_lob);
    if (at < 0) {
        return -1;
    }
    const int64_t n = lob->info.total_len;
    // The value must fit the in-row area and lie wholly within len: data at 47 with a length of
    // 100 needs len of at least 147. The sum is 64-bit, so it cannot wrap.
    if (n > VEXA_LOB_INROW_MAX || static_cast<int64_t>(at) + n > len) {
        empty_lob(lob);
        return -1;
    }
    memcpy(lob->info.inrow_data, head + at, static_cast<size_t>(n));
    lob->info.inrow_len = static_cast<uint32_t>(n);
    return 0;
}

int32_t
vexa_fill_loblctr_low(vhloblctr_t* lob, const uint8_t* head, uint32_t hlen)
{
    if (lob == nullptr || !vexa_hndl_valid(lob, VSQL_HANDLE_LOB_LOCATOR)) {
        return -2;
    }
    vexa_diag_clear(&lob->diag);
    if (head == nullptr || head[0] == 1) {
        vexa_lob_diag_add_rec(lob, VEXA_E_PARAMETER_VALUE, -1, -1, nullptr);
        return -1;
    }
    // The reset comes before the header is accepted, so the old info is kept to be put back if the
    // reader refuses.
    vexa_lob_info saved = lob->info;
    vexa_reset_lob_info(&lob->info);
    lob->info.state = 0;
    if (vexa_read_outrow_lob_info(lob->con, &lob->info, head, hlen, 1) < 0) {
        lob->info = saved;
        vexa_lob_diag_add_rec(lob, VEXA_E_PARAMETER_VALUE, -1, -1, nullptr);
        return -1;
    }
    lob->valid = 1;
    // No column description comes with a loader's header, so type and side are fixed here.
    lob->type = vexa_type_desc{12, 0x7fffffff, 0, nullptr};
    lob->svr_side = 0;
    lob->resume_pos = 0;
    lob->len_known = 0;
    return 0;
}

int32_t
vexa_fill_loblctr(vhloblctr lob, const void* head)
{
    auto* l = static_cast<vhloblctr_t*>(lob);
    if (l == nullptr || !vexa_hndl_valid(l, VSQL_HANDLE_LOB_LOCATOR)) {
        return -2;
    }
    // The loader hands over the whole header of a value kept on the server.
    const uint32_t hlen = kRowidAt + rowid_width(l->con) + 8;
    // This is the most vexa_outrow_head_len can ask for, so the length check passes for either
    // flag; the caller's memory must really hold that many bytes.
    return vexa_fill_loblctr_low(l, static_cast<const uint8_t*>(head), hlen);
}

}  // extern "C"
