/* Stored records: the length word, control bits, length prefixes and the trailer
 * fields, each at its explicit offset. */
#include <string.h>

#include "xq/cpu.h"
#include "xq/rec.h"

namespace {

// Reads and writes the parts of a stored record in place: a big-endian length word, two control
// bits per field, fields behind a one- or two-byte length prefix, and a trailer of fixed-size
// fields. Trailer readers find their field by counting back from the end given by the length word,
// so that word must be set before they are used. Trailer writers instead take a destination the
// caller has worked out. The functions that size a prefix and those that write it must agree on
// the same two short limits, or computed offsets drift from the written bytes.
constexpr uint16_t kVarShort = 127;
// This prefix also keeps two control bits in its first byte, which leaves 5 bits for a short
// length.
constexpr uint16_t kAppShort = 31;

/* 6 bytes: a little-endian 32-bit word then a little-endian 16-bit word. */
uint64_t
read6(const uint8_t* p)
{
    // The upper word is widened before the shift, since shifting a 32-bit int by 32 is undefined.
    return (uint64_t)cpu_read_4bytes(p) | ((uint64_t)cpu_read_2bytes(p + 4) << 32);
}

/* The trailer field that starts back bytes before the record's end; null when the
 * length word cannot hold its own two bytes and the trailer, so a trailer read
 * never lands on the header or before the record. */
const uint8_t*
from_end(const uint8_t* rec, uint32_t back)
{
    // Bit 15 of the word is not part of the length: bytes 0x81 0x20 give 0x120, which is 288.
    uint32_t len = (((uint32_t)rec[0] << 8) & 0x7FFFu) | rec[1];
    // With back 19, a length of 20 gives null and 21 gives rec + 2, the first byte after the
    // length word.
    return len < back + 2 ? nullptr : rec + (len - back);
}

uint64_t
read6_from_end(const uint8_t* rec, uint32_t back)
{
    const uint8_t* p = from_end(rec, back);
    // A record too short also gives 0, so the result alone does not tell it from a stored 0.
    return p != nullptr ? read6(p) : 0;
}

uint16_t
offset_from_end(const uint8_t* rec, uint32_t back)
{
    const uint8_t* p = from_end(rec, back);
    // 0 cannot be a real offset, because from_end returns nothing below rec + 2.
    return p != nullptr ? (uint16_t)(p - rec) : 0;
}

}  // namespace

