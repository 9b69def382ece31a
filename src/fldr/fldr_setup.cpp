// The messages that set a load up on a server node (FLDR_SET2 below message
// version 7, requests 124 and 125 from it on), clear it after the rows (56) and
// reset the secondary indexes at the end (123), with the index list and
// column-function blobs they carry; and the conversion-error log line.
#include <stdio.h>
#include <string.h>

#include "fldr_int.h"
#include "fldr_send.h"
#include "xq/ucvt.h"

namespace {

// Builds and sends the requests that open, clear and finish a load on a node. Most variable-length
// pieces are handled twice, once to count their bytes and once to write them, and both passes must
// take the same branches or a buffer comes out too small. The index list is shared by the
// endpoints and guarded by its own mutex, held from the count to the last entry written. Clearing
// takes in the index states a node answers with, and the final reset sends the collected list
// back.
constexpr uint32_t kRecvBuf = 16777216;
constexpr uint32_t kSmallRecvBuf = 4096;
constexpr uint32_t kCvtMax = 2048;
constexpr uint32_t kMsgHead = 64;
constexpr int32_t kBadChar = -65043;
constexpr int32_t kDataError = -65035;
constexpr int32_t kResetFailed = -65065;
constexpr int32_t kCvtFailed = -65004;
constexpr int32_t kClearSilent = -9101;
constexpr uint16_t kCmdResetIndex = 123;

// The put functions write at *pos and move it on. They check no bounds, so the caller must have
// counted the room beforehand.
void
put_u8(uint8_t* m, uint32_t* pos, uint32_t v)
{
    m[(*pos)++] = static_cast<uint8_t>(v);
}

// The low byte goes first whatever the machine: 0x1234 is written as 34 12.
void
put_u16(uint8_t* m, uint32_t* pos, uint32_t v)
{
    put_u8(m, pos, v);
    put_u8(m, pos, v >> 8);
}

// The low half goes first, so 0x01020304 becomes 04 03 02 01.
void
put_u32(uint8_t* m, uint32_t* pos, uint32_t v)
{
    put_u16(m, pos, v);
    put_u16(m, pos, v >> 16);
}

void
put_bytes(uint8_t* m, uint32_t* pos, const void* b, uint32_t n)
{
    // A missing text arrives as a null pointer with length 0, and memcpy must not be given a null
    // pointer even for no bytes.
    if (n > 0) {
        memcpy(m + *pos, b, n);
    }
    *pos += n;
}

// A null text counts as an empty one, in the counting pass as in the writing pass.
uint32_t
text_len(const char* t)
{
    return t == nullptr ? 0 : static_cast<uint32_t>(strlen(t));
}

void
record(fldr_inst* inst, int32_t code)
{
    fldr_inst_add_diag(inst, code, nullptr);
    fldr_print_err(inst, code, nullptr, 0);
}

// The entries a blob carries: the server's count, never more than the list holds.
uint32_t
index_count(const fldr_index_info* info)
{
    return info->n_index < info->n_entries ? info->n_index : info->n_entries;
}

const fldr_col*
load_col_of(const fldr_table_col* c)
{
    return c->load_col;
}

// Converts client text into the server's code: the converted length, or -1 with
// -65043 recorded and printed. out may be null to count only.
int32_t
cnvt(fldr_inst* inst, const char* text, uint32_t len, uint8_t* out)
{
    // Counting does the whole conversion into this scratch buffer, because the converted length is
    // not known otherwise.
    uint8_t local[kCvtMax];
    uint8_t* dst = out != nullptr ? out : local;
    const int32_t L = inst->opts.local_code;
    const int32_t S = static_cast<int32_t>(inst->server_code);
    uint64_t consumed = 0;
    uint64_t written = 0;
    // Returning here keeps a null text of length 0 away from the converters and memcpy.
    if (len == 0) {
        return 0;
    }
    // Each converter is given kCvtMax bytes of room however much the caller has left, so out needs
    // 2048 bytes from its position on, even for a short text.
    if (L == PG_UTF8 && S != PG_UTF8) {
        xq_UtfToLocal(text, len, S, dst, kCvtMax, nullptr, &consumed, &written);
    } else if (L != PG_UTF8 && S == PG_UTF8) {
        xq_LocalToUtf(text, len, L, dst, kCvtMax, nullptr, &consumed, &written);
    } else if (L == PG_GBK && S == PG_GB18030) {
        xq_GbkToGb18030(text, len, dst, kCvtMax, nullptr, &consumed, &written);
    } else {
        // A plain copy longer than kCvtMax leaves consumed at 0 and so fails the test below, as a
        // conversion that stops early does.
        consumed = written = len <= kCvtMax ? len : 0;
        if (written > 0) {
            memcpy(dst, text, len);
        }
    }
    if (consumed != len) {
        record(inst, kBadChar);
        return FLDR_ERROR;
    }
    return static_cast<int32_t>(written);
}

// Counts the bytes write_col_blob will write, so the two must be changed together. A single SUBSTR
// column gives 6 for the length and count fields, 4 for its position and kind and 12 for its
// arguments, 22 in all.
uint32_t
col_blob_len(const fldr_inst* inst)
{
    const fldr_table* t = &inst->table;
    uint32_t len = 6;
    for (uint16_t i = 0; t->cols != nullptr && t->n_cols != 0xFFFF && i < t->n_cols; i++) {
        const fldr_col* c = load_col_of(&t->cols[i]);
        if (c == nullptr || c->fun_kind == FLDR_FUN_NONE) {
            continue;
        }
        len += 4;
        // Below message version 10 a SYSDATE column carries just its position and kind, without
        // the format.
        if (c->fun_kind == FLDR_FUN_SYSDATE && inst->svr_msg_version >= 10) {
            len += 3 + text_len(c->fun.fmt);
        } else if (c->fun_kind == FLDR_FUN_SEQ) {
            len += 5 + text_len(c->fun.sch_name) + text_len(c->fun.seq_name);
        } else if (c->fun_kind == FLDR_FUN_SUBSTR || c->fun_kind == FLDR_FUN_SUBSTRB) {
            len += 12;
        }
    }
    return len;
}

// Layout: a 32-bit length that includes itself, a 16-bit count, then one record per column that
// has a function.
void
write_col_blob(const fldr_inst* inst, uint8_t* m, uint32_t* pos)
{
    const fldr_table* t = &inst->table;
    const uint32_t start = *pos;
    put_u32(m, pos, col_blob_len(inst));
    // The number of records is known only after the walk, so its place is kept, filled with 0 and
    // overwritten at the end.
    const uint32_t count_at = *pos;
    put_u16(m, pos, 0);
    uint16_t count = 0;
    for (uint16_t i = 0; t->cols != nullptr && t->n_cols != 0xFFFF && i < t->n_cols; i++) {
        const fldr_col* c = load_col_of(&t->cols[i]);
        if (c == nullptr || c->fun_kind == FLDR_FUN_NONE) {
            continue;
        }
        count++;
        // The column is identified by its position in the table, not by its place among the
        // columns with functions.
        put_u16(m, pos, i);
        put_u16(m, pos, c->fun_kind);
        if (c->fun_kind == FLDR_FUN_SYSDATE && inst->svr_msg_version >= 10) {
            fldr_set_col_info_sysdate(c, m, pos);
        } else if (c->fun_kind == FLDR_FUN_SEQ) {
            fldr_set_col_info_seq(c, m, pos);
        } else if (c->fun_kind == FLDR_FUN_SUBSTR || c->fun_kind == FLDR_FUN_SUBSTRB) {
            fldr_set_col_info_substr(c, m, pos);
        }
    }
    uint32_t at = count_at;
    put_u16(m, &at, count);
    (void)start;
}

// Writes a 32-bit count and 9 bytes per index: two 32-bit ids and the state. Two indexes take 4 +
// 18 = 22 bytes. The caller sizes the buffer by index_count and, where the list can change, holds
// its mutex from that count until this returns.
void
write_index_blob(const fldr_index_info* info, uint8_t* m, uint32_t* pos)
{
    const uint32_t n = index_count(info);
    put_u32(m, pos, n);
    uint32_t i = 0;
    for (const fldr_index_entry* e = info->first; e != nullptr && i < n; e = e->next, i++) {
        put_u32(m, pos, e->index_id);
        put_u32(m, pos, e->table_id);
        put_u8(m, pos, e->state);
    }
}

// A failed request's record on the connection, when it left one, goes to the
// instance.
void
copy_con_diag(fldr_inst* inst, vhcon con)
{
    // The short text buffer only serves to find out whether a record exists; fldr_add_vexa_diag
    // then fetches it for the instance.
    int32_t native = 0;
    char text[8];
    int16_t len = 0;
    if (con != nullptr && vexa_get_diag_rec(VSQL_HANDLE_DBC, con, 1, &native, text, sizeof(text),
                                            &len) != VSQL_NO_DATA) {
        fldr_add_vexa_diag(VSQL_HANDLE_DBC, con, &inst->diag, inst->lang_id, inst->opts.local_code);
    }
}

// Looks at the low 16 bits alone: 0 and 1 pass, and -1 becomes 65535 and counts as failed.
bool
failed(int32_t rc)
{
    return static_cast<uint16_t>(rc) >= 2;
}

}  // namespace

