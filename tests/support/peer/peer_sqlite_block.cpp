// Packed blocks of the SQLite mode: rows already kept as row records in the
// server's stored forms become the cells of one block and go out as one package
// in the result layout, so both answer forms carry the very same values.
#include <string.h>

#include "peer_sqlite.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace xqpeer {

namespace {

// The width of a fixed cell as the block keeps it (int, int64, float, double,
// decimal, date-time kinds).
constexpr size_t kDecCell = 30;
// Both the stride between cells and the number of bytes copied into each one, so row 2 of a
// date-time column starts at byte 26. Cells at such a stride are not aligned, which is why values
// go in by memcpy.
constexpr size_t kDtCell = 13;

// Owns the environment, the memory pool and the block of one conversion, so that every early
// return of sql_records_to_block releases them.
struct BlockOwner {
    xqenv env;
    rt_memobj* m = nullptr;
    bdta3* b = nullptr;
    BlockOwner() { xqenv_init(&env); }
    ~BlockOwner()
    {
        // The block goes before the pool it was created in; the other order would hand bdta3_free2
        // a pool already destroyed.
        if (b != nullptr) {
            bdta3_free2(&env, m, b);
        }
        rt_memobj_destroy(&env, m);
    }
};

// One field of a row record at p (end at e): its value bytes, or null. false when
// the record runs past e.
bool
next_field(const uint8_t*& p, const uint8_t* e, const uint8_t** v, size_t* n, bool* null)
{
    // A field starts with a 2-byte length: 0xFFFE means null with no bytes after it, 0xFFFF means
    // that the real length follows in 4 bytes, anything else is the length itself. A 70000-byte
    // value therefore takes 2 + 4 + 70000 bytes.
    if (e - p < 2) {
        return false;
    }
    uint32_t l = cpu_read_2bytes(p);
    p += 2;
    *null = l == 0xFFFE;
    if (*null) {
        return true;
    }
    if (l == 0xFFFF) {
        if (e - p < 4) {
            return false;
        }
        l = cpu_read_4bytes(p);
        p += 4;
    }
    // Compared with the bytes that remain, before p moves, so a huge length cannot carry the
    // pointer past e.
    if (static_cast<size_t>(e - p) < l) {
        return false;
    }
    *v = p;
    *n = l;
    p += l;
    return true;
}

// Writes one stored-form value into row r of column c. 0 or a negative code.
int32_t
put_cell(BlockOwner& o, uint16_t c, uint32_t r, uint32_t type, const uint8_t* v, size_t n)
{
    bdta3_col* col = &o.b->cols[c];
    uint8_t* cells = static_cast<uint8_t*>(col->data->values);
    switch (type) {
    case 3:
    case 5:
    case 6:
    case 7: {
        int32_t x = 0;
        // The stored width may be less than the 4-byte cell. A single byte 0xFF becomes 255 for
        // type 3 and -1 for the other types; two bytes are always sign-extended.
        if (n == 1) {
            x = type == 3 ? static_cast<int32_t>(cpu_read_1byte(v))
                          : static_cast<int8_t>(cpu_read_1byte(v));
        } else if (n == 2) {
            x = static_cast<int16_t>(cpu_read_2bytes(v));
        } else if (n == 4) {
            x = static_cast<int32_t>(cpu_read_4bytes(v));
        } else {
            return kSqlOtherCode;
        }
        memcpy(cells + 4 * r, &x, 4);
        return 0;
    }
    case 8: {
        if (n != 8) {
            return kSqlOtherCode;
        }
        int64_t x = static_cast<int64_t>(cpu_read_lint64(v));
        memcpy(cells + 8 * r, &x, 8);
        return 0;
    }
    case 10: {
        if (n != 4) {
            return kSqlOtherCode;
        }
        float x = cpu_read_float(v);
        memcpy(cells + 4 * r, &x, 4);
        return 0;
    }
    case 11: {
        if (n != 8) {
            return kSqlOtherCode;
        }
        double x = cpu_read_double(v);
        memcpy(cells + 8 * r, &x, 8);
        return 0;
    }
    case 9: {
        xdec x;
        int rc = xdec_move_from_nrec(&o.env, &x, v, static_cast<uint16_t>(n));
        if (rc != 0) {
            // A negative code passes through; a positive one is turned into a negative code, as
            // callers expect only 0 or a negative value.
            return rc < 0 ? rc : kSqlOtherCode;
        }
        memcpy(cells + kDecCell * r, &x, kDecCell);
        return 0;
    }
    case 14:
    case 15:
    case 16: {
        // The length is checked first because xqtime_from_rec4 is not given n.
        if (n != static_cast<size_t>(xqtime_rec_len(static_cast<int32_t>(type)))) {
            return kSqlBadDateCode;
        }
        int st = 0;
        xqtime x = xqtime_from_rec4(&o.env, v, static_cast<int32_t>(type), 0, 0, &st);
        if (st < 0) {
            return kSqlBadDateCode;
        }
        memcpy(cells + kDtCell * r, &x, kDtCell);
        return 0;
    }
    case 12:
    case 17:
    case 18:
        return bdta3_col_assign_bin(&o.env, o.m, col, r, reinterpret_cast<const char*>(v),
                                    static_cast<uint32_t>(n));
    default:
        return bdta3_col_assign_str(&o.env, o.m, col, r, reinterpret_cast<const char*>(v),
                                    static_cast<int32_t>(n), 0);
    }
}

}  // namespace

