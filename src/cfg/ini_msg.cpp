/* Parameters in cluster messages: the index and single-parameter entries, the MPP
 * check list and the cluster parameter block an MP sends to its nodes, adopting or
 * checking what arrives, and which parameters the clusters keep in step. Every
 * field is little-endian at its offset; every decoder takes the bytes it received
 * and refuses an entry that runs past them or lacks its terminator. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cfg_priv.h"
#include "ini_info.h"
#include "ini_priv.h"
#include "ini_rd.h"
#include "xq/cfg.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/mem.h"

namespace {

// Writes parameters into byte messages and reads them back. A full entry carries number, name,
// type and value, and the cluster block is a count followed by such entries; the compact session
// form drops name and type and relies on equal numbering at both ends. Encoders come in pairs, a
// length function and a writer, and the caller sizes the buffer with the first, so both must count
// the same bytes from unchanged values. Decoders return the bytes consumed or a negative code, by
// which the walking loops advance. The synchronisation and information messages take the running
// and file values, and their builders allocate the buffer that the matching free function
// releases.
struct mpp_row {
    int32_t no;
    // Kind of the value as it goes on the wire: 0 integer, 1 double, 2 string. It must agree with
    // the parameter table, because the receiver compares it with own_type and turns a mismatch
    // into 255.
    int32_t type;
    // Handed out by ini_get_mpp_check_row; many rows carry 0.
    int32_t code;
};

// The length is fixed by INI_MPP_CHECK_NUM. With fewer initialisers than that the language fills
// up with zero rows, which would be sent as parameter 0, so the constant and the rows have to
// change together.
const mpp_row kMppCheck[INI_MPP_CHECK_NUM] = {
    {651, 0, -9517},  {328, 0, -9518},  {652, 0, -8278},  {299, 0, -9533}, {345, 0, -9528},
    {800, 0, -9528},  {801, 0, -9528},  {508, 0, -9529},  {516, 0, -9530}, {634, 0, -9531},
    {605, 0, -9532},  {381, 0, -9535},  {385, 0, -9536},  {300, 0, -9537}, {511, 0, -9538},
    {144, 0, -9539},  {496, 0, -9540},  {521, 0, -9541},  {540, 0, -9543}, {510, 0, -9542},
    {641, 0, -9544},  {719, 0, -3832},  {113, 0, -3836},  {304, 0, 0},     {86, 0, 0},
    {289, 0, 0},      {293, 0, 0},      {738, 0, 0},      {739, 0, 0},     {753, 0, 0},
    {775, 0, 0},      {121, 0, 0},      {444, 0, 0},      {445, 1, 0},     {784, 2, -9545},
    {794, 0, 0},      {779, 0, -9546},  {808, 0, -9547},  {546, 0, 0},     {819, 0, -9548},
    {821, 0, 0},      {836, 0, 0},      {706, 0, 0},      {872, 0, 0},     {899, 0, -6856},
    {928, 0, -9549},  {930, 0, -9550},  {842, 0, 0},      {932, 0, -9551}, {936, 0, 0},
    {518, 0, 0},      {941, 0, 0},      {695, 0, 0},      {957, 0, -9552}, {1007, 0, -3127},
    {509, 0, -9553},  {980, 0, 0},      {1051, 0, 0},     {697, 0, -2938}, {1097, 0, -9554},
    {1111, 0, -9555}, {1120, 0, -9567}, {1128, 0, -9569},
};

const char*
type_name(uint32_t n)
{
    return ini_para_is_double(n) ? "double" : ini_para_is_string(n) ? "string" : "int";
}

// Gives the type code used in entries. type_name tests the kinds in the same order and supplies
// the word for the log.
int32_t
own_type(uint32_t n)
{
    return ini_para_is_double(n) ? 1 : ini_para_is_string(n) ? 2 : 0;
}

// A null result means that the caller falls back to the running values; it covers both no session
// and a session without a block.
const ini_info*
sess_block(const sess4* sess)
{
    return sess != nullptr ? sess->ini_block : nullptr;
}

[[noreturn]] void
stop(const char* msg)
{
    xq_sys_halt(msg, 801);
}

}  // namespace

extern "C" {

/* ---------------------------------------------------------------- index and single entries */

uint32_t
ini_index_encode_len(uint32_t n, uint32_t type)
{
    // Counts four bytes of number, the name with its terminator, and one type byte unless type is
    // 255. A name of 8 characters with type 0 gives 8 + 5 + 1 = 14.
    if (n >= INI_PARA_NUM) {
        return 0;
    }
    return (uint32_t)strlen(xqini_alter_array_1[n].name) + 5u + (type != 255 ? 1u : 0u);
}

// Writes what ini_index_encode_len counts and checks no bound, so out must have that much room. A
// number outside the table writes nothing and returns 0.
uint32_t
ini_index_encode(uint8_t* out, uint32_t n, uint32_t type)
{
    if (n >= INI_PARA_NUM) {
        return 0;
    }
    const char* name = xqini_alter_array_1[n].name;
    size_t nl = strlen(name);
    cpu_write_4bytes(out, n);
    memcpy(out + 4, name, nl + 1);
    uint32_t len = (uint32_t)nl + 5;
    if (type != 255) {
        out[len++] = (uint8_t)type;
    }
    return len;
}

// Reads number, name and, if type is non-null, the type byte, and returns the bytes used. A name
// unknown here leaves *n negative and *type unset but still returns a length, so the caller can
// step over the parameter.
int32_t
ini_index_decode_ex(const uint8_t* in, uint32_t len, int32_t* n, uint32_t* type, const char* caller)
{
    // Four bytes of number and at least the terminator of the name; this also keeps len - 4 below
    // from wrapping.
    if (len < 5) {
        return INI_ERR_MSG_BAD;
    }
    const char* name = (const char*)in + 4;
    size_t nl = strnlen(name, len - 4);
    if (nl == len - 4) {
        return INI_ERR_MSG_BAD; /* no terminator inside the entry */
    }
    uint32_t used = (uint32_t)nl + 5;
    int32_t no = (int32_t)cpu_read_4bytes(in);
    // The number is trusted only if the name at that row agrees. Otherwise the name decides, so a
    // sender that numbers its parameters differently is still understood. The last three rows are
    // found by name in either case.
    if (no < 0 || (uint32_t)no >= INI_PARA_NUM - 3 ||
        strcmp(name, xqini_alter_array_1[no].name) != 0) {
        no = ini_get_xqini_array_index(name);
    }
    *n = no;
    if (no < 0) {
        elog_st_report(75, 2, name, caller != nullptr ? caller : "");
        // The type byte is counted if it lies inside the entry; if not, the length stops after the
        // name.
        return (int32_t)(used + (type != nullptr ? 1u : 0u) <= len
                             ? used + (type != nullptr ? 1u : 0u)
                             : used);
    }
    if (type != nullptr) {
        if (used >= len) {
            return INI_ERR_MSG_BAD;
        }
        uint32_t t = in[used++];
        // 255 means that the value cannot be read as this parameter's kind. A code above 2 gets it
        // without a log line here, a valid but different kind with one.
        if (t > 2) {
            t = 255;
        } else if ((int32_t)t != own_type((uint32_t)no)) {
            elog_st_report(77, 3, name, caller != nullptr ? caller : "", type_name((uint32_t)no));
            t = 255;
        }
        *type = t;
    }
    return (int32_t)used;
}

