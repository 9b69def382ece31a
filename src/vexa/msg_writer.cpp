// Server-side writers of the shared answer parts: the error part, column and
// parameter description records, and the return type of a statement type. They
// write exactly what the client's answer parsers read.
#include <stdio.h>
#include <string.h>

#include "xq/cpu.h"
#include "xq/ntype.h"
#include "vexa_msg_int.h"

namespace {

// Packs answer parts into a caller's buffer as fixed numeric fields and length-prefixed texts, and
// reads the error text back out of an answer. Column and parameter records share one path:
// desc_type settles the type and name to report, the fill functions build the flags, and
// msg_set_desinfo lays down the record. The writers take no buffer size, so the caller must
// provide room for the whole part beforehand.
uint32_t
text_len(const char* s)
{
    return s == nullptr ? 0 : static_cast<uint32_t>(strlen(s));
}

// u32 length and the bytes; the position after them.
uint8_t*
put_text4(uint8_t* p, const char* s, uint32_t n)
{
    cpu_write_4bytes(p, n);
    if (n > 0) {
        memcpy(p + 4, s, n);
    }
    return p + 4 + n;
}

uint8_t*
put_text2(uint8_t* p, const char* s)
{
    uint32_t n = text_len(s);
    cpu_write_2bytes(p, n);
    if (n > 0) {
        memcpy(p + 2, s, n);
    }
    return p + 2 + n;
}

constexpr uint32_t kRaftTextMax = 1799;

}  // namespace

