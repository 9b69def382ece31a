// Result rows for the peer's script: row records in the server's row form and
// packed blocks in the result layout, cut into the chunks the peer hands out whole
// in EXECUTE and FETCH answers.
#include "peer_priv.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"

namespace xqpeer {

namespace {

// Builds the row data that answers carry, already divided into chunks of at most per rows.
// row_chunks assembles single records with row_record and joins them, while block_chunks has the
// bdta3 routines pack ranges of an existing block. Both need a per above 0. Lengths from this
// constant up use the long form in row_record, because the 16-bit codes 0xFFFE and 0xFFFF already
// mean NULL and long value.
constexpr size_t kLongFrom = 0xFFFD;

void
put16(Bytes& b, size_t at, uint16_t v)
{
    cpu_write_2bytes(b.data() + at, v);
}

}  // namespace

Bytes
row_record(uint16_t msg_ver, const std::vector<Field>& fields, bool with_len, const Bytes& rowid)
{
    const size_t id_len = msg_ver > 8 ? 12 : 8;
    const size_t head = 2 + id_len;
    // The offset table sits between the row id and the values. For version 9 and 3 fields the head
    // is 2 + 12 = 14 bytes, so the first value starts at 20.
    Bytes r(head + 2 * fields.size(), 0);
    Bytes id = rowid;
    // Pads a short row id with zeros and cuts a long one, so the copy below fills exactly its
    // slot.
    id.resize(id_len, 0);
    std::copy(id.begin(), id.end(), r.begin() + 2);
    for (size_t j = 0; j < fields.size(); j++) {
        if (with_len) {
            // At this point the size of r is the offset at which the value of this field will
            // begin.
            put16(r, head + 2 * j, static_cast<uint16_t>(r.size()));
        }
        const Field& f = fields[j];
        size_t at = r.size();
        if (f.null) {
            r.resize(at + 2);
            put16(r, at, 0xFFFE);
            continue;
        }
        if (f.bytes.size() >= kLongFrom) {
            r.resize(at + 6);
            put16(r, at, 0xFFFF);
            cpu_write_4bytes(r.data() + at + 2, static_cast<uint32_t>(f.bytes.size()));
        } else {
            r.resize(at + 2);
            put16(r, at, static_cast<uint16_t>(f.bytes.size()));
        }
        r.insert(r.end(), f.bytes.begin(), f.bytes.end());
    }
    if (with_len) {
        put16(r, 0, static_cast<uint16_t>(r.size()));
    }
    return r;
}

std::vector<Result::Chunk>
row_chunks(uint16_t msg_ver, const std::vector<std::vector<Field>>& rows, uint32_t per,
           bool with_len)
{
    std::vector<Result::Chunk> out;
    for (size_t i = 0; i < rows.size(); i++) {
        // Starts a new chunk every per rows: 5 rows with per 2 give chunks of 2, 2 and 1.
        if (i % per == 0) {
            out.push_back(Result::Chunk{0, {}});
        }
        Bytes r = row_record(msg_ver, rows[i], with_len);
        out.back().rows++;
        out.back().bytes.insert(out.back().bytes.end(), r.begin(), r.end());
    }
    return out;
}

std::vector<Result::Chunk>
block_chunks(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t per)
{
    std::vector<Result::Chunk> out;
    for (uint32_t first = 0; first < b->n_rows; first += per) {
        uint32_t n = b->n_rows - first < per ? b->n_rows - first : per;
        // len goes in as the room available and comes back as the bytes used, which is why the
        // chunk is resized again after packing.
        uint32_t len = bdta3_get_byte_len_low_ex(b, first, n, nullptr, 1, 1) + 64;
        Result::Chunk ch;
        ch.rows = n;
        ch.bytes.resize(len);
        int32_t err = 0;
        bdta3_package_with_space_low(env, m, b, first, n, ch.bytes.data(), &len, 0, nullptr, 1,
                                     &err);
        if (err != 0) {
            // A packing error discards the chunks already built, so the caller gets no partial
            // result.
            return {};
        }
        ch.bytes.resize(len);
        out.push_back(std::move(ch));
    }
    return out;
}

}  // namespace xqpeer