int32_t
ini_check_value(uint32_t n, double value)
{
    const ini_alter_item& r = xqini_alter_array_1[n];
    // The bounds are read as unsigned, so a maximum stored as -1 stands for 4294967295. Integer
    // callers widen their value the same way, which keeps both sides comparable. A NaN fails both
    // comparisons and is refused.
    double lo = (double)(uint32_t)r.min_value, hi = (double)(uint32_t)r.max_value;
    if (value >= lo && value <= hi) {
        return 1;
    }
    elog_st_report(79, 4, r.name, value, r.min_value, r.max_value);
    return 0;
}

uint32_t
ini_single_encode_len(xqenv* env, const sess4* sess, uint32_t n, uint32_t type)
{
    // For type 255 the length is taken with type 0, because ini_single_encode then writes the
    // parameter's own type and the byte is present after all. An integer with an 8-character name
    // takes 2 + 14 + 4 = 20 bytes.
    uint32_t head = 2 + ini_index_encode_len(n, type == 255 ? 0 : type);
    if (n >= INI_PARA_NUM) {
        return 0;
    }
    if (ini_para_is_double(n)) {
        return head + 8;
    }
    if (ini_para_is_string(n)) {
        const ini_info* b = sess_block(sess);
        const char* t =
            b != nullptr ? ini_get_sess_value_string((ini_info*)b, n) : ini_get_str_value(env, n);
        return head + (uint32_t)strlen(t) + 1;
    }
    return head + 4;
}

// Layout: two bytes of total length, the index part, then the value as four bytes, eight bytes or
// a terminated text. The value comes from the session's block if there is one, otherwise from the
// running parameters. out must hold ini_single_encode_len bytes for the same arguments.
uint32_t
ini_single_encode(xqenv* env, const sess4* sess, uint8_t* out, uint32_t n, uint32_t type)
{
    if (n >= INI_PARA_NUM) {
        return 0;
    }
    uint32_t pos = 2 + ini_index_encode(out + 2, n, type == 255 ? (uint32_t)own_type(n) : type);
    const ini_info* b = sess_block(sess);
    if (ini_para_is_double(n)) {
        double d = b != nullptr ? ini_get_sess_value_double((ini_info*)b, n)
                                : ini_get_double_value(env, n);
        cpu_write_double(out + pos, d);
        pos += 8;
    } else if (ini_para_is_string(n)) {
        const char* t =
            b != nullptr ? ini_get_sess_value_string((ini_info*)b, n) : ini_get_str_value(env, n);
        size_t tl = strlen(t);
        memcpy(out + pos, t, tl + 1);
        pos += (uint32_t)tl + 1;
    } else {
        int32_t v =
            b != nullptr ? ini_get_sess_value((ini_info*)b, n) : ini_get_value(env, nullptr, n);
        cpu_write_4bytes(out + pos, (uint32_t)v);
        pos += 4;
    }
    // Written last, when the size is known. The total includes these two bytes themselves, which
    // is how parse_entry reads it.
    cpu_write_2bytes(out, pos);
    return pos;
}

/* The entry's length after its bounds are checked; the index and value as read. */
namespace {
struct entry {
    int32_t no;
    uint32_t type;
    // Points into the received bytes, so it is valid as long as the message buffer is.
    const uint8_t* value;
    uint32_t value_len;
    uint32_t total;
};

// Checks the frame of an entry before its value is read. If the parameter is unknown, no is
// negative and type stays unset, so callers must test no before they look at type.
int32_t
parse_entry(const uint8_t* in, uint32_t len, const char* caller, entry* e)
{
    if (len < 2) {
        return INI_ERR_MSG_BAD;
    }
    uint32_t total = cpu_read_2bytes(in);
    // An entry may neither be shorter than its own length word nor reach past the bytes received;
    // after this, total - 2 cannot wrap.
    if (total < 2 || total > len) {
        return INI_ERR_MSG_BAD;
    }
    int32_t used = ini_index_decode_ex(in + 2, total - 2, &e->no, &e->type, caller);
    if (used < 0) {
        return used;
    }
    e->value = in + 2 + used;
    // What is left after the index part belongs to the value. Each decoder compares it with the
    // size its type needs.
    e->value_len = total - 2 - (uint32_t)used;
    e->total = total;
    return 0;
}
}  // namespace