extern "C" {

// Lays four texts behind the header and returns the message length, header included; the 16 is
// their four length fields. The texts ab, null, c and err give NMSG_HEAD_LEN + 22. The header,
// with the body length that nmsg_resp_get_err_msg relies on, is left to the caller.
uint32_t
msg_set_errmsg(uint8_t* msg, int32_t ignored, const char* text1, const char* text2,
               const char* text3, const char* err)
{
    (void)ignored;
    uint8_t* p = msg + NMSG_HEAD_LEN;
    uint32_t n1 = text_len(text1), n2 = text_len(text2), n3 = text_len(text3);
    uint32_t n4 = text_len(err);
    p = put_text4(p, text1, n1);
    p = put_text4(p, text2, n2);
    p = put_text4(p, text3, n3);
    put_text4(p, err, n4);
    return NMSG_HEAD_LEN + n1 + n2 + n3 + n4 + 16;
}

uint32_t
msg_set_errmsg_with_raft_info(uint8_t* msg, int32_t ignored, const char* text1, const char* text2,
                              const char* text3, const char* err, uint16_t raft, uint16_t inst)
{
    uint32_t n4 = text_len(err);
    // An empty or overlong err takes the plain form, so a prefix is never sent without a text
    // after it.
    if (n4 == 0 || n4 > kRaftTextMax) {
        return msg_set_errmsg(msg, ignored, text1, text2, text3, err);
    }
    // The longest result, [raft:65535, inst:65535], has 24 characters, so the buffer holds it with
    // its terminator and np is its full length.
    char prefix[32];
    int np = snprintf(prefix, sizeof(prefix), "[raft:%u, inst:%u]", static_cast<unsigned>(raft),
                      static_cast<unsigned>(inst));
    uint8_t* p = msg + NMSG_HEAD_LEN;
    uint32_t n1 = text_len(text1), n2 = text_len(text2), n3 = text_len(text3);
    p = put_text4(p, text1, n1);
    p = put_text4(p, text2, n2);
    p = put_text4(p, text3, n3);
    uint32_t total = static_cast<uint32_t>(np) + n4;
    cpu_write_4bytes(p, total);
    memcpy(p + 4, prefix, static_cast<size_t>(np));
    memcpy(p + 4 + np, err, n4);
    return NMSG_HEAD_LEN + n1 + n2 + n3 + total + 16;
}

// Copies the fourth text, which the writers fill from err, to dst, which needs NMSG_ERR_TEXT_MAX +
// 1 bytes. If the lengths of the earlier texts run past the body, dst stays an empty string.
void
nmsg_resp_get_err_msg(const uint8_t* msg, char* dst)
{
    dst[0] = '\0';
    // 64-bit positions keep a text length near the 32-bit maximum from wrapping the sums that are
    // compared with end.
    uint64_t end = NMSG_HEAD_LEN + static_cast<uint64_t>(cpu_read_4bytes(msg + NMSG_OFF_LEN));
    uint64_t pos = NMSG_HEAD_LEN;
    for (int i = 0; i < 3; i++) {
        if (pos + 4 > end) {
            return;
        }
        pos += 4 + static_cast<uint64_t>(cpu_read_4bytes(msg + pos));
    }
    if (pos + 4 > end) {
        return;
    }
    uint64_t n = cpu_read_4bytes(msg + pos);
    pos += 4;
    if (n > end - pos) {
        n = end - pos;
    }
    if (n > NMSG_ERR_TEXT_MAX) {
        n = NMSG_ERR_TEXT_MAX;
    }
    memcpy(dst, msg + pos, n);
    dst[n] = '\0';
}

void
msg_set_db_tab_col_id(uint8_t* out, uint32_t tab_id, uint16_t col_id, uint16_t* out_len)
{
    cpu_write_4bytes(out, tab_id);
    cpu_write_2bytes(out + 4, col_id);
    *out_len = 6;
}

void
msg_set_desinfo_ntype(uint8_t* out, const struct ntype* type)
{
    uint32_t code = static_cast<uint16_t>(type->type);
    if (code == NTYPE_CLASS && type->complex != nullptr &&
        static_cast<const ntype_cls_desc*>(type->complex)->cls_id == 2) {
        code = 120;
    } else if (code == 24 || code == 25) {
        code = 9;
    }
    // Types 12 and 19 report the largest signed 32-bit length whatever type->len holds. This test
    // and the next use type->type, not the code replaced above.
    uint32_t len = (type->type == 19 || type->type == 12) ? 0x7FFFFFFFu : type->len;
    uint32_t scale = type->prec;
    if ((type->type == 0 || type->type == 1 || type->type == 2) &&
        (type->prec == 7 || type->prec == 8)) {
        // The character length travels in the high half: char_len 10 with prec 8 gives 0x000A0008.
        scale = (static_cast<uint32_t>(type->char_len) << 16) | type->prec;
    }
    cpu_write_4bytes(out, code);
    cpu_write_4bytes(out + 4, len);
    cpu_write_4bytes(out + 8, scale);
}

// A fixed head of 32 bytes is followed by name, type name, table and schema without terminators,
// so a reader needs the four lengths at offsets 24 to 30 to split them. Name id, type INT and no
// table make 32 + 2 + 3 = 37 bytes. The base name and the encryption part follow only when asked
// for.
void
msg_set_desinfo(uint8_t* out, const struct ntype* type, const char* type_name, uint32_t nullable,
                uint16_t flags, const char* name, const char* base_name, const char* table,
                const char* schema, uint32_t unnamed, uint16_t direction, uint16_t* out_len,
                uint32_t key_id, const char* key_name, uint8_t key_flag)
{
    msg_set_desinfo_ntype(out, type);
    cpu_write_4bytes(out + 12, nullable);
    cpu_write_2bytes(out + 16, flags);
    cpu_write_4bytes(out + 18, unnamed);
    cpu_write_2bytes(out + 22, direction);
    uint32_t n_name = text_len(name), n_type = text_len(type_name);
    uint32_t n_tab = table != nullptr ? text_len(table) : 0;
    uint32_t n_sch = table != nullptr ? text_len(schema) : 0;
    cpu_write_2bytes(out + 24, n_name);
    cpu_write_2bytes(out + 26, n_type);
    cpu_write_2bytes(out + 28, n_tab);
    cpu_write_2bytes(out + 30, n_sch);
    uint8_t* p = out + 32;
    if (n_name > 0) {
        memcpy(p, name, n_name);
    }
    p += n_name;
    if (n_type > 0) {
        memcpy(p, type_name, n_type);
    }
    p += n_type;
    if (n_tab > 0) {
        memcpy(p, table, n_tab);
    }
    p += n_tab;
    if (n_sch > 0) {
        memcpy(p, schema, n_sch);
    }
    p += n_sch;
    // Null leaves the field out altogether, while an empty string writes a two-byte zero length.
    // msg_fill_col_desc_by_pln sets no flag for it, so the reader must know which to expect.
    if (base_name != nullptr) {
        p = put_text2(p, base_name);
    }
    if ((flags & MSG_DESC_ENC) != 0) {
        cpu_write_4bytes(p, key_id);
        p = put_text2(p + 4, key_name);
        if ((flags & MSG_DESC_KEY_FLAG) != 0) {
            *p++ = key_flag;
        }
    }
    *out_len = static_cast<uint16_t>(p - out);
}

// Edits type in place and returns the name to report in place of the old one, or null to keep the
// old one. Null does not mean an unchanged type: prec may have been altered.
const char*
msg_chg_ntype_if_necessary(struct ntype* type, int32_t who, int32_t dec_mode, int32_t keep_tz_bit,
                           int32_t rowid_as_bigint)
{
    switch (type->type) {
    case 9:
        // Mode 1 marks a type 9 that has zero len and prec with prec 129; mode 0 turns that mark
        // back into zeros.
        if (dec_mode == 1 && type->len == 0 && type->prec == 0) {
            type->prec = 129;
        } else if (dec_mode == 0 && type->prec == 129) {
            type->len = 0;
            type->prec = 0;
            return "NUMBER";
        }
        return nullptr;
    case 16:
    case 26:
        if ((type->prec & 0x2000) != 0 && keep_tz_bit == 0) {
            type->prec = static_cast<uint16_t>(type->prec & ~0x2000);
        }
        return nullptr;
    case 28:
        if (rowid_as_bigint == 1) {
            type->type = 8;
            type->len = 8;
            type->prec = 0;
            return "BIGINT";
        }
        return nullptr;
    case 12:
        if (type->prec == 0x4000 || type->prec == 0x2000 || type->prec == 21) {
            type->type = 19;
            type->len = 0;
            type->prec = 0;
            return "TEXT";
        }
        return nullptr;
    default:
        break;
    }
    bool to_varchar = type->type == 29;
    // The fill functions pass C for columns and P for parameters, so these two forms are widened
    // for columns only, while type 29 is changed for both.
    if (who == 'C' && ((type->type == 1 && type->len == 0 && type->prec == 0) ||
                       (type->type == 2 && type->len == 0 && type->prec == 8))) {
        to_varchar = true;
    }
    if (to_varchar) {
        type->type = 2;
        type->len = 0x7FFF;
        type->prec = 0;
        return "VARCAHR";
    }
    return nullptr;
}

}  // extern "C"