int32_t
sql_records_to_block(const std::vector<SqlType>& cols, uint16_t msg_ver, const uint8_t* recs,
                     size_t len, uint32_t n, Bytes* out, std::string* why, bool with_rowid)
{
    out->clear();
    // The row id's width in a record depends on the session's message version: 12 bytes above 8,
    // otherwise 8.
    const size_t rid = msg_ver > 8 ? 12 : 8;
    const uint16_t nc = static_cast<uint16_t>(cols.size());
    // The hidden column is built from 12-byte ids only; with 8-byte ids the request for it is
    // dropped and the block holds just the columns of cols.
    with_rowid = with_rowid && rid == 12;
    std::vector<uint16_t> types(nc + (with_rowid ? 1 : 0));
    for (uint16_t c = 0; c < nc; c++) {
        types[c] = static_cast<uint16_t>(cols[c].type);
    }
    if (with_rowid) {
        types[nc] = 28;
    }
    BlockOwner o;
    o.m = rt_memobj_mem2_pool_create_low(&o.env, "peer sqlite block", RT_MEMOBJ_NO_PARENT, 1 << 16,
                                         1 << 16, 0, 0, 0, nullptr, __FILE__, __LINE__);
    if (o.m != nullptr) {
        o.b = bdta3_create_with_col_data_ex(&o.env, o.m, static_cast<uint16_t>(types.size()),
                                            types.data(), n, __FILE__, __LINE__);
    }
    if (o.b == nullptr) {
        *why = "no memory for a result block";
        return kSqlOtherCode;
    }
    const uint8_t* p = recs;
    const uint8_t* e = recs + len;
    for (uint32_t r = 0; r < n; r++) {
        // The fixed part of a record is 2 bytes, the row id and 2 bytes per column: with 3 columns
        // and a 12-byte id, 2 + 12 + 6 = 20. This check covers the row id read below and the skip
        // to the first field.
        if (static_cast<size_t>(e - p) < 2 + rid + 2 * size_t{nc}) {
            *why = "row record cut short";
            return kSqlOtherCode;
        }
        if (with_rowid) {
            // The row id of the record, as the hidden last column of the block.
            const uint8_t* id = p + 2;
            // The id is big-endian: bytes 0-1 the node, 2-5 the table id, 6-11 the row number.
            xqrd rd{};
            rd.node = static_cast<uint16_t>((id[0] << 8) | id[1]);
            rd.table_id = cpu_read_4bytes_bEndian(id + 2);
            rd.row = cpu_read_rowid_bEndian(id + 6);
            bdta3_col* col = &o.b->cols[nc];
            col->data->states[r] = 1;
            void* cell = col->data->funs->cell_ptr(col, r);
            if (cell == nullptr) {
                *why = "no room for the row ids of a result block";
                return kSqlOtherCode;
            }
            memcpy(cell, &rd, sizeof(rd));
        }
        p += 2 + rid + 2 * size_t{nc};
        for (uint16_t c = 0; c < nc; c++) {
            const uint8_t* v = nullptr;
            size_t vl = 0;
            bool null = false;
            if (!next_field(p, e, &v, &vl, &null)) {
                *why = "row record cut short";
                return kSqlOtherCode;
            }
            // State 1 marks a value and 0 a null, whose cell is left unwritten.
            o.b->cols[c].data->states[r] = null ? 0 : 1;
            if (null) {
                continue;
            }
            int32_t rc = put_cell(o, c, r, cols[c].type, v, vl);
            if (rc != 0) {
                *why = "value not kept in a result block (column " + std::to_string(c + 1) + ")";
                return rc;
            }
        }
    }
    o.b->n_rows = n;
    std::vector<Result::Chunk> ch = block_chunks(&o.env, o.m, o.b, n);
    // The caller takes exactly one package, so any other number of chunks is a failure, and out
    // stays empty as cleared at the start.
    if (ch.size() != 1) {
        *why = "result block not packed";
        return kSqlOtherCode;
    }
    *out = std::move(ch[0].bytes);
    return 0;
}

}  // namespace xqpeer