// Adopts one entry, into the session if one is given and into the running set otherwise. The
// return value is the entry's full length even if the value was not stored, so the walk over a
// message stays aligned.
int32_t
ini_single_decode(xqenv* env, sess4* sess, const uint8_t* in, uint32_t len)
{
    entry e;
    int32_t rc = parse_entry(in, len, "ini_single_decode", &e);
    if (rc < 0) {
        return rc;
    }
    // A parameter that does not exist here is stepped over and not treated as an error.
    if (e.no < 0) {
        return (int32_t)e.total;
    }
    uint32_t n = (uint32_t)e.no;
    ini_info* b = sess != nullptr ? sess->ini_block : nullptr;
    const char* name = xqini_alter_array_1[n].name;
    if (e.type == 0) {
        if (e.value_len < 4) {
            return INI_ERR_MSG_BAD;
        }
        int32_t v = (int32_t)cpu_read_4bytes(e.value);
        if (ini_check_value(n, (double)(uint32_t)v)) {
            if (sess != nullptr) {
                ini_set_sess_value(env, b, n, v);
            } else {
                ini_set_value(n, v);
            }
        } else if (sess == nullptr) {
            elog_st_report(81, 2, name, v);
            stop("ini_single_decode set fail!");
        }
    } else if (e.type == 1) {
        if (e.value_len < 8) {
            return INI_ERR_MSG_BAD;
        }
        double d = cpu_read_double(e.value);
        if (ini_check_value(n, d)) {
            if (sess != nullptr) {
                ini_set_sess_value_double(env, b, n, d);
            } else {
                ini_set_double_value_low(n, 0, d);
            }
        } else if (sess == nullptr) {
            elog_st_report(81, 2, name, (int32_t)d);
            stop("ini_single_decode set fail!");
        }
    } else if (e.type == 2) {
        size_t tl = strnlen((const char*)e.value, e.value_len);
        // No terminator was found within the value, so it may not be used as a C string.
        if (tl == e.value_len) {
            return INI_ERR_MSG_BAD;
        }
        const char* t = (const char*)e.value;
        // The error list has to be parsed first; if that fails the text is not stored, and the
        // entry counts as consumed.
        if (n == INI_PARA_ELOG_ERR_ARR && ini_elog_err_arr_init(env, t) != 0) {
            return (int32_t)e.total;
        }
        if (sess != nullptr) {
            ini_set_sess_value_string(b, n, t);
        } else {
            // The store of a text into the running set is made under the ini lock.
            ini_enter();
            ini_set_str_value(n, t);
            ini_leave();
        }
    } else if (sess == nullptr) {
        elog_st_report(83, 1, name);
        stop("ini_single_decode set fail!");
    }
    return (int32_t)e.total;
}

// Compares an entry with the local value and stores nothing. A difference or an unusable type
// halts the process, while a malformed entry returns a negative code and an unknown parameter is
// stepped over.
int32_t
ini_single_decode_and_check(xqenv* env, const uint8_t* in, uint32_t len)
{
    entry e;
    int32_t rc = parse_entry(in, len, "ini_single_decode_and_check", &e);
    if (rc < 0) {
        return rc;
    }
    if (e.no < 0) {
        return (int32_t)e.total;
    }
    uint32_t n = (uint32_t)e.no;
    const char* name = xqini_alter_array_1[n].name;
    if (e.type == 0) {
        if (e.value_len < 4) {
            return INI_ERR_MSG_BAD;
        }
        int32_t got = (int32_t)cpu_read_4bytes(e.value);
        int32_t mine = ini_get_value(env, nullptr, n);
        // For this parameter the low three bits of the local value are compared with the value
        // received: a local 15 counts as 7.
        if (n == INI_PARA_DPC_2PC) {
            mine &= 7;
        }
        if (got != mine) {
            elog_st_report(85, 3, name, got, mine);
            stop("ini_single_decode_and_check check fail!");
        }
    } else if (e.type == 1) {
        if (e.value_len < 8) {
            return INI_ERR_MSG_BAD;
        }
        double got = cpu_read_double(e.value);
        double mine = ini_get_double_value(env, n);
        // Exact comparison is intended to hold, because the eight bytes travel unrounded.
        if (got != mine) {
            /* Both values go into the line below as text; the event's two integer
             * conversions receive 0. */
            elog_st_report(85, 3, name, 0, 0);
            elog_report_ex(ELOG_FATAL, "CHECK INI[%s] mp_val:%f, self_val:%f.", name, got, mine);
            stop("enet_check_mp_ini check fail!");
        }
    } else if (e.type == 2) {
        size_t tl = strnlen((const char*)e.value, e.value_len);
        if (tl == e.value_len) {
            return INI_ERR_MSG_BAD;
        }
        const char* mine = ini_get_str_value(env, n);
        if (strcmp((const char*)e.value, mine) != 0) {
            elog_st_report(85, 3, name, 0, 0);
            elog_report_ex(ELOG_FATAL, "CHECK INI[%s] mp_val:%s, self_val:%s.", name,
                           (const char*)e.value, mine);
            stop("enet_check_mp_ini check fail!");
        }
    } else {
        elog_st_report(86, 1, name);
        stop("enet_check_mp_ini check fail!");
    }
    return (int32_t)e.total;
}

/* ---------------------------------------------------------------- MPP check list and cluster block */

uint32_t
ini_get_mpp_check_cnt(void)
{
    return INI_MPP_CHECK_NUM;
}

// Membership in the check list decides, plus INI_PARA_AUTO_STAT_OBJ, which is tested by name in
// front of it.
int32_t
ini_check_para_need_sync_for_dpc(uint32_t n)
{
    if (n == INI_PARA_AUTO_STAT_OBJ) {
        return 1;
    }
    for (const mpp_row& r : kMppCheck) {
        if ((uint32_t)r.no == n) {
            return 1;
        }
    }
    return 0;
}

int32_t
ini_get_mpp_check_row(uint32_t i, int32_t* no, int32_t* type, int32_t* code)
{
    if (i >= INI_MPP_CHECK_NUM) {
        return -1;
    }
    *no = kMppCheck[i].no;
    *type = kMppCheck[i].type;
    *code = kMppCheck[i].code;
    return 0;
}

// Two bytes for the entry count, then the check list and the error-list entry. It must add up the
// same entries as ini_dpc_encode, whose writes are not bounded.
uint32_t
ini_dpc_encode_len(xqenv* env)
{
    uint32_t len = 2;
    for (const mpp_row& r : kMppCheck) {
        len += ini_single_encode_len(env, nullptr, (uint32_t)r.no, (uint32_t)r.type);
    }
    return len + ini_single_encode_len(env, nullptr, INI_PARA_ELOG_ERR_ARR, 2);
}

uint32_t
ini_dpc_encode(xqenv* env, uint8_t* out)
{
    // One more than the check list, for INI_PARA_ELOG_ERR_ARR appended after the loop. The
    // receiver walks exactly this many entries.
    cpu_write_2bytes(out, INI_MPP_CHECK_NUM + 1);
    uint32_t pos = 2;
    for (const mpp_row& r : kMppCheck) {
        pos += ini_single_encode(env, nullptr, out + pos, (uint32_t)r.no, (uint32_t)r.type);
    }
    pos += ini_single_encode(env, nullptr, out + pos, INI_PARA_ELOG_ERR_ARR, 2);
    return pos;
}

