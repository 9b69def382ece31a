/* Row identifier: record, 12-byte big-endian form, 18-character text form and the
 * old 64-bit packed form of servers of message version 8 or lower. */
#include <string.h>

#include "nstr_priv.h"
#include "xq/cpu.h"

// The external forms are written field by field, so this guards only the in-memory record: a
// change of field types or packing that alters its size stops the build.
static_assert(sizeof(xqrd) == 16, "row id record size");

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Largest row number that fits the six row bytes of the binary form, used both as a mask and as
// the sign of a truncated all-ones row.
constexpr uint64_t kRow48 = 0xFFFFFFFFFFFFull;
constexpr int32_t kErrOutOfRange = -2301;

/* Value of each byte in the alphabet, 0xFF outside it. */
struct decode_table {
    uint8_t v[256];
};

// Runs at compile time. Every entry is first marked 0xFF, then the 64 alphabet characters get
// their index, so 'A' gives 0 and '/' gives 63; no real value can collide with the 0xFF mark.
constexpr decode_table
make_decode_table()
{
    decode_table t{};
    for (int i = 0; i < 256; i++) {
        t.v[i] = 0xFF;
    }
    for (int i = 0; i < 64; i++) {
        t.v[(uint8_t)kAlphabet[i]] = (uint8_t)i;
    }
    return t;
}

constexpr decode_table kDecode = make_decode_table();

// Joins three bytes into 24 bits and writes them as four 6-bit groups, highest first: 00 00 01
// becomes "AAAB". No terminator is added.
void
encode3(const uint8_t* in, char* out)
{
    uint32_t w = (uint32_t)in[0] << 16 | (uint32_t)in[1] << 8 | in[2];
    out[0] = kAlphabet[(w >> 18) & 63];
    out[1] = kAlphabet[(w >> 12) & 63];
    out[2] = kAlphabet[(w >> 6) & 63];
    out[3] = kAlphabet[w & 63];
}

// Reverse of encode3. The four characters must already have passed the alphabet check, since a
// 0xFF entry would spill into the neighbouring groups.
void
decode4(const uint8_t* in, uint8_t* out)
{
    uint32_t w = (uint32_t)kDecode.v[in[0]] << 18 | (uint32_t)kDecode.v[in[1]] << 12 |
                 (uint32_t)kDecode.v[in[2]] << 6 | kDecode.v[in[3]];
    out[0] = (uint8_t)(w >> 16);
    out[1] = (uint8_t)(w >> 8);
    out[2] = (uint8_t)w;
}

// Every width other than 48 is treated as 44.
uint32_t
row_bits(uint16_t rb)
{
    return rb == 48 ? 48 : 44;
}

// Bits left for the table number once row and node have theirs: nb 8 with rb 48 leaves 8, with rb
// 44 leaves 12. The clamp to 0 keeps the unsigned subtraction from wrapping.
uint32_t
table_bits(uint16_t nb, uint16_t rb)
{
    uint32_t total = (rb == 48 ? 16u : 20u);
    return nb >= total ? 0 : total - nb;
}

uint64_t
low_bits(uint64_t v, uint32_t bits)
{
    // Shifting a 64-bit value by 64 is undefined, so full width is returned as it is.
    return bits >= 64 ? v : v & ((1ull << bits) - 1);
}

}  // namespace

xqrd
xqrd_undef_create(void)
{
    xqrd r{};
    r.node = 0xFFFF;
    r.table_id = 0xFFFFFFFFu;
    r.row = ~0ull;
    return r;
}

xqrd
xqrd_zero_create(void)
{
    xqrd r{};
    return r;
}

// Bytes 0-1 hold the node, 2-5 the table, 6-11 the row, which leaves room for 48 bits of the row.
void
xqrd_to_bin(const xqrd* rowid, uint8_t* bin)
{
    cpu_write_2bytes_bEndian(bin, rowid->node);
    cpu_write_4bytes_bEndian(bin + 2, rowid->table_id);
    cpu_write_rowid_bEndian(bin + 6, rowid->row);
}