extern "C" {

// Gives the blob source byte for the fldr_nset message. fldr_set_table2 works its value out
// separately, with version 4 as the bound for the value 2 and any nonzero bound flag giving 1, so
// a change here does not reach that request.
uint8_t
fldr_get_blob_from_msg(const fldr_inst* inst)
{
    if (inst->opts.client_lob != 0 || inst->bound_row_flag == 1) {
        return 1;
    }
    return inst->opts.compatible_mode == 1 && inst->svr_msg_version >= 2 ? 2 : 0;
}

uint32_t
fldr_set_col_info_calc_len(const fldr_inst* inst)
{
    return col_blob_len(inst);
}

// Writes 3 bytes plus the format, which is what col_blob_len adds for it. The text goes without a
// terminator and is not converted.
void
fldr_set_col_info_sysdate(const fldr_col* c, uint8_t* m, uint32_t* pos)
{
    put_u8(m, pos, 0);
    put_u16(m, pos, text_len(c->fun.fmt));
    put_bytes(m, pos, c->fun.fmt, text_len(c->fun.fmt));
}

// Two texts, each behind its 16-bit length, follow a zero byte: 5 bytes plus the names.
void
fldr_set_col_info_seq(const fldr_col* c, uint8_t* m, uint32_t* pos)
{
    put_u8(m, pos, 0);
    put_u16(m, pos, text_len(c->fun.sch_name));
    put_bytes(m, pos, c->fun.sch_name, text_len(c->fun.sch_name));
    put_u16(m, pos, text_len(c->fun.seq_name));
    put_bytes(m, pos, c->fun.seq_name, text_len(c->fun.seq_name));
}

// Writes a fixed 12 bytes: two single bytes, two 32-bit values and the 16-bit source column. The
// second byte tells SUBSTRB (1) from SUBSTR (0).
void
fldr_set_col_info_substr(const fldr_col* c, uint8_t* m, uint32_t* pos)
{
    put_u8(m, pos, 0);
    put_u8(m, pos, c->fun_kind == FLDR_FUN_SUBSTRB ? 1 : 0);
    put_u32(m, pos, static_cast<uint32_t>(c->fun.sub_start));
    put_u32(m, pos, static_cast<uint32_t>(c->fun.sub_len));
    put_u16(m, pos, static_cast<uint16_t>(c->fun.src_col));
}

// Writes a count of 0 and no entries, so out needs just two bytes.
int32_t
fldr_set_col_seq_id(fldr_inst* inst, uint8_t* out)
{
    (void)inst;
    uint32_t pos = 0;
    put_u16(out, &pos, 0);
    return 0;
}

// Makes a separate index blob for fldr_set_table2, which frees it from inst->mem. A null *out with
// result 0 means that the server's message version is 0 and takes none; lack of memory gives
// FLDR_ERROR.
int32_t
fldr_set_index_info(fldr_inst* inst, uint8_t** out)
{
    *out = nullptr;
    if (inst->svr_msg_version == 0) {
        return 0;
    }
    // Counting, allocating and writing share one hold of the mutex, so the list cannot grow past
    // the buffer in between.
    os_mutex2_enter(&inst->index_info.mutex);
    const uint32_t n = index_count(&inst->index_info);
    auto* blob = static_cast<uint8_t*>(
        fldr_mem_alloc(fldr_get_env(), inst->mem, 4 + 9ull * n, __FILE__, __LINE__));
    if (blob != nullptr) {
        uint32_t pos = 0;
        write_index_blob(&inst->index_info, blob, &pos);
    }
    os_mutex2_exit(&inst->index_info.mutex);
    *out = blob;
    return blob == nullptr ? FLDR_ERROR : 0;
}

// Makes the column-function blob under the same ownership as the index blob. Versions 0 and 1 get
// none, and that is not an error.
int32_t
fldr_set_col_info(fldr_inst* inst, uint8_t** out)
{
    *out = nullptr;
    if (inst->svr_msg_version <= 1) {
        return 0;
    }
    auto* blob = static_cast<uint8_t*>(
        fldr_mem_alloc(fldr_get_env(), inst->mem, col_blob_len(inst), __FILE__, __LINE__));
    if (blob == nullptr) {
        return FLDR_ERROR;
    }
    uint32_t pos = 0;
    write_col_blob(inst, blob, &pos);
    *out = blob;
    return 0;
}

// Takes no lock itself: fldr_nset_build_msg already holds the index mutex when it calls this.
void
fldr_nset_index_info(fldr_inst* inst, uint8_t* m, uint32_t* pos)
{
    write_index_blob(&inst->index_info, m, pos);
}

void
fldr_nset_col_info(fldr_inst* inst, uint8_t* m, uint32_t* pos)
{
    write_col_blob(inst, m, pos);
}

int32_t
fldr_cnvt_info_cal_len(fldr_inst* inst, const char* text, uint32_t len)
{
    return cnvt(inst, text, len, nullptr);
}

// Appends a text with its converted length in front. On failure *pos has not moved.
int32_t
fldr_cnvt_info_into_msg(fldr_inst* inst, const char* text, uint32_t len, uint8_t* m, uint32_t* pos)
{
    // The text is converted two bytes past the cursor, leaving a gap for the length, which is
    // known only afterwards. A converted text of 5 bytes writes 05 00 into the gap and moves the
    // cursor by 7.
    int32_t n = cnvt(inst, text, len, m + *pos + 2);
    if (n < 0) {
        return FLDR_ERROR;
    }
    put_u16(m, pos, static_cast<uint32_t>(n));
    *pos += static_cast<uint32_t>(n);
    return 0;
}

// Works out the body length of the fldr_nset message. It counts the index list, so the caller
// holds the index mutex.
int32_t
fldr_calc_nset_msg_len(fldr_inst* inst, const fldr_send_ep* ep, const char* table, uint32_t* len)
{
    const fldr_table* t = ep->table != nullptr ? ep->table : &inst->table;
    const char* texts[3] = {t->svr_schema, table, inst->opts.lob_directory};
    // The fixed part is 22 bytes of options, three 16-bit text lengths and the 32-bit index count:
    // 22 + 6 + 4 = 32.
    uint32_t total = 32;
    for (const char* text : texts) {
        int32_t n = fldr_cnvt_info_cal_len(inst, text, text_len(text));
        if (n < 0) {
            return FLDR_ERROR;
        }
        total += static_cast<uint32_t>(n);
    }
    total += 9 * index_count(&inst->index_info) + col_blob_len(inst);
    if (inst->svr_msg_version >= 9) {
        // Room for the stamps that close the message from version 9 on.
        total += 21;
    }
    *len = total;
    return 0;
}

// Builds the body that sets one target up. On success the caller owns *out and frees it from the
// endpoint's memory object, or from the instance's when the endpoint has none; *out_len is the
// length really written, not the size allocated.
int32_t
fldr_nset_build_msg(fldr_inst* inst, fldr_send_ep* ep, const char* table, uint16_t set_id,
                    uint8_t** out, uint32_t* out_len)
{
    *out = nullptr;
    const fldr_table* t = ep->table != nullptr ? ep->table : &inst->table;
    const fldr_opts* o = &inst->opts;
    // Held from the length calculation until the index blob is written: an index added in between
    // would make the message outgrow its buffer.
    os_mutex2_enter(&inst->index_info.mutex);
    uint32_t len = 0;
    int32_t rc = fldr_calc_nset_msg_len(inst, ep, table, &len);
    uint8_t* m = nullptr;
    if (rc == 0) {
        // The extra kCvtMax bytes are for the converter, which may be offered 2048 bytes even at
        // the last text, near the end of the counted length.
        m = static_cast<uint8_t*>(fldr_mem_alloc(fldr_get_env(),
                                                 ep->mem != nullptr ? ep->mem : inst->mem,
                                                 len + kCvtMax, __FILE__, __LINE__));
        if (m == nullptr) {
            record(inst, FLDR_E_OUT_OF_MEMORY);
            rc = FLDR_ERROR;
        }
    }
    uint32_t pos = 0;
    if (rc == 0) {
        // The order and widths of these fields are the message layout; a field added here must
        // also be added to the 32 counted in fldr_calc_nset_msg_len.
        put_u8(m, &pos, static_cast<uint32_t>(o->set_identity));
        put_u8(m, &pos, static_cast<uint32_t>(o->sorted));
        put_u8(m, &pos, static_cast<uint32_t>(o->index_option));
        put_u8(m, &pos, fldr_get_blob_from_msg(inst));
        put_u32(m, &pos, o->bdta_size);
        put_u32(m, &pos, static_cast<uint32_t>(o->character_code));
        put_u16(m, &pos, set_id);
        put_u16(m, &pos, o->bldr_num);
        put_u32(m, &pos, static_cast<uint32_t>(o->conflict_flag));
        put_u8(m, &pos, o->flush_flag);
        put_u8(m, &pos, static_cast<uint32_t>(o->parallel));
        const char* texts[3] = {t->svr_schema, table, o->lob_directory};
        for (const char* text : texts) {
            // After a text fails to convert, the remaining ones are skipped and the message is
            // given up below.
            if (rc == 0) {
                rc = fldr_cnvt_info_into_msg(inst, text, text_len(text), m, &pos);
            }
        }
    }
    if (rc == 0) {
        fldr_nset_index_info(inst, m, &pos);
        fldr_nset_col_info(inst, m, &pos);
        if (inst->svr_msg_version >= 9) {
            // The stamps come from the table description the endpoint uses, so nodes with
            // descriptions of their own get their own stamps.
            put_u32(m, &pos, t->stamp1);
            put_u32(m, &pos, t->stamp2);
            put_bytes(m, &pos, t->stamp3, sizeof(t->stamp3));
        }
    }
    os_mutex2_exit(&inst->index_info.mutex);
    if (rc != 0) {
        fldr_mem_free(fldr_get_env(), ep->mem != nullptr ? ep->mem : inst->mem, m);
        return FLDR_ERROR;
    }
    *out = m;
    *out_len = pos;
    return 0;
}

// Counts the short message for one more sub-table: two converted texts and a 16-bit length before
// each, hence the 4.
int32_t
fldr_calc_nset_huge_sub_msg_len(fldr_inst* inst, const fldr_send_ep* ep, const char* table,
                                uint32_t* len)
{
    const fldr_table* t = ep->table != nullptr ? ep->table : &inst->table;
    int32_t a = fldr_cnvt_info_cal_len(inst, t->svr_schema, text_len(t->svr_schema));
    int32_t b = a < 0 ? -1 : fldr_cnvt_info_cal_len(inst, table, text_len(table));
    if (a < 0 || b < 0) {
        return FLDR_ERROR;
    }
    *len = static_cast<uint32_t>(a + b + 4);
    return 0;
}

// Carries only the schema and the sub-table name; the options went to the node earlier, in the
// full message. Ownership of *out is as in fldr_nset_build_msg.
int32_t
fldr_nset_huge_sub_build_msg(fldr_inst* inst, fldr_send_ep* ep, const char* table, uint8_t** out,
                             uint32_t* out_len)
{
    *out = nullptr;
    rt_memobj* mem = ep->mem != nullptr ? ep->mem : inst->mem;
    const fldr_table* t = ep->table != nullptr ? ep->table : &inst->table;
    uint32_t len = 0;
    if (fldr_calc_nset_huge_sub_msg_len(inst, ep, table, &len) != 0) {
        return FLDR_ERROR;
    }
    // As in the full message, the converter needs its 2048 bytes beyond the counted length.
    auto* m = static_cast<uint8_t*>(
        fldr_mem_alloc(fldr_get_env(), mem, len + kCvtMax, __FILE__, __LINE__));
    if (m == nullptr) {
        record(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_ERROR;
    }
    uint32_t pos = 0;
    if (fldr_cnvt_info_into_msg(inst, t->svr_schema, text_len(t->svr_schema), m, &pos) != 0 ||
        fldr_cnvt_info_into_msg(inst, table, text_len(table), m, &pos) != 0) {
        fldr_mem_free(fldr_get_env(), mem, m);
        return FLDR_ERROR;
    }
    *out = m;
    *out_len = pos;
    return 0;
}

// Sends the set-up for message version 7 and later and returns the server call's result, in which
// 0 and 1 are success. The builders allocate through fldr_get_env(), so env should be that same
// environment, as it is in fldr_send_table_setup.
int32_t
fldr_nset(xqenv* env, fldr_inst* inst, fldr_send_ep* ep, const char* table, uint16_t set_id)
{
    rt_memobj* mem = ep->mem != nullptr ? ep->mem : inst->mem;
    // Here the instance's own option is changed from 2 to 0, so later readers of it see 0;
    // fldr_set_table2 changes only its local value.
    if (inst->opts.conflict_flag == 2) {
        inst->opts.conflict_flag = 0;
    }
    const int16_t version = static_cast<int16_t>(inst->svr_msg_version);
    uint8_t* m = nullptr;
    uint32_t len = 0;
    int32_t rc = 0;
    const fldr_table* t = ep->table != nullptr ? ep->table : &inst->table;
    if (inst->huge_sub_flag != 0) {
        // With huge_sub_flag set, an endpoint first gets one full set-up, under the name of
        // subs[0] if there is one, and after that a short message for each sub-table.
        if (ep->table_set_done == 0) {
            const char* first = t->hp_info != nullptr && t->hp_info->n_sub > 0 &&
                                        t->hp_info->subs != nullptr &&
                                        t->hp_info->subs[0] != nullptr
                                    ? t->hp_info->subs[0]->name
                                    : table;
            if (fldr_nset_build_msg(inst, ep, first, set_id, &m, &len) != 0) {
                return FLDR_ERROR;
            }
            rc = vexa_fldr_nset(ep->con, version, m, len);
            fldr_mem_free(env, mem, m);
            // The variable is used again for the second message.
            m = nullptr;
            if (failed(rc)) {
                copy_con_diag(inst, ep->con);
                return rc;
            }
            // Marked only after success, so a failed full set-up is sent again on the next call.
            ep->table_set_done = 1;
        }
        if (fldr_nset_huge_sub_build_msg(inst, ep, table, &m, &len) != 0) {
            return FLDR_ERROR;
        }
        rc = vexa_fldr_nset_huge_sub(ep->con, version, m, len);
    } else {
        if (fldr_nset_build_msg(inst, ep, table, set_id, &m, &len) != 0) {
            return FLDR_ERROR;
        }
        rc = vexa_fldr_nset(ep->con, version, m, len);
    }
    if (failed(rc)) {
        copy_con_diag(inst, ep->con);
    }
    fldr_mem_free(env, mem, m);
    return rc;
}

// Sends the set-up for message versions below 7, with the options as arguments and the two blobs
// beside them. The packed words are built in fldr_send_table_setup; the result is that of the
// server call.
int32_t
fldr_set_table2(fldr_inst* inst, fldr_send_ep* ep, const char* schema, const char* table,
                int32_t identity, int32_t gen_log, int32_t sorted, uint32_t bdta_size,
                uint64_t index_opt_code, uint64_t bound_conflict, uint32_t buf_size,
                const char* lob_dir, uint64_t set_id_word, uint8_t flush_flag)
{
    const uint32_t bound = static_cast<uint32_t>(bound_conflict);
    uint32_t conflict = static_cast<uint32_t>(bound_conflict >> 32);
    uint32_t blob_from = 0;
    if (bound != 0 || inst->opts.client_lob != 0) {
        blob_from = 1;
    } else if (inst->opts.compatible_mode == 1 && inst->svr_msg_version >= 4) {
        blob_from = 2;
    }
    if (conflict == 2) {
        conflict = 0;  // not given: sent as 0, the instance keeps its value
    }
    uint8_t seq_ids[2];
    fldr_set_col_seq_id(inst, seq_ids);
    uint8_t* index_blob = nullptr;
    uint8_t* col_blob = nullptr;
    xqenv* env = fldr_get_env();
    // If the index blob was made but the column blob was not, the first still has to be released.
    if (fldr_set_index_info(inst, &index_blob) != 0 || fldr_set_col_info(inst, &col_blob) != 0) {
        fldr_mem_free(env, inst->mem, index_blob);
        return FLDR_ERROR;
    }
    const uint32_t index_opt = static_cast<uint32_t>(index_opt_code);
    const uint32_t charset = static_cast<uint32_t>(index_opt_code >> 32);
    const uint32_t site = static_cast<uint32_t>(set_id_word);
    // The narrowing cast cuts off the number of set-ups, which sits in the bits above the set id.
    const uint16_t set_id = static_cast<uint16_t>(set_id_word >> 32);
    const uint16_t n_bldrs = static_cast<uint16_t>(set_id_word >> 48);
    const uint8_t parallel = static_cast<uint8_t>(inst->opts.parallel);
    // The sequence block is its u16 count, then 6-byte entries.
    const uint16_t n_seq = static_cast<uint16_t>(seq_ids[0] | seq_ids[1] << 8);
    // With a count of 0 this points just past the array, which is allowed as long as nothing is
    // read through it. Entries would need a larger seq_ids.
    const uint8_t* seq = seq_ids + 2;
    int32_t rc = 0;
    if (inst->huge_sub_flag == 0) {
        rc = vexa_fldr_set(ep->con, schema, table, static_cast<uint32_t>(identity),
                           static_cast<uint32_t>(gen_log), static_cast<uint32_t>(sorted), bdta_size,
                           index_opt, site, charset, blob_from, conflict, buf_size, lob_dir, set_id,
                           n_bldrs, flush_flag, 0, parallel, n_seq, seq, index_blob, col_blob);
    } else {
        // The full set-up goes out once per endpoint under the table's own name, with 1 after
        // flush_flag where the plain set-up has 0.
        if (ep->table_set_done == 0) {
            const fldr_table* t = ep->table != nullptr ? ep->table : &inst->table;
            rc = vexa_fldr_set(ep->con, schema, t->svr_name, static_cast<uint32_t>(identity),
                               static_cast<uint32_t>(gen_log), static_cast<uint32_t>(sorted),
                               bdta_size, index_opt, site, charset, blob_from, conflict, buf_size,
                               lob_dir, set_id, n_bldrs, flush_flag, 1, parallel, n_seq, seq,
                               index_blob, col_blob);
            if (!failed(rc)) {
                ep->table_set_done = 1;
            }
        }
        // rc starts at 0, so an endpoint whose full set-up was made earlier comes straight here;
        // one whose full set-up has just failed does not.
        if (!failed(rc)) {
            rc = vexa_fldr_set_huge_sub(
                ep->con, schema, table, static_cast<uint32_t>(identity),
                static_cast<uint32_t>(gen_log), static_cast<uint32_t>(sorted), bdta_size, index_opt,
                site, charset, blob_from, conflict, buf_size, lob_dir, set_id, n_bldrs, flush_flag);
        }
    }
    if (failed(rc)) {
        copy_con_diag(inst, ep->con);
    }
    fldr_mem_free(env, inst->mem, index_blob);
    fldr_mem_free(env, inst->mem, col_blob);
    return rc;
}

int32_t
fldr_clear_table(fldr_inst* inst, fldr_send_ep* ep)
{
    xqenv* env = fldr_get_env();
    rt_memobj* mem = ep->mem != nullptr ? ep->mem : inst->mem;
    // The clear ends the load on the node, and on a connection in autocommit it is
    // what commits the rows: a load whose clear was not made has failed, and its
    // rows would wait for whatever commits on the connection next. Short of memory
    // for the receive buffer, the clear goes with a buffer on the stack for an
    // answer of index states that fits it.
    uint8_t small[kSmallRecvBuf];
    uint32_t room = kRecvBuf;
    auto* buf = static_cast<uint8_t*>(fldr_mem_alloc(env, mem, kRecvBuf, __FILE__, __LINE__));
    const bool on_stack = buf == nullptr;
    if (on_stack) {
        // The larger of the two counts is taken as the estimate of the answer. At 9 bytes per
        // index and one state byte, 455 indexes need exactly 4096 bytes and still fit, while 456
        // need 4105 and stop the load.
        os_mutex2_enter(&inst->index_info.mutex);
        const uint32_t known = inst->index_info.n_entries > inst->index_info.n_index
                                   ? inst->index_info.n_entries
                                   : inst->index_info.n_index;
        os_mutex2_exit(&inst->index_info.mutex);
        if (9ull * known + 1 > sizeof(small)) {
            record(inst, FLDR_E_OUT_OF_MEMORY);
            fldr_inst_stop(inst);
            return FLDR_E_OUT_OF_MEMORY;
        }
        buf = small;
        room = sizeof(small);
    }
    const bool huge = inst->table.huge_type == 1 || inst->huge_sub_flag != 0;
    // A failed load passes 0 instead of 1 to the clear when huge tables are involved, or when
    // dpc_mode is set together with commit_option 1.
    const bool keep = inst->status == FLDR_ERROR &&
                      (huge || (inst->dpc_mode != 0 && inst->opts.commit_option == 1));
    uint32_t n_index = 0;
    uint32_t body_len = 0;
    int32_t rc = vexa_fldr_clear(ep->con, keep ? 0 : 1, &n_index, buf, room, &body_len);
    int32_t result = 0;
    // Tells later code that the clear went through with the flag at 1; a clear sent with 0 leaves
    // this at 0 even when it succeeded.
    ep->clear_kept = !failed(rc) && !keep ? 1 : 0;
    if (!failed(rc)) {
        uint64_t need = 9ull * n_index;
        if (inst->svr_msg_version != 0 && n_index > 0) {
            // The parser is given at most the bytes of the index entries, so the state byte behind
            // them is not taken for part of an entry.
            result = need <= body_len
                         ? fldr_parse_index_info(inst, n_index, buf, static_cast<uint32_t>(need), 1)
                         : fldr_parse_index_info(inst, n_index, buf, body_len, 1);
        }
        // The state byte follows the entries: with 3 indexes it is buf[27], read only if the body
        // has at least 28 bytes.
        if (result == 0 && inst->svr_msg_version >= 8 && need < body_len) {
            fldr_inst_enter(inst);
            // The states of the nodes are combined with AND under the instance lock, so a bit that
            // one node cleared stays cleared whatever the others answer.
            inst->index_state &= buf[need];
            fldr_inst_exit(inst);
        }
        if (result != 0) {
            // The index states the end of the load reports were not all taken in.
            fldr_inst_stop(inst);
            result = FLDR_ERROR;
        }
    } else {
        int32_t native = 0;
        char text[1025] = {};
        int16_t len = 0;
        if (ep->con == nullptr || failed(vexa_get_diag_rec(VSQL_HANDLE_DBC, ep->con, 1, &native,
                                                           text, sizeof(text), &len))) {
            native = 0;
            text[0] = '\0';
        }
        // This one code ends in FLDR_ERROR without a message and without stopping the instance;
        // any other is recorded on the endpoint, printed and stops the load.
        if (native != kClearSilent) {
            if (ep->diag != nullptr && ep->con != nullptr) {
                fldr_add_vexa_diag(VSQL_HANDLE_DBC, ep->con, ep->diag, inst->lang_id,
                                   inst->opts.local_code);
            }
            fldr_print_err(inst, kDataError, text[0] != '\0' ? text : nullptr, 0);
            fldr_inst_stop(inst);
        }
        result = FLDR_ERROR;
    }
    // The stack buffer must not reach the allocator.
    if (!on_stack) {
        fldr_mem_free(env, mem, buf);
    }
    return result;
}

// Builds the complete request, head included, that resets the secondary indexes. The caller frees
// *out from inst->mem.
int32_t
fldr_reset_sec_index_msg(fldr_inst* inst, fldr_index_info* info, uint8_t** out, uint32_t* out_len)
{
    *out = nullptr;
    os_mutex2_enter(&info->mutex);
    const uint32_t n = index_count(info);
    // Head 64, count 4, 9 per index and the state byte come to 9n + 69, which fits in the 73
    // allowed for.
    const uint64_t size = 9ull * n + 73;
    auto* m =
        static_cast<uint8_t*>(fldr_mem_alloc(fldr_get_env(), inst->mem, size, __FILE__, __LINE__));
    if (m == nullptr) {
        os_mutex2_exit(&info->mutex);
        record(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_ERROR;
    }
    memset(m, 0, kMsgHead);
    uint32_t pos = kMsgHead;
    write_index_blob(info, m, &pos);
    if (inst->svr_msg_version >= 8) {
        // The instance lock is taken while the index mutex is held. Code that needs both must keep
        // this order, or two threads can block each other.
        fldr_inst_enter(inst);
        put_u8(m, &pos, inst->index_state);
        fldr_inst_exit(inst);
    }
    os_mutex2_exit(&info->mutex);
    // The body length counts what was written: the blob and the state byte.
    uint32_t head = 0;
    // The head is filled last, with a cursor of its own, because the body length is known only
    // now. Two indexes and a state byte give 4 + 18 + 1 = 23.
    put_u32(m, &head, 0xFFFFFFFFu);
    put_u16(m, &head, kCmdResetIndex);
    put_u32(m, &head, pos - kMsgHead);
    *out = m;
    *out_len = pos;
    return 0;
}

// Sends the reset on con and, when it fails, records the failure, prints the server's text if
// there is one and marks the instance failed.
int32_t
fldr_reset_sec_index_low(fldr_inst* inst, vhcon con, fldr_index_info* info)
{
    uint8_t* m = nullptr;
    uint32_t pos = 0;
    if (fldr_reset_sec_index_msg(inst, info, &m, &pos) != 0) {
        return FLDR_ERROR;
    }
    int32_t rc = vexa_fldr_insert_direct(con, m, pos);
    // The message is released before the result is looked at, so both outcomes are covered.
    fldr_mem_free(fldr_get_env(), inst->mem, m);
    if (!failed(rc)) {
        return 0;
    }
    int32_t native = 0;
    char text[1025] = {};
    int16_t len = 0;
    if (con == nullptr ||
        failed(vexa_get_diag_rec(VSQL_HANDLE_DBC, con, 1, &native, text, sizeof(text), &len))) {
        text[0] = '\0';
    }
    fldr_inst_add_diag(inst, kResetFailed, nullptr);
    if (text[0] != '\0') {
        fldr_print_err(inst, kResetFailed, text, 0);
    }
    fldr_print_err(inst, kResetFailed, nullptr, 0);
    // Failed, as every other road marks it: the send thread runs the clear while
    // the application's thread reads the mark.
    __atomic_store_n(&inst->status, FLDR_ERROR, __ATOMIC_RELEASE);
    return FLDR_ERROR;
}

// Ends the index work of a load. Servers of message version 0, and those below 7 when dpc_mode is
// off, get no request; that counts as success and leaves the list as it is.
int32_t
fldr_reset_sec_index(fldr_inst* inst)
{
    if (inst == nullptr) {
        return FLDR_ERROR;
    }
    if (inst->svr_msg_version == 0 || (inst->svr_msg_version < 7 && inst->dpc_mode == 0)) {
        return 0;
    }
    int32_t rc = fldr_reset_sec_index_low(inst, inst->hcon, &inst->index_info);
    // The list is emptied even if the request failed, so a second call would send a count of 0
    // rather than the old entries. The mutex is taken afresh because building the message released
    // it.
    os_mutex2_enter(&inst->index_info.mutex);
    fldr_index_info_clear(inst, &inst->index_info);
    inst->index_info.n_index = 0;
    os_mutex2_exit(&inst->index_info.mutex);
    return rc;
}

// Words one conversion error in the instance's language and puts it into the message and the error
// information. The result is kCvtFailed whatever code was passed; the original code appears only
// in the text.
int32_t
fldr_log_data_convert_err(fldr_inst* inst, int32_t code, int32_t row, int32_t col)
{
    fldr_inst_enter(inst);
    // The error catalogue is set up on first use, so the test and the set-up stay together under
    // the instance lock.
    if (xqerr_sys_is_inited() == 0) {
        xqerr_sys_init(0, static_cast<int32_t>(inst->server_code));
        // The instances of a multi-table load log their rows side by side, each
        // under its own lock: the library-wide flag is written atomically.
        __atomic_store_n(&fldr_get_global_obj()->catalogue_flag, 1, __ATOMIC_RELEASE);
    }
    fldr_inst_exit(inst);
    const xqerr_inf* e = xqerr_lookup(code);
    char line[1025];
    // The catalogue's texts are UTF-8.
    if (inst->lang_id == 1) {
        snprintf(line, sizeof(line), "row [%d],col [%d] convert data error[%d]:%s", row, col, code,
                 e->text_en);
    } else if (inst->lang_id == 0) {
        snprintf(line, sizeof(line), "第[%d]行,第[%d]列 数据转换错误[%d]:%s", row, col, code,
                 e->text_cn);
    } else {
        snprintf(line, sizeof(line), "第[%d]行,第[%d]列 資料轉換錯誤[%d]:%s", row, col, code,
                 e->text_tw);
    }
    const char* out = line;
    char converted[2049];
    // Language 2 has a fixed target code, and the other languages follow the local code.
    const int32_t target = inst->lang_id == 2 ? 3 : inst->opts.local_code;
    // English lines are passed on without conversion, and so is any line when the local code is
    // UTF-8 already.
    if (inst->lang_id != 1 && inst->opts.local_code != PG_UTF8) {
        uint64_t consumed = 0;
        uint64_t written = 0;
        // One byte of the buffer is held back, so the terminator fits even after a conversion that
        // fills all the room it was given.
        xq_UtfToLocal(line, strlen(line), target, converted, sizeof(converted) - 1, nullptr,
                      &consumed, &written);
        converted[written] = '\0';
        out = converted;
    }
    fldr_fill_inst_msg(inst, out);
    fldr_fill_err_info(inst, out, static_cast<int32_t>(strlen(out)));
    return kCvtFailed;
}

}  // extern "C"