// Brings dependent settings in line with what was just adopted, writing straight into the running
// set. Compatible mode 1 overrides a whole group of them; mode 3 changes ms_parse_permit if it is
// still 0. The last two statements apply in every mode.
void
ini_dpc_adjust_related_param_value(xqenv* env)
{
    ini_info& g = global_ini_info;
    if (ini_get_value2(env, INI_PARA_COMPATIBLE_MODE) == 1) {
        g.drop_cascade_view = 1;
        g.enable_dist_view_update = 1;
        g.count_64bit = 0;
        g.slct_err_process_flag = 0;
        g.view_pullup_flag = 0;
        g.enable_rq_to_inv = 0;
        // Removes one bit and keeps the rest: 17 becomes 1.
        g.subq_cvt_spl_flag &= ~16;
        g.number_mode = 0;
    }
    if (ini_get_value2(env, INI_PARA_COMPATIBLE_MODE) == 3 && g.ms_parse_permit == 0) {
        g.ms_parse_permit = 2;
    }
    g.ddl_auto_commit = 1;
    g.sthd_flag &= ~2;
}

namespace {
// Walks the entries of a cluster block, either adopting or comparing them. Each decoder gets just
// the bytes that remain, so a count larger than the content ends in INI_ERR_MSG_BAD. Entries
// adopted before a failure stay adopted.
int32_t
dpc_walk(xqenv* env, const uint8_t* in, uint32_t len, bool check)
{
    if (len < 2) {
        return INI_ERR_MSG_BAD;
    }
    uint32_t cnt = cpu_read_2bytes(in);
    uint32_t pos = 2;
    for (uint32_t i = 0; i < cnt; i++) {
        int32_t used = check ? ini_single_decode_and_check(env, in + pos, len - pos)
                             : ini_single_decode(env, nullptr, in + pos, len - pos);
        if (used < 0) {
            return used;
        }
        pos += (uint32_t)used;
    }
    return (int32_t)pos;
}
}  // namespace

int32_t
ini_dpc_decode(xqenv* env, const uint8_t* in, uint32_t len)
{
    int32_t rc = dpc_walk(env, in, len, false);
    // The dependent settings are adjusted after the whole block was read; they look at the
    // compatible mode, which has to have its final value by then.
    if (rc >= 0) {
        ini_dpc_adjust_related_param_value(env);
    }
    return rc;
}

int32_t
ini_dpc_decode_and_check(xqenv* env, const uint8_t* in, uint32_t len)
{
    return dpc_walk(env, in, len, true);
}

/* ---------------------------------------------------------------- parameters kept in step */

int32_t
ini_is_necessary_for_klt(xqenv* env, uint32_t n)
{
    (void)env;
    // Without a registered hook no parameter is required to be equal. The list belongs to the
    // hook, and a null list is treated as empty.
    if (global_cfg_hook.ssc_equal_paras == nullptr) {
        return 0;
    }
    uint32_t cnt = 0;
    const int32_t* list = global_cfg_hook.ssc_equal_paras(&cnt);
    for (uint32_t i = 0; list != nullptr && i < cnt; i++) {
        if (list[i] == (int32_t)n) {
            return 1;
        }
    }
    return 0;
}

// kind chooses the group of peers and scope the source of the answer. With scope 1 a bit of the
// row's sync_mask decides, 1 for kind 0 and 2 for kind 1. With scope 0 it is the check list (kind
// 0, in distributed mode) or the hook's list (kind 1). Other combinations give 0.
int32_t
ini_need_sync(xqenv* env, uint32_t n, int32_t kind, int32_t scope)
{
    if (n >= INI_PARA_NUM) {
        return 0;
    }
    const ini_alter_item& r = xqini_alter_array_1[n];
    // Tested first, so a fixed parameter is not sent whatever its mask or the lists say.
    if (r.alter_kind == INI_ALTER_FIXED) {
        return 0;
    }
    if (kind == 0 && scope == 1) {
        return (r.sync_mask & 1) != 0;
    }
    if (kind == 0 && scope == 0) {
        return global_ini_info.dpc_mode != 0 && ini_check_para_need_sync_for_dpc(n);
    }
    if (kind == 1 && scope == 1) {
        return (r.sync_mask & 2) != 0;
    }
    if (kind == 1 && scope == 0) {
        return ini_is_necessary_for_klt(env, n);
    }
    return 0;
}

// Returns 1 if one of the two cluster forms is active and lists the parameter: distributed mode
// with the check list, or more than one KLT node with the hook's list.
int32_t
ini_get_sync_level(xqenv* env, uint32_t n)
{
    if (global_ini_info.dpc_mode != 0 && ini_check_para_need_sync_for_dpc(n)) {
        return 1;
    }
    if (ini_get_value2(env, INI_PARA_KLT_NODE) > 1 && ini_is_necessary_for_klt(env, n)) {
        return 1;
    }
    return 0;
}

}  // extern "C"

/* ---------------------------------------------------------------- compact session entries */