namespace {

// The descriptor and name that a record is described with: the plain type of an
// encrypted column when field encryption is on, then the client's type changes.
const char*
desc_type(const ntype* src, const char* src_name, const msg_fe_info* fe, int32_t fe_on, int32_t who,
          int32_t dec_mode, int32_t keep_tz_bit, int32_t rowid_as_bigint, ntype* out)
{
    const char* name = src_name;
    *out = *src;
    if (fe_on != 0 && fe->on != 0 && fe->plain_type != nullptr) {
        *out = *fe->plain_type;
        name = fe->type_name;
    }
    // Runs after the swap so that the changes apply to the type the client will see. It works on
    // the copy in out, leaving src and plain_type unmodified.
    const char* repl = msg_chg_ntype_if_necessary(out, who, dec_mode, keep_tz_bit, rowid_as_bigint);
    return repl != nullptr ? repl : name;
}

}  // namespace

extern "C" {

void
msg_fill_col_desc_by_pln(uint8_t* msg, uint32_t* offset, const msg_pln_col* col,
                         int32_t with_base_name, int32_t dec_mode, int32_t keep_tz_bit,
                         int32_t rowid_as_bigint, int32_t fe_on)
{
    ntype t;
    const char* tname = desc_type(col->type, col->type_name, &col->fe, fe_on, 'C', dec_mode,
                                  keep_tz_bit, rowid_as_bigint, &t);
    uint16_t flags = 0;
    flags |= col->auto_unique != 0 ? MSG_DESC_AUTO_UNIQUE : 0;
    // Inverted, unlike its neighbours: the flag is set when attr_zero is 0.
    flags |= col->attr_zero == 0 ? MSG_DESC_ATTR4 : 0;
    flags |= col->attr400 != 0 ? MSG_DESC_ATTR400 : 0;
    flags |= col->attr800 != 0 ? MSG_DESC_ATTR800 : 0;
    flags |= col->is_lob != 0 ? MSG_DESC_LOB : 0;
    bool enc = fe_on != 0 && col->fe.on != 0;
    if (enc) {
        flags |= MSG_DESC_ENC;
        flags |= col->fe.key_flag == 1 ? MSG_DESC_KEY_FLAG : 0;
    }
    uint8_t* out = msg + *offset;
    // The client reads a LOB column's ids before its encryption info, so a column
    // that is both gets them in that order: the record is written without the
    // encryption part, the ids follow, then the encryption part.
    uint16_t len = 0;
    // An empty string instead of null keeps the base name field in the record for a column that
    // has none.
    const char* base =
        with_base_name != 0 ? (col->base_name != nullptr ? col->base_name : "") : nullptr;
    uint16_t rec_flags = flags;
    if ((flags & MSG_DESC_LOB) != 0) {
        rec_flags = static_cast<uint16_t>(flags & ~(MSG_DESC_ENC | MSG_DESC_KEY_FLAG));
    }
    msg_set_desinfo(out, &t, tname, col->nullable, rec_flags, col->label, base, col->table,
                    col->schema, 0, 1, &len, col->fe.key_id, col->fe.key_name, col->fe.key_flag);
    // msg_set_desinfo stored the reduced flags at offset 16; the full set replaces them so that
    // the client can tell an encryption part follows the ids.
    cpu_write_2bytes(out + 16, flags);
    uint32_t at = len;
    // After a record of 40 bytes, the ids take bytes 40 to 45, the key id 46 to 49, a key name k1
    // with its length 50 to 53 and the key flag 54, so at ends as 55.
    if ((flags & MSG_DESC_LOB) != 0) {
        uint16_t ids = 0;
        msg_set_db_tab_col_id(out + at, col->tab_id, col->col_id, &ids);
        at += ids;
        if (enc) {
            cpu_write_4bytes(out + at, col->fe.key_id);
            at = static_cast<uint32_t>(put_text2(out + at + 4, col->fe.key_name) - out);
            if ((flags & MSG_DESC_KEY_FLAG) != 0) {
                out[at++] = col->fe.key_flag;
            }
        }
    }
    *offset += at;
}

// Returns the offset after the record, whereas msg_fill_col_desc_by_pln advances it through a
// pointer. No ids have to go in between, so msg_set_desinfo writes the encryption part itself.
uint32_t
msg_fill_para_desc(uint8_t* msg, uint32_t offset, const msg_para* para, int32_t dec_mode,
                   int32_t keep_tz_bit, int32_t rowid_as_bigint, int32_t fe_on)
{
    ntype t;
    const char* tname = desc_type(para->type, para->type_name, &para->fe, fe_on, 'P', dec_mode,
                                  keep_tz_bit, rowid_as_bigint, &t);
    uint16_t flags = 0;
    flags |= para->attr8 != 0 ? MSG_DESC_PARA8 : 0;
    flags |= para->attr100 != 0 ? MSG_DESC_PARA100 : 0;
    flags |= para->attr_fe != 0 ? MSG_DESC_PARA_FE : 0;
    if (fe_on != 0 && para->fe.on != 0) {
        flags |= MSG_DESC_ENC;
        flags |= para->fe.key_flag == 1 ? MSG_DESC_KEY_FLAG : 0;
    }
    uint16_t len = 0;
    msg_set_desinfo(msg + offset, &t, tname, para->nullable, flags,
                    para->name != nullptr ? para->name : "", nullptr, nullptr, nullptr, 0,
                    para->direction, &len, para->fe.key_id, para->fe.key_name, para->fe.key_flag);
    return offset + len;
}

uint16_t
msg_cmd_from_stmt_type(int32_t stmt_type)
{
    // Return types by statement type; 0 marks a type that has none.
    static const uint16_t kRet[127] = {
        129, 133, 157, 158, 147, 148, 135, 160, 159, 128,  // 0-9
        149, 143, 137, 136, 138, 0,   150, 151, 139, 140,  // 10-19
        141, 143, 131, 152, 144, 145, 162, 0,   142, 146,  // 20-29
        188, 197, 198, 199, 201, 200, 154, 155, 190, 0,  // 30-39
        139, 192, 0,   194, 195, 196, 0,   204, 205, 206,  // 40-49
        207, 208, 129, 133, 139, 146, 209, 210, 211, 212,  // 50-59
        213, 214, 215, 216, 217, 218, 219, 220, 221, 222,  // 60-69
        223, 224, 225, 163, 187, 226, 227, 233, 234, 235,  // 70-79
        236, 237, 238, 239, 153, 164, 165, 240, 241, 242,  // 80-89
        162, 244, 245, 246, 247, 248, 249, 250, 166, 143,  // 90-99
        233, 131, 260, 253, 254, 252, 251, 255, 256, 257,  // 100-109
        258, 259, 262, 263, 264, 265, 266, 267, 268, 270,  // 110-119
        0,   0,   271, 272, 273, 274, 275,  // 120-126
    };
    if (stmt_type == -1) {
        return 127;
    }
    // The range test must come before the table is indexed. Type 4 gives 147, while type 15,
    // marked 0, gives 187. Type 74 has 187 as its own entry, so that value alone does not reveal
    // an unknown type.
    if (stmt_type < 0 || stmt_type >= 127 || kRet[stmt_type] == 0) {
        return 187;
    }
    return kRet[stmt_type];
}
}