extern "C" {

/* ---- header ---- */

void
nrec_set_len(uint8_t* rec, uint16_t len)
{
    // Bit 15 is written as 0 whatever it held, so the length range is 0 to 32767.
    rec[0] = (uint8_t)((len >> 8) & 0x7F);
    rec[1] = (uint8_t)len;
}

uint16_t
nrec_get_len_low(const uint8_t* rec)
{
    return (uint16_t)((((uint32_t)rec[0] << 8) & 0x7FFFu) | rec[1]);
}

void
nrec_write_2byte_len(uint8_t* buf, uint16_t len)
{
    cpu_write_2bytes_bEndian(buf, len);
}

uint16_t
nrec_read_2byte_len(const uint8_t* buf)
{
    return cpu_read_2bytes_bEndian(buf);
}

uint16_t
nrec_get_ctl_bit_size(uint16_t count)
{
    // Four fields share a byte, rounded up: 5 fields take 2 bytes and 0 fields take none.
    return (uint16_t)(count / 4 + (count % 4 != 0 ? 1 : 0));
}

uint16_t
nrec_get_data_offset(uint16_t count)
{
    return (uint16_t)(nrec_get_ctl_bit_size(count) + 2);
}

uint16_t
bdta3_get_header_size_for_nrec_cluster(uint16_t count)
{
    return nrec_get_data_offset(count);
}

uint8_t*
nrec_set_nth_ctl_bit_value_low(uint8_t* rec, uint16_t i, uint8_t value, uint8_t* old_out)
{
    // Field 5 lies in the byte at rec + 3, shifted by 2 bits.
    uint8_t* p = rec + 2 + i / 4;
    unsigned shift = (unsigned)(i % 4) * 2;
    uint8_t old = *p;
    // This is the whole old byte with the bits of up to four fields, and it is handed out even
    // when nothing changes.
    if (old_out != nullptr) {
        *old_out = old;
    }
    uint8_t now = (uint8_t)((old & ~(3u << shift)) | ((value & 3u) << shift));
    // Null means the value was already there and nothing was written; it is not an error.
    // Otherwise the result is the address of the changed byte.
    if (now == old) {
        return nullptr;
    }
    *p = now;
    return p;
}

uint8_t*
nrec_set_nth_ctl_bit_value(uint8_t* rec, uint16_t i, uint8_t value)
{
    return nrec_set_nth_ctl_bit_value_low(rec, i, value, nullptr);
}

uint8_t
nrec_get_nth_ctl_bit_value(const uint8_t* rec, uint16_t i)
{
    return (uint8_t)((rec[2 + i / 4] >> ((i % 4) * 2)) & 3u);
}

/* ---- prefixes ---- */

uint16_t
nrec_set_var_alen(uint8_t* buf, uint16_t len)
{
    // The top bit marks the one-byte form: 100 becomes 0xE4, and 200 becomes 0x00 0xC8. The
    // two-byte form needs that bit clear, so len must stay below 32768.
    if (len <= kVarShort) {
        buf[0] = (uint8_t)(0x80u | len);
        return 1;
    }
    cpu_write_2bytes_bEndian(buf, len);
    return 2;
}

uint16_t
nrec_get_var_alen(const uint8_t* buf, uint16_t* size)
{
    if (buf[0] & 0x80u) {
        *size = 1;
        return (uint16_t)(buf[0] & 0x7Fu);
    }
    *size = 2;
    return cpu_read_2bytes_bEndian(buf);
}

uint16_t
nrec_calc_fld_ctl_len(uint16_t len)
{
    return len > kVarShort ? 2 : 1;
}

void
nrec_write_app_fld_2byte_len(uint8_t* buf, uint16_t len, uint8_t ctl)
{
    // Bit 7 stays 0, which readers take as the two-byte form, and 13 bits are left for the length,
    // at most 8191. Length 300 with ctl 1 gives 0x21 0x2C.
    buf[0] = (uint8_t)(((len >> 8) & 0x1Fu) | ((ctl & 3u) << 5));
    buf[1] = (uint8_t)len;
}

uint16_t
nrec_set_app_fld_alen(uint8_t* buf, uint16_t len, uint8_t ctl)
{
    if (len <= kAppShort) {
        buf[0] = (uint8_t)(0x80u | ((ctl & 3u) << 5) | len);
        return 1;
    }
    nrec_write_app_fld_2byte_len(buf, len, ctl);
    return 2;
}

uint16_t
nrec_calc_app_fld_ctl_len(uint16_t len)
{
    return len > kAppShort ? 2 : 1;
}

uint16_t
nrec_get_app_fld_alen(const uint8_t* buf, uint8_t* ctl, uint16_t* size)
{
    *ctl = (uint8_t)((buf[0] >> 5) & 3u);
    // Both forms keep the control bits in the same place, so *ctl is already right whichever form
    // this bit selects.
    if (buf[0] & 0x80u) {
        *size = 1;
        return (uint16_t)(buf[0] & 0x1Fu);
    }
    *size = 2;
    return (uint16_t)(((uint32_t)(buf[0] & 0x1Fu) << 8) | buf[1]);
}

int32_t
nrec_get_var_alen_chk(const uint8_t* buf, uint32_t n, uint16_t* len, uint16_t* size)
{
    // The first byte is looked at only when there is one, and a second is demanded only when the
    // top bit says the prefix has it.
    if (n < 1 || (!(buf[0] & 0x80u) && n < 2)) {
        return -1;
    }
    uint16_t l = nrec_get_var_alen(buf, size);
    // On this failure *size has been written but *len has not, so callers must go by the return
    // value.
    if ((uint32_t)*size + l > n) {
        return -1;
    }
    *len = l;
    return 0;
}

int32_t
nrec_get_app_fld_alen_chk(const uint8_t* buf, uint32_t n, uint16_t* len, uint8_t* ctl,
                          uint16_t* size)
{
    if (n < 1 || (!(buf[0] & 0x80u) && n < 2)) {
        return -1;
    }
    uint16_t l = nrec_get_app_fld_alen(buf, ctl, size);
    /* A NULL field has no value bytes, whatever its length bits say. */
    if (*ctl != NREC_CTL_NULL && (uint32_t)*size + l > n) {
        return -1;
    }
    *len = l;
    return 0;
}

/* ---- trailer writers ---- */

void
nrec_set_oid_val(uint8_t* dst, const uint8_t* oid)
{
    memcpy(dst, oid, NREC_OID_LEN);
}

void
nrec_set_rowid_ex(uint8_t* dst, uint64_t row)
{
    cpu_write_rowid(dst, row);
}

void
nrec_set_trx_id_ex(uint8_t* dst, uint64_t trx)
{
    cpu_write_trxid(dst, trx);
}

/* The row number is the last 6 bytes of the 12-byte row id record, big-endian. */
void
nrec_set_xqrd_ex(uint8_t* dst, const uint8_t* rowid_rec)
{
    cpu_write_rowid(dst, cpu_read_rowid_bEndian(rowid_rec + 6));
}

void
nrec_set_roll_addr_ex(uint8_t* dst, const nrec_roll_addr* roll)
{
    // The address takes 7 bytes: only the low 8 bits of file are kept, and 31 bits of page, with
    // the top bit of the page word written as 0.
    dst[0] = (uint8_t)roll->file;
    cpu_write_4bytes(dst + 1, roll->page & 0x7FFFFFFFu);
    cpu_write_2bytes(dst + 5, roll->offset);
}

void
nrec_set_sec_roll_addr_ex(uint8_t* dst, const nrec_roll_addr* roll)
{
    nrec_set_roll_addr_ex(dst, roll);
}

void
nrec_set_sec_clu_rec_addr_ex(uint8_t* dst, uint64_t addr)
{
    cpu_write_lint64(dst, addr);
}

void
nrec_reset_external_mark(uint8_t* rec)
{
    uint16_t len = nrec_get_len_low(rec);
    if (len < NREC_SEC_TAIL_LEN) {
        return;
    }
    // 12 bytes before the end is the page word of the roll address, which itself starts 13 before
    // the end. Its top bit is the mark, which nrec_get_roll_addr masks out of the page.
    uint8_t* p = rec + len - 12;
    cpu_write_4bytes(p, cpu_read_4bytes(p) & 0x7FFFFFFFu);
}

nrec_roll_addr
nrec_roll_addr_null(void)
{
    nrec_roll_addr r;
    // A stored address yields a file of at most 255, so this value cannot be mistaken for one that
    // was read.
    r.file = 0xFFFF;
    r.page = 0xFFFFFFFFu;
    r.offset = 0xFFFF;
    return r;
}

/* ---- trailer readers ---- */

uint64_t
nrec_get_trx_id(const uint8_t* rec)
{
    return read6_from_end(rec, NREC_TRXID_LEN);
}

nrec_roll_addr
nrec_get_roll_addr(const uint8_t* rec)
{
    // 13 is the 7 bytes of the address plus the 6 of the transaction id that follows it.
    const uint8_t* p = from_end(rec, 13);
    if (p == nullptr) {
        return nrec_roll_addr_null();
    }
    nrec_roll_addr r;
    r.file = p[0];
    r.page = cpu_read_4bytes(p + 1) & 0x7FFFFFFFu;
    r.offset = cpu_read_2bytes(p + 5);
    return r;
}

uint16_t
nrec_get_clu_rowid_offset(const uint8_t* rec)
{
    return offset_from_end(rec, NREC_CLU_TAIL_LEN);
}

uint64_t
nrec_get_clu_rowid(const uint8_t* rec)
{
    return read6_from_end(rec, NREC_CLU_TAIL_LEN);
}

uint64_t
nrec_get_orascn(const uint8_t* rec, int32_t rowid_absent)
{
    // Without the 6-byte row id the field lies that much nearer to the end.
    return read6_from_end(rec, rowid_absent ? 19u : 25u);
}

uint16_t
nrec_get_sec_rowid_offset(const uint8_t* rec)
{
    return offset_from_end(rec, NREC_SEC_TAIL_LEN);
}

uint64_t
nrec_get_sec_rowid(const uint8_t* rec)
{
    return read6_from_end(rec, NREC_SEC_TAIL_LEN);
}

uint64_t
nrec_get_sec_clu_rec_addr_ex(const uint8_t* rec, int32_t has_roll)
{
    uint32_t len = nrec_get_len_low(rec);
    uint32_t back = has_roll ? 19u : 12u;
    // The length is tested first because len - back is unsigned and would wrap for a short record.
    if (len < back || len - back <= 7) {
        return UINT64_MAX;
    }
    return cpu_read_lint64(rec + (len - back) - 8);
}

uint16_t
nrec_get_innr_rowid_offset(const uint8_t* rec)
{
    return offset_from_end(rec, NREC_INNR_TAIL_LEN);
}

uint64_t
nrec_get_innr_rowid(const uint8_t* rec)
{
    return read6_from_end(rec, NREC_INNR_TAIL_LEN);
}

int32_t
nrec_check_len(const uint8_t* rec, uint32_t n, uint16_t n_pos, uint32_t tail)
{
    if (rec == nullptr || n < 2) {
        return -1;
    }
    uint32_t len = nrec_get_len_low(rec);
    // The least length is header plus trailer: 5 fields and a tail of 19 need 4 + 19 = 23 bytes,
    // so 22 is refused.
    if (len > n || len < (uint32_t)nrec_get_data_offset(n_pos) + tail) {
        return -1;
    }
    return 0;
}

uint32_t
ntype_get_internal_len(const ntype* t)
{
    return ntype_get_internal_len_low(t->type, t->len);
}

}  // extern "C"