extern "C" {

// Six bytes of head, two for the length and four for the number, precede the value. That gives 14
// for a double, 10 for an integer, and for a text of 5 characters 5 + 7 = 12 with its terminator.
uint32_t
ini_single_encode_len_ex(xqenv* env, const sess4* sess, uint32_t n)
{
    (void)env;
    if (n >= INI_PARA_NUM) {
        return 0;
    }
    if (ini_para_is_double(n)) {
        return 14;
    }
    if (ini_para_is_string(n)) {
        const ini_info* b = sess_block(sess);
        const char* t =
            b != nullptr ? ini_get_sess_value_string((ini_info*)b, n) : ini_get_str_value(env, n);
        return (uint32_t)strlen(t) + 7;
    }
    return 10;
}

// Neither name nor type is written, so the reader has to derive both from the number, and the two
// ends must share the same parameter table.
uint32_t
ini_single_encode_ex(xqenv* env, const sess4* sess, uint8_t* out, uint32_t n)
{
    if (n >= INI_PARA_NUM) {
        return 0;
    }
    const ini_info* b = sess_block(sess);
    cpu_write_4bytes(out + 2, n);
    uint32_t pos = 6;
    if (ini_para_is_double(n)) {
        cpu_write_double(out + pos, b != nullptr ? ini_get_sess_value_double((ini_info*)b, n)
                                                 : ini_get_double_value(env, n));
        pos += 8;
    } else if (ini_para_is_string(n)) {
        const char* t =
            b != nullptr ? ini_get_sess_value_string((ini_info*)b, n) : ini_get_str_value(env, n);
        size_t tl = strlen(t);
        memcpy(out + pos, t, tl + 1);
        pos += (uint32_t)tl + 1;
    } else {
        cpu_write_4bytes(out + pos, (uint32_t)(b != nullptr ? ini_get_sess_value((ini_info*)b, n)
                                                            : ini_get_value(env, nullptr, n)));
        pos += 4;
    }
    cpu_write_2bytes(out, pos);
    return pos;
}

// Stores one compact entry into the session's block. The kind comes from the local table, and the
// value must be long enough for it.
int32_t
ini_single_decode_ex(xqenv* env, sess4* sess, const uint8_t* in, uint32_t len)
{
    if (len < 6) {
        return INI_ERR_MSG_BAD;
    }
    uint32_t total = cpu_read_2bytes(in);
    if (total < 6 || total > len) {
        return INI_ERR_MSG_BAD;
    }
    uint32_t n = cpu_read_4bytes(in + 2);
    ini_info* b = sess != nullptr ? sess->ini_block : nullptr;
    // An unknown number or a session without a block is stepped over by the entry's length, which
    // was checked above.
    if (n >= INI_PARA_NUM || b == nullptr) {
        return (int32_t)total;
    }
    const uint8_t* v = in + 6;
    uint32_t vl = total - 6;
    if (ini_para_is_double(n)) {
        if (vl < 8) {
            return INI_ERR_MSG_BAD;
        }
        ini_set_sess_value_double(env, b, n, cpu_read_double(v));
    } else if (ini_para_is_string(n)) {
        if (strnlen((const char*)v, vl) == vl) {
            return INI_ERR_MSG_BAD;
        }
        ini_set_sess_value_string(b, n, (const char*)v);
    } else {
        if (vl < 4) {
            return INI_ERR_MSG_BAD;
        }
        ini_set_sess_value(env, b, n, (int32_t)cpu_read_4bytes(v));
    }
    return (int32_t)total;
}

/* ---------------------------------------------------------------- extended sessions */

uint32_t*
ini_esess_arr_init(xqenv* env, rt_memobj* mem, uint32_t* count)
{
    *count = 0;
    // The count is already 0 here, so a caller that loops on it is correct without an allocator or
    // memory.
    if (mem == nullptr || mem->alloc_fn == nullptr) {
        return nullptr;
    }
    // Room for all 1132 numbers scanned below, so the array cannot overflow even if each of them
    // is a session parameter. The memory comes from the caller's memory object.
    uint32_t* arr =
        (uint32_t*)mem->alloc_fn(env, mem->ctx, 1132 * sizeof(uint32_t), __FILE__, __LINE__);
    if (arr == nullptr) {
        return nullptr;
    }
    uint32_t c = 0;
    for (uint32_t n = 0; n < 1132; n++) {
        if (ini_is_sess_para(n)) {
            arr[c++] = n;
        }
    }
    *count = c;
    return arr;
}

namespace {
bool
differs_from_default(const ini_info* b, uint32_t n)
{
    // The offset addresses the same field in both blocks, since they have one layout. Numbers are
    // compared as bytes, so 0.0 and -0.0 count as different.
    const ini_alter_item& r = xqini_alter_array_1[n];
    const uint8_t* mine = (const uint8_t*)b + r.offset;
    const uint8_t* def = (const uint8_t*)&default_ini_info + r.offset;
    if (ini_para_is_double(n)) {
        return memcmp(mine, def, sizeof(double)) != 0;
    }
    // strncmp stops at the terminator, so leftover bytes behind a shorter text do not make it look
    // changed.
    if (ini_para_is_string(n)) {
        return strncmp((const char*)mine, (const char*)def, ini_txt_cap(n)) != 0;
    }
    return memcmp(mine, def, sizeof(int32_t)) != 0;
}
}  // namespace

// Twelve bytes of head, then the entries. With full equal to 1 each listed parameter is counted in
// the named form; otherwise just those that differ from the default, in the compact form. Without
// a block the compact form holds no entries.
uint32_t
ini_esess_alloc_msg_encode_len(xqenv* env, const sess4* sess, const uint32_t* nums, uint32_t count,
                               int32_t full)
{
    uint32_t len = 12;
    const ini_info* b = sess_block(sess);
    for (uint32_t i = 0; i < count; i++) {
        if (full == 1) {
            len += ini_single_encode_len(env, sess, nums[i], 255);
        } else if (b != nullptr && differs_from_default(b, nums[i])) {
            len += ini_single_encode_len_ex(env, sess, nums[i]);
        }
    }
    return len;
}

// Writes the message at *pos and moves *pos behind it. The tests in the loop mirror those of
// ini_esess_alloc_msg_encode_len, and no bound is checked, so the session's values must not change
// between the two calls.
int32_t
ini_esess_alloc_msg_encode(xqenv* env, uint8_t* buf, uint32_t* pos, const sess4* sess,
                           const uint32_t* nums, uint32_t count, int32_t full)
{
    uint8_t* head = buf + *pos;
    uint32_t at = 12, entries = 0;
    const ini_info* b = sess_block(sess);
    for (uint32_t i = 0; i < count; i++) {
        if (full == 1) {
            at += ini_single_encode(env, sess, head + at, nums[i], 255);
            entries++;
        } else if (b != nullptr && differs_from_default(b, nums[i])) {
            at += ini_single_encode_ex(env, sess, head + at, nums[i]);
            entries++;
        }
    }
    // The head is filled in at the end because total and entry count are known only then: total
    // size including the head, form flag, number of entries.
    cpu_write_4bytes(head, at);
    cpu_write_4bytes(head + 4, full == 1 ? 1u : 0u);
    cpu_write_4bytes(head + 8, entries);
    *pos += at;
    return 0;
}

int32_t
ini_esess_alloc_msg_decode_reinit(xqenv* env, sess4* sess)
{
    (void)env;
    if (sess == nullptr || sess->ini_block == nullptr) {
        return 0;
    }
    // Session parameters occupy the end of the block from INI_INFO_SESS_START on; what lies before
    // it is kept.
    memcpy((uint8_t*)sess->ini_block + INI_INFO_SESS_START,
           (const uint8_t*)&default_ini_info + INI_INFO_SESS_START,
           INI_INFO_SIZE - INI_INFO_SESS_START);
    return 0;
}

// Rebuilds a session's parameters from a message at *pos. If the head is bad, *pos stays; once the
// total is accepted, *pos moves past the message even if an entry failed, so the caller can go on
// behind it.
int32_t
ini_esess_alloc_msg_decode(xqenv* env, const uint8_t* buf, uint32_t len, uint32_t* pos, sess4* sess,
                           int32_t accept_compact)
{
    // Has to come before the entries: the compact form leaves out values equal to the default, and
    // without the reset those would keep what the session had before. A message that is refused
    // later therefore leaves defaults behind.
    ini_esess_alloc_msg_decode_reinit(env, sess);
    // The first test keeps len - *pos from wrapping.
    if (*pos > len || len - *pos < 12) {
        return INI_ERR_MSG_BAD;
    }
    const uint8_t* head = buf + *pos;
    uint32_t avail = len - *pos;
    uint32_t total = cpu_read_4bytes(head);
    uint32_t full = cpu_read_4bytes(head + 4);
    if (total < 12 || total > avail) {
        return INI_ERR_MSG_BAD;
    }
    int32_t rc = 0;
    // The named form is read in either case. The compact form needs the caller's consent, since it
    // rests on equal numbering, and is refused with -3923 otherwise.
    if (full == 1 || accept_compact != 0) {
        uint32_t cnt = cpu_read_4bytes(head + 8);
        uint32_t at = 12;
        for (uint32_t i = 0; i < cnt; i++) {
            int32_t used = full == 1 ? ini_single_decode(env, sess, head + at, total - at)
                                     : ini_single_decode_ex(env, sess, head + at, total - at);
            // A result of 0 would keep the walk in place, so it is turned into an error as well.
            if (used <= 0) {
                rc = used < 0 ? used : INI_ERR_MSG_BAD;
                break;
            }
            at += (uint32_t)used;
        }
    } else {
        rc = -3923;
    }
    *pos += total;
    return rc;
}

}  // extern "C"