void
xqrd_from_bin(const uint8_t* bin, xqrd* rowid)
{
    rowid->node = cpu_read_2bytes_bEndian(bin);
    rowid->table_id = cpu_read_4bytes_bEndian(bin + 2);
    rowid->row = cpu_read_rowid_bEndian(bin + 6);
    // Six bytes cannot hold the 64 one bits of an undefined row. With node and table also all ones
    // the row is widened again, so the result matches xqrd_undef_create in xqrd_cmp too.
    if (rowid->node == 0xFFFF && rowid->table_id == 0xFFFFFFFFu && rowid->row == kRow48) {
        rowid->row = ~0ull;
    }
}

// The node is padded with a zero byte to fill four characters, the table takes two plus four and
// the row eight: 18 in all, without a terminator.
int32_t
xqrd_base64_from_xqrd_bin(const uint8_t* bin, uint32_t n, char* text, uint32_t size)
{
    (void)n;
    (void)size;
    const uint8_t head[3] = {0, bin[0], bin[1]};
    encode3(head, text);
    // The top table byte is split into 2 and 6 bits, so 0xFF becomes "D/".
    text[4] = kAlphabet[bin[2] >> 6];
    text[5] = kAlphabet[bin[2] & 63];
    encode3(bin + 3, text + 6);
    encode3(bin + 6, text + 10);
    encode3(bin + 9, text + 14);
    return XQRD_TEXT_LEN;
}

int32_t
xqrd_base64_to_xqrd_bin(const char* text, uint32_t n, uint8_t* bin, uint32_t size)
{
    (void)n;
    (void)size;
    const uint8_t* t = (const uint8_t*)text;
    // All characters are checked before anything is written to bin. A NUL is outside the alphabet,
    // so a string that ends early is refused at its terminator.
    for (int i = 0; i < XQRD_TEXT_LEN; i++) {
        if (kDecode.v[t[i]] == 0xFF) {
            return -1;
        }
    }
    /* The text form of a 12-byte value leaves these bits zero; anything else is no
     * row id and would not encode back to itself. */
    if (t[0] != 'A' || kDecode.v[t[1]] >= 16 || kDecode.v[t[4]] >= 4) {
        return -1;
    }
    // head[0] is the padding byte, already known to be zero, and is dropped.
    uint8_t head[3];
    decode4(t, head);
    bin[0] = head[1];
    bin[1] = head[2];
    bin[2] = (uint8_t)(kDecode.v[t[4]] << 6 | kDecode.v[t[5]]);
    decode4(t + 6, bin + 3);
    decode4(t + 10, bin + 6);
    decode4(t + 14, bin + 9);
    return XQRD_BIN_LEN;
}

int32_t
xqrd_base64_from_xqrd(const xqrd* rowid, char* text, uint32_t size)
{
    uint8_t bin[XQRD_BIN_LEN];
    xqrd_to_bin(rowid, bin);
    return xqrd_base64_from_xqrd_bin(bin, XQRD_BIN_LEN, text, size);
}

// Unlike the other encoders this one ends the text with a NUL, so the buffer needs XQRD_TEXT_LEN +
// 1 bytes.
int32_t
xqrd_base64_encode(char* text, uint32_t size, uint16_t node, uint32_t table_id, uint64_t row)
{
    xqrd r{};
    r.node = node;
    r.table_id = table_id;
    r.row = row;
    xqrd_base64_from_xqrd(&r, text, size);
    text[XQRD_TEXT_LEN] = '\0';
    return 0;
}

int32_t
xqrd_base64_to_xqrd(const char* text, uint32_t n, xqrd* rowid)
{
    uint8_t bin[XQRD_BIN_LEN];
    if (xqrd_base64_to_xqrd_bin(text, n, bin, XQRD_BIN_LEN) < 0) {
        return -1;
    }
    xqrd_from_bin(bin, rowid);
    return XQRD_BIN_LEN;
}