/* ---------------------------------------------------------------- synchronisation message */

namespace {

// Copies the bytes out because file_value is an untyped address; the value is the one from the
// configuration file, not the running one.
int32_t
file_i32(uint32_t n)
{
    int32_t v;
    memcpy(&v, xqini_alter_array_1[n].file_value, sizeof v);
    return v;
}

double
file_f64(uint32_t n)
{
    double v;
    memcpy(&v, xqini_alter_array_1[n].file_value, sizeof v);
    return v;
}

/* The file value, or the running one when the file's lies outside the row's
 * bounds (unsigned). */
int32_t
file_i32_or_run(uint32_t n)
{
    const ini_alter_item& r = xqini_alter_array_1[n];
    int32_t f = file_i32(n);
    // Example with bounds 1 and 100: a file value of -1 reads as 4294967295 and gives way to the
    // running value, while 50 is returned as it is.
    if ((uint32_t)f < (uint32_t)r.min_value || (uint32_t)f > (uint32_t)r.max_value) {
        return ini_get_value2(nullptr, n);
    }
    return f;
}

double
file_f64_or_run(uint32_t n)
{
    const ini_alter_item& r = xqini_alter_array_1[n];
    double f = file_f64(n);
    // Written as a negated range test so that a NaN, for which both comparisons are false, also
    // gives way to the running value.
    if (!(f >= (double)(uint32_t)r.min_value && f <= (double)(uint32_t)r.max_value)) {
        return ini_get_double_value(nullptr, n);
    }
    return f;
}

const char*
file_text(uint32_t n)
{
    return ini_get_tmp_ini_str_value(nullptr, n);
}

}  // namespace

extern "C" {

// Size of the value part alone, which holds the running value and then the file value. Texts have
// a four-byte length each and no terminator: "abc" and "abcd" give 3 + 4 + 8 = 15.
uint32_t
ini_calc_msg_len_by_index(xqenv* env, uint32_t n)
{
    if (n >= INI_PARA_NUM) {
        return 0;
    }
    if (ini_para_is_integer(n)) {
        return 8;
    }
    if (ini_para_is_double(n)) {
        return 16;
    }
    if (ini_para_is_string(n)) {
        return (uint32_t)(strlen(ini_get_str_value(env, n)) + strlen(file_text(n)) + 8);
    }
    return 0;
}

uint32_t
ini_sync_msg_len_calc(xqenv* env, int32_t kind, int32_t scope)
{
    uint32_t len = 0;
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        if (ini_need_sync(env, n, kind, scope)) {
            // Two bytes of name length, the name without terminator, and four bytes for the length
            // of the value part.
            len += 2 + (uint32_t)strlen(xqini_alter_array_1[n].name) + 4 +
                   ini_calc_msg_len_by_index(env, n);
        }
    }
    return len;
}

// Measures first, then fills in a second pass over the same parameters. The writes are not
// bounded, so values must stay unchanged between the passes; ini_sync_msg_build holds the ini lock
// around the call. The caller owns the buffer and returns it to ini_sync_msg_free.
int32_t
ini_sync_msg_build_low(xqenv* env, int32_t kind, int32_t scope, uint32_t* len_out,
                       uint8_t** buf_out)
{
    *len_out = 0;
    *buf_out = nullptr;
    uint32_t len = ini_sync_msg_len_calc(env, kind, scope);
    // Nothing to send is a success with a null buffer and length 0.
    if (len == 0) {
        return 0;
    }
    uint8_t* b = (uint8_t*)malloc(len);
    if (b == nullptr) {
        xq_sys_halt("ini_sync_msg_build_for_all, alloc msg failed!", 0);
    }
    uint32_t pos = 0;
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        if (!ini_need_sync(env, n, kind, scope)) {
            continue;
        }
        const char* name = xqini_alter_array_1[n].name;
        uint32_t nl = (uint32_t)strlen(name);
        cpu_write_2bytes(b + pos, nl);
        memcpy(b + pos + 2, name, nl);
        pos += 2 + nl;
        uint32_t vl = ini_calc_msg_len_by_index(env, n);
        cpu_write_4bytes(b + pos, vl);
        pos += 4;
        if (ini_para_is_integer(n)) {
            cpu_write_4bytes(b + pos, (uint32_t)ini_get_value2(nullptr, n));
            cpu_write_4bytes(b + pos + 4, (uint32_t)file_i32_or_run(n));
        } else if (ini_para_is_double(n)) {
            cpu_write_double(b + pos, ini_get_double_value(nullptr, n));
            cpu_write_double(b + pos + 8, file_f64_or_run(n));
        } else {
            // The same two texts that ini_calc_msg_len_by_index measures, running first and file
            // second.
            const char* t[2] = {ini_get_str_value(env, n), file_text(n)};
            uint32_t q = pos;
            for (const char* x : t) {
                uint32_t l = (uint32_t)strlen(x);
                cpu_write_4bytes(b + q, l);
                memcpy(b + q + 4, x, l);
                q += 4 + l;
            }
        }
        pos += vl;
    }
    *len_out = pos;
    *buf_out = b;
    return 0;
}

// Note the order of arguments: scope stands before kind here, while the helpers take kind first. A
// code of 100 tells the caller that there is nothing to send; the return value is 0 in that case
// too.
int32_t
ini_sync_msg_build(xqenv* env, int32_t scope, int32_t kind, uint8_t** buf_out, uint32_t* len_out,
                   int32_t* code)
{
    *buf_out = nullptr;
    *len_out = 0;
    *code = 0;
    int32_t arch = file_i32(INI_PARA_ARCH_INI);
    int32_t mal = file_i32(INI_PARA_MAL_INI);
    // Goes on only if archiving is configured and there is a way to reach a peer: the mal setting,
    // a raft group or a netsvr key. The first two settings are taken from the file values.
    if (arch == 0 ||
        (mal == 0 && arch_cfg_get_raft_cnt() == 0 && global_ini_info.netsvr_shm_key == 0)) {
        elog_report_ex(
            ELOG_INFO,
            "ini_sync_msg_build, file_value arch_flag = %d, mal_flag = %d, cancel sync ini!", arch,
            mal);
        *code = 100;
        return 0;
    }
    ini_enter();
    int32_t rc = ini_sync_msg_build_low(env, kind, scope, len_out, buf_out);
    ini_leave();
    if (*len_out == 0) {
        *code = 100;
    }
    return rc;
}

void
ini_sync_msg_free(uint8_t* buf)
{
    free(buf);
}

}  // extern "C"

/* ---------------------------------------------------------------- MPP check and information messages */

namespace {

// Selects what the information message shows. ini_msg_len_calc and ini_msg_build both ask here, so
// the measured size covers the parameters that are written.
bool
listed_in_info(uint32_t n)
{
    uint8_t f = xqini_alter_array_1[n].flags;
    if (!ini_is_visible(n) || f == INI_FLAG_OBSOLETE) {
        return false;
    }
    if (f == INI_FLAG_HIDDEN && ini_get_test_mode() == 0) {
        return false;
    }
    // Without a control system there are no paths to list, so the parameter is left out.
    if (n == INI_PARA_CTL_PATH && ctl_sys_get() == nullptr) {
        return false;
    }
    return true;
}

// Bounded writer over a buffer it does not own. The first write that does not fit clears ok, and
// later writes then do nothing, so a sequence can run through and be tested once at its end.
struct wbuf {
    uint8_t* p;
    uint32_t cap;
    uint32_t pos;
    bool ok;
    void put(const void* d, uint32_t n)
    {
        // cap - pos cannot wrap as long as pos starts at or below cap; put keeps it so. Comparing
        // this way also avoids an overflow of pos + n.
        if (!ok || n > cap - pos) {
            ok = false;
            return;
        }
        memcpy(p + pos, d, n);
        pos += n;
    }
    void u16(uint32_t v)
    {
        uint8_t b[2];
        cpu_write_2bytes(b, v);
        put(b, 2);
    }
    void u32(uint32_t v)
    {
        uint8_t b[4];
        cpu_write_4bytes(b, v);
        put(b, 4);
    }
    void f64(double v)
    {
        uint8_t b[8];
        cpu_write_double(b, v);
        put(b, 8);
    }
    // Four bytes of length and the bytes of the text, without a terminator; an empty text still
    // takes four bytes.
    void str(const char* t)
    {
        uint32_t l = (uint32_t)strlen(t);
        u32(l);
        put(t, l);
    }
};

}  // namespace

namespace {

/* One text entry's three strings through w; a shortfall ends w (three strings are
 * never empty: each has its length word). */
void
string_entry(xqenv* env, uint32_t n, const char* text, wbuf* w)
{
    if (!w->ok) {
        return;
    }
    // The builder works on the raw buffer from w's position and returns the new one; an unchanged
    // position means that the strings did not fit.
    const uint32_t next = ini_msg_build_string(env, n, w->pos, w->cap, text, w->p);
    if (next == w->pos) {
        w->ok = false;
        return;
    }
    w->pos = next;
}

}  // namespace

extern "C" {

// Sends the count, then number and value for each row. Texts are terminated and have no length
// word here, unlike those written by wbuf::str. Returns the bytes written, or INI_ERR_MSG_BAD if
// out_size was too small at some point.
int32_t
ini_get_mpp_check_build_msg(xqenv* env, uint8_t* out, uint32_t out_size)
{
    wbuf w{out, out_size, 0, true};
    w.u16(INI_MPP_CHECK_NUM);
    for (const mpp_row& r : kMppCheck) {
        uint32_t n = (uint32_t)r.no;
        w.u16(n);
        if (ini_para_is_double(n)) {
            w.f64(ini_get_double_value(env, n));
        } else if (ini_para_is_string(n)) {
            const char* t = ini_get_str_value(env, n);
            w.put(t, (uint32_t)strlen(t) + 1);
        } else {
            w.u32((uint32_t)ini_get_value(env, nullptr, n));
        }
    }
    return w.ok ? (int32_t)w.pos : INI_ERR_MSG_BAD;
}

uint32_t
ini_msg_len_calc_by_index(xqenv* env, uint32_t n)
{
    // Name length, name and the four-byte length of the value part. Numbers then carry three
    // values, running, session and file: 12 bytes for integers and 24 for doubles.
    uint32_t head = 2 + (uint32_t)strlen(xqini_alter_array_1[n].name) + 4;
    if (ini_para_is_integer(n)) {
        return head + 12;
    }
    if (ini_para_is_double(n)) {
        return head + 24;
    }
    // A four-byte path count, then for each path three length words, the path twice (as running
    // and session text) and the file text. Paths of 10 and 20 characters with an empty file text
    // add 4 + 32 + 52 = 88.
    if (n == INI_PARA_CTL_PATH) {
        uint32_t len = head + 4;
        ctl_sys* sys = ctl_sys_get();
        for (ctl_path_node* p = sys != nullptr ? sys->head : nullptr; p != nullptr; p = p->next) {
            len += 12 + 2 * (uint32_t)strlen(p->path) + (uint32_t)strlen(file_text(n));
        }
        return len;
    }
    // The joined address text is built later, so its largest possible size is counted here. The
    // message can thus end up shorter than measured.
    uint32_t run = n == INI_PARA_HA_OTHER_INST_IP || n == INI_PARA_HA_INST_CHECK_IP
                       ? INI_HA_IP_SLOTS * INI_HA_IP_LEN
                       : (uint32_t)strlen(ini_get_str_value(env, n));
    return head + 12 + 2 * run + (uint32_t)strlen(file_text(n));
}

uint32_t
ini_msg_len_calc(xqenv* env)
{
    uint32_t len = 0;
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        if (listed_in_info(n)) {
            len += ini_msg_len_calc_by_index(env, n);
        }
    }
    return len;
}