// Checks length and alphabet only and answers 2 or 0; the rule about zero bits is applied by
// xqrd_base64_to_xqrd_bin.
int32_t
xqrd_base64_is_valid(const char* text, uint32_t n, uint32_t blanks)
{
    if (blanks != 0 || n != XQRD_TEXT_LEN || text == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        if (kDecode.v[(uint8_t)text[i]] == 0xFF) {
            return 0;
        }
    }
    return 2;
}

int32_t
xqrd_cmp(const xqrd* a, const xqrd* b)
{
    if (a->node != b->node) {
        return a->node < b->node ? -1 : 1;
    }
    if (a->table_id != b->table_id) {
        return a->table_id < b->table_id ? -1 : 1;
    }
    if (a->row != b->row) {
        return a->row < b->row ? -1 : 1;
    }
    return 0;
}

// Compares the row by the 48 bits that the binary form carries, so ~0 equals kRow48 here, while
// xqrd_cmp orders by all 64 bits.
int32_t
xqrd_is_equal(const xqrd* a, const xqrd* b)
{
    return a->node == b->node && a->table_id == b->table_id &&
           (a->row & kRow48) == (b->row & kRow48);
}

int32_t
xqrd_dop_check_valid(const void* value)
{
    (void)value;
    return 1;
}

int32_t
xqrd_from_old_rowid(uint16_t nb, uint16_t rb, uint32_t max_table, uint32_t max_node, uint64_t old,
                    xqrd* rowid)
{
    // The old value holds the node in its top nb bits, then the table, then the row. With nb 8 and
    // rb 48, 0x0102000000000003 gives node 1, table 2, row 3.
    uint32_t rbits = row_bits(rb);
    uint32_t tbits = table_bits(nb, rb);
    uint64_t row = low_bits(old, rbits);
    uint64_t table = low_bits(old >> rbits, tbits);
    uint64_t node = nb == 0 || nb >= 64 ? 0 : old >> (64 - nb);
    // Parts beyond the limits give the zero row id, and the call still returns 0.
    if (table > max_table || node > max_node) {
        *rowid = xqrd_zero_create();
        return 0;
    }
    rowid->node = (uint16_t)node;
    rowid->table_id = (uint32_t)table;
    rowid->row = row;
    return 0;
}

int32_t
xqrd_bin_from_old_rowid(uint16_t nb, uint16_t rb, uint32_t max_table, uint32_t max_node,
                        uint64_t old, uint8_t* bin)
{
    xqrd r{};
    xqrd_from_old_rowid(nb, rb, max_table, max_node, old, &r);
    xqrd_to_bin(&r, bin);
    return 0;
}

int32_t
xqrd_to_old_rowid(uint16_t nb, uint16_t rb, uint32_t max_table, uint32_t max_node,
                  const xqrd* rowid, uint64_t* old)
{
    // Checked before packing, so an oversized table or node cannot run into its neighbour's bits;
    // *old is left untouched on this error.
    if (rowid->table_id > max_table || rowid->node > max_node) {
        return kErrOutOfRange;
    }
    uint64_t v = rowid->row | ((uint64_t)rowid->table_id << row_bits(rb));
    // With nb 0 the shift would be by 64, which is undefined, so the node is left out.
    if (nb != 0 && nb < 64) {
        v |= (uint64_t)rowid->node << (64 - nb);
    }
    *old = v;
    return 0;
}

int32_t
xqrd_bin_to_old_rowid(uint16_t nb, uint16_t rb, uint32_t max_table, uint32_t max_node,
                      const uint8_t* bin, uint64_t* old)
{
    xqrd r{};
    xqrd_from_bin(bin, &r);
    return xqrd_to_old_rowid(nb, rb, max_table, max_node, &r, old);
}