// Writes three texts at off: running, session and file. A given text stands for the first two;
// otherwise the session text is used if the parameter is of session kind and there is a block, and
// the running one is repeated if not. Returns the position behind them, or off itself if they did
// not fit, in which case bytes after off may already be changed.
uint32_t
ini_msg_build_string(xqenv* env, uint32_t n, uint32_t off, uint32_t size, const char* text,
                     uint8_t* buf)
{
    const sess4* sess = env != nullptr ? sess4_get_from_env(env) : nullptr;
    const ini_info* blk = sess_block(sess);
    const bool sess_level =
        text == nullptr && blk != nullptr && xqini_alter_array_1[n].alter_kind == INI_ALTER_SESSION;
    // The size that ini_ha_inst_check_ip_to_str needs for all slots filled.
    char joined[INI_HA_IP_SLOTS * INI_HA_IP_LEN];
    const char* run = text;
    if (run == nullptr) {
        run = ini_get_str_value(nullptr, n);
        if (n == INI_PARA_HA_OTHER_INST_IP || n == INI_PARA_HA_INST_CHECK_IP) {
            run = ini_ha_inst_check_ip_to_str(joined);
        }
    }
    const char* ses = sess_level ? ini_get_sess_value_string((ini_info*)blk, n) : run;
    // An offset beyond the buffer starts the writer in the failed state, which protects the
    // subtraction in put.
    wbuf w{buf, size, off, off <= size};
    w.str(run);
    w.str(ses);
    w.str(file_text(n));
    return w.ok ? w.pos : off;
}

// Builds the listing of visible parameters behind head_size zeroed bytes that are left for the
// caller's own header; *len_out includes them. The caller frees the buffer with ini_msg_free.
int32_t
ini_msg_build(xqenv* env, uint32_t head_size, uint8_t** buf_out, uint32_t* len_out)
{
    ini_enter();
    // Loads the file values into the temporary set first, since both measuring and writing read
    // them. A failure does not stop the message; its code is returned at the end, with the buffer
    // still handed over.
    int32_t rc = ini_read_tmp_ini_info(env);
    const char* inst = global_ini_info.instance_name;
    uint32_t il = (uint32_t)strlen(inst);
    uint32_t cap = head_size + il + 2 + ini_msg_len_calc(env);
    uint8_t* b = (uint8_t*)calloc(1, cap);
    if (b == nullptr) {
        // The lock is given up before the halt.
        ini_leave();
        xq_sys_halt("ini_msg_build, alloc msg failed!", 0);
    }
    const sess4* sess = env != nullptr ? sess4_get_from_env(env) : nullptr;
    const ini_info* blk = sess_block(sess);
    wbuf w{b, cap, head_size, true};
    w.u16(il);
    w.put(inst, il);
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        if (!listed_in_info(n)) {
            continue;
        }
        const char* name = xqini_alter_array_1[n].name;
        uint32_t nl = (uint32_t)strlen(name);
        bool sess_level = blk != nullptr && xqini_alter_array_1[n].alter_kind == INI_ALTER_SESSION;
        w.u16(nl);
        w.put(name, nl);
        if (ini_para_is_integer(n)) {
            int32_t run = ini_get_value2(nullptr, n);
            w.u32(12);
            w.u32((uint32_t)run);
            w.u32((uint32_t)(sess_level ? ini_get_sess_value((ini_info*)blk, n) : run));
            w.u32((uint32_t)file_i32_or_run(n));
        } else if (ini_para_is_double(n)) {
            double run = ini_get_double_value(nullptr, n);
            w.u32(24);
            w.f64(run);
            w.f64(sess_level ? ini_get_sess_value_double((ini_info*)blk, n) : run);
            w.f64(file_f64_or_run(n));
        } else if (n == INI_PARA_CTL_PATH) {
            ctl_sys* sys = ctl_sys_get();
            // Remembers where the length word goes. Zero is written as a placeholder and replaced
            // once the texts are in, because their size is not known before.
            uint32_t len_at = w.pos;
            w.u32(0);
            uint32_t start = w.pos, cnt = 0;
            for (ctl_path_node* p = sys != nullptr ? sys->head : nullptr; p != nullptr;
                 p = p->next) {
                cnt++;
            }
            w.u32(cnt);
            // Ends early once the writer has failed, so no further path is tried.
            for (ctl_path_node* p = sys != nullptr ? sys->head : nullptr; p != nullptr && w.ok;
                 p = p->next) {
                string_entry(env, n, p->path, &w);
            }
            if (w.ok) {
                // The length counts from behind its own word and includes the path count.
                cpu_write_4bytes(b + len_at, w.pos - start);
            }
        } else {
            uint32_t len_at = w.pos;
            w.u32(0);
            uint32_t start = w.pos;
            string_entry(env, n, nullptr, &w);
            if (w.ok) {
                cpu_write_4bytes(b + len_at, w.pos - start);
            }
        }
    }
    ini_leave();
    *buf_out = b;
    *len_out = w.pos;
    return rc;
}

// Reads the three texts that ini_msg_build_string writes and returns the offset behind them. Each
// output must have t_size bytes. On INI_ERR_MSG_BAD the outputs before the faulty text are already
// filled.
int32_t
ini_msg_parse_string(const uint8_t* buf, uint32_t len, uint32_t off, char* t1, char* t2, char* t3,
                     uint32_t t_size)
{
    char* outs[3] = {t1, t2, t3};
    for (char* o : outs) {
        if (off > len || len - off < 4) {
            return INI_ERR_MSG_BAD;
        }
        uint32_t l = cpu_read_4bytes(buf + off);
        off += 4;
        // The first test keeps the text inside the message; the second leaves a byte for the
        // terminator, so with t_size 257 a text of 256 fits and one of 257 is refused.
        if (l > len - off || l >= t_size) {
            return INI_ERR_MSG_BAD;
        }
        memcpy(o, buf + off, l);
        o[l] = '\0';
        off += l;
    }
    return (int32_t)off;
}

void
ini_msg_free(uint8_t* buf)
{
    free(buf);
}

}  // extern "C"
