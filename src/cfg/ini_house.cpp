/* Small services around the parameter table: which parameters are shown, which a
 * tenant or a shared-storage node may not change, group titles, typed stores into
 * any value set, release of a set's list storage and tear-down of the
 * configuration, the layout self-check, the debug switches and the console title. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "cfg_priv.h"
#include "ini_fam.h"
#include "ini_info.h"
#include "ini_priv.h"
#include "ini_rd.h"
#include "xq/cfg.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/utl.h"

namespace {

// Answers questions about parameters by number and changes whole value sets. The yes/no questions
// look the number up in the short lists below or in its row of xqini_alter_array_1, after testing
// it against INI_PARA_NUM where it serves as an index. The typed stores write into the set the
// caller passes and skip a number of another kind. Tear-down takes the ini lock, releases the
// running set's list storage and the families' state, then drops the lock and frees the mutex
// last. The debug switches and the forbidden-number list are state of this source, kept outside
// the value sets.
constexpr uint16_t kHidden[] = {425, 551, 552, 554, 555, 556, 557, 583, 627, 628,
                                629, 630, 704, 713, 724, 725, 726, 727, 953, 954};

// ini_is_dpc_tenant_forbid_ini joins this list with ini_is_secini and the option table, so a
// number already refused by one of those does not have to stand here as well.
constexpr uint16_t kTenantForbid[] = {
    14,  16,  45,  121, 179, 186, 187, 280, 281, 283, 313, 340, 444, 461, 500, 514, 541,
    550, 551, 552, 553, 554, 555, 556, 557, 574, 577, 582, 586, 587, 588, 589, 599, 609,
    612, 613, 647, 668, 669, 670, 671, 718, 742, 747, 759, 789, 806, 807, 811, 819, 822,
    828, 852, 853, 858, 865, 876, 912, 922, 951, 952, 963, 976, 977, 987, 1132};

constexpr uint16_t kXbox[] = {742, 759, 976, 977};

// Indexed by class number. ini_get_class_str tests against the literal 32, so the array size and
// that bound have to change together.
const char* const kClassTitles[32] = {"files location",
                                      "instance name",
                                      "memory pool and buffer",
                                      "thread",
                                      "query",
                                      "select rate",
                                      "cpu",
                                      "checkpoint",
                                      "IO",
                                      "database",
                                      "pre-load table",
                                      "redo log",
                                      "redo",
                                      "transaction",
                                      "security",
                                      "compatibility",
                                      "drop table",
                                      "fast insert",
                                      "request trace",
                                      "system trace",
                                      "ecs",
                                      "monitor",
                                      "data watch",
                                      "for test only",
                                      "for context index",
                                      "rdma",
                                      "configuration file",
                                      "KLT",
                                      "mem only",
                                      "backup and restore",
                                      "security2",
                                      "no use"};

template <size_t N>
bool
in(const uint16_t (&list)[N], uint32_t n)
{
    // The search is linear, so the lists need no particular order; an entry can be added anywhere.
    return std::find(list, list + N, n) != list + N;
}

// Borrowed from the caller of ini_rac_forbid_set, neither copied nor freed here, so the array has
// to outlive its use by ini_rac_forbid_ini.
const int32_t* g_rac_forbid;
uint32_t g_rac_forbid_n;
// Slot i holds the switch of type i + 1; types run from 1 to 4.
int32_t g_dbg_show[4];

// Frees the heap text of one list parameter and points the field back at the buffer inside the
// set. The pointer and the inline buffer are picked as a pair, so a case must name both members of
// the same parameter.
void
reset_list_ptr(ini_info* set, uint32_t n)
{
    char* inl;
    char** ptr;
    switch (n) {
    case INI_PARA_RS_CACHE_TABLES:
        inl = set->rs_cache_tables_buf;
        ptr = &set->rs_cache_tables;
        break;
    case INI_PARA_LOAD_TABLE:
        inl = set->load_table_buf;
        ptr = &set->load_table;
        break;
    case INI_PARA_LOAD_HTABLE:
        inl = set->load_htable_buf;
        ptr = &set->load_htable;
        break;
    case INI_PARA_CLT_CACHE_TABLES:
        inl = set->clt_cache_tables_buf;
        ptr = &set->clt_cache_tables;
        break;
    default:
        inl = set->db_file_name_convert_buf;
        ptr = &set->db_file_name_convert;
        break;
    }
    // A pointer to the inline buffer is part of the set itself and must not reach os_free. A null
    // pointer is left null, and a second call finds the inline address and does nothing.
    if (*ptr != nullptr && *ptr != inl) {
        os_free(*ptr);
        *ptr = inl;
    }
}

// Numbers handed to reset_list_ptr by ini_clear_trash. INI_PARA_DB_FILE_NAME_CONVERT is served by
// the default branch there, so a number added here without a case of its own would act on that
// field instead.
constexpr uint32_t kListParas[] = {INI_PARA_LOAD_TABLE, INI_PARA_LOAD_HTABLE,
                                   INI_PARA_CLT_CACHE_TABLES, INI_PARA_RS_CACHE_TABLES,
                                   INI_PARA_DB_FILE_NAME_CONVERT};

}  // namespace

extern "C" {

/* ---------------------------------------------------------------- questions */

int32_t
ini_is_visible(uint32_t n)
{
    return in(kHidden, n) ? 0 : 1;
}

int32_t
ini_is_xqinit_option_ini(uint32_t n)
{
    for (uint32_t i = 0; i < INI_OPTION_PARA_NUM; i++) {
        if (xqini_option_paras[i].para_no == n) {
            return 1;
        }
    }
    return 0;
}

// Three sources are joined and one hit is enough: the ini_is_secini test, the option table and the
// fixed list above.
int32_t
ini_is_dpc_tenant_forbid_ini(uint32_t n)
{
    return (ini_is_secini(n) || ini_is_xqinit_option_ini(n) || in(kTenantForbid, n)) ? 1 : 0;
}

int32_t
ini_is_xbox(uint32_t n)
{
    return in(kXbox, n) ? 1 : 0;
}

// A null array forces the count to 0, which lets ini_rac_forbid_ini loop on the count alone
// without testing the pointer.
void
ini_rac_forbid_set(uint32_t count, const int32_t* numbers)
{
    g_rac_forbid = numbers;
    g_rac_forbid_n = numbers != nullptr ? count : 0;
}

int32_t
ini_rac_forbid_ini(uint32_t n)
{
    // At most the first 65535 entries are looked at; a longer list is cut there.
    uint32_t lim = g_rac_forbid_n < 65535 ? g_rac_forbid_n : 65535;
    for (uint32_t i = 0; i < lim; i++) {
        if (g_rac_forbid[i] == (int32_t)n) {
            return 1;
        }
    }
    return 0;
}

uint32_t
ini_item_is_hiden(uint8_t flags)
{
    return (flags & INI_FLAG_HIDDEN) != 0 ? 1u : 0u;
}

// A number outside the table counts as not modifiable, so a caller that asks here first also has
// its range checked. Inside the table, a fixed alter kind or the obsolete flag is enough to
// refuse.
int32_t
ini_can_not_modify(uint32_t n)
{
    if (n >= INI_PARA_NUM) {
        return 1;
    }
    const ini_alter_item& r = xqini_alter_array_1[n];
    return r.alter_kind == INI_ALTER_FIXED || (r.flags & INI_FLAG_OBSOLETE) != 0;
}

int32_t
ini_is_sys_para(uint32_t n)
{
    return n < INI_PARA_NUM && xqini_alter_array_1[n].alter_kind == INI_ALTER_SYSTEM;
}

// Refuses a static parameter unless the scope is 2, pushing -839 on the error stack and returning
// it. Other kinds and numbers outside the table pass with 0, so this is no range check.
int32_t
ini_check_memonly(xqenv* env, uint32_t n, int32_t scope)
{
    if (n < INI_PARA_NUM && xqini_alter_array_1[n].alter_kind == INI_ALTER_STATIC && scope != 2) {
        xqerr_stk_push(env, -839, __func__, XQ_SRC_TAG);
        return -839;
    }
    return 0;
}

void
ini_get_integer_min_max_value(uint32_t n, int32_t* min, int32_t* max)
{
    // An unknown number yields the range 0 to 0; both outputs are written on either path.
    if (n >= INI_PARA_NUM) {
        *min = *max = 0;
        return;
    }
    *min = xqini_alter_array_1[n].min_value;
    *max = xqini_alter_array_1[n].max_value;
}

// Returns the address of the running value itself, so a write through it changes the live
// parameter. Null stands for a number outside the table.
void*
ini_get_addr(void* unused1, void* unused2, uint32_t n)
{
    (void)unused1;
    (void)unused2;
    return n < INI_PARA_NUM ? xqini_alter_array_1[n].run_value : nullptr;
}

ini_alter_item*
ini_get_ini_info_by_index(uint32_t n)
{
    return n < INI_PARA_NUM ? &xqini_alter_array_1[n] : nullptr;
}

uint32_t
ini_get_desc_count(void)
{
    return INI_DESC_NUM;
}

const ini_desc_item*
ini_get_desc_array_info(void)
{
    return xqini_desc_array;
}

const char*
ini_get_class_str(uint32_t cls)
{
    return cls < 32 ? kClassTitles[cls] : nullptr;
}

/* ---------------------------------------------------------------- stores into a set */

void
ini_set_ini_info_value(ini_info* set, uint32_t n, int32_t value)
{
    // A null set, an unknown number or a parameter of another kind is ignored without a report.
    // The kind test keeps a four-byte store from landing in a double or text field.
    if (set != nullptr && n < INI_PARA_NUM && ini_para_is_integer(n)) {
        memcpy(ini_field_in(set, n), &value, sizeof value);
    }
}

void
ini_set_ini_info_value_double(ini_info* set, uint32_t n, double value)
{
    if (set != nullptr && n < INI_PARA_NUM && ini_para_is_double(n)) {
        memcpy(ini_field_in(set, n), &value, sizeof value);
    }
}

// Returns 0 both for a stored text and for a call that was ignored (null set or text, unknown
// number, not a string parameter), so 0 alone does not prove a store. Negative codes come from the
// validators or from the length test.
int32_t
ini_set_ini_info_value_string(xqenv* env, ini_info* set, uint32_t n, const char* text)
{
    if (set == nullptr || n >= INI_PARA_NUM || !ini_para_is_string(n) || text == nullptr) {
        return 0;
    }
    size_t len = strlen(text);
    // This text is kept as a number: the validator turns it into a mode and the set receives that
    // mode, not the text. On a negative code the old mode stays.
    if (n == INI_PARA_COMMIT_WRITE) {
        int32_t mode = 0;
        int32_t rc = ini_commit_write_str_validate(env, text, &mode);
        if (rc < 0) {
            return rc;
        }
        set->commit_write_mode = mode;
        return 0;
    }
    // The validator is given both the text field and the parsed list of the same set, since each
    // of these two parameters exists in both forms.
    if (n == INI_PARA_INVITED_IP || n == INI_PARA_EXCLUDED_IP) {
        ini_lst* l = n == INI_PARA_INVITED_IP ? &set->invited_ip_lst : &set->excluded_ip_lst;
        return ini_invited_excluded_ip_validate(env, text, ini_txt(set, n), ini_set_ip_lst(l));
    }
    char* field;
    uint32_t cap;
    // The list parameters are written to their inline buffers, whose size is known from the
    // member; the rest take address and capacity from the parameter number.
    switch (n) {
    case INI_PARA_RS_CACHE_TABLES:
        field = set->rs_cache_tables_buf;
        cap = sizeof set->rs_cache_tables_buf;
        break;
    case INI_PARA_LOAD_TABLE:
        field = set->load_table_buf;
        cap = sizeof set->load_table_buf;
        break;
    case INI_PARA_LOAD_HTABLE:
        field = set->load_htable_buf;
        cap = sizeof set->load_htable_buf;
        break;
    case INI_PARA_CLT_CACHE_TABLES:
        field = set->clt_cache_tables_buf;
        cap = sizeof set->clt_cache_tables_buf;
        break;
    case INI_PARA_DB_FILE_NAME_CONVERT:
        field = set->db_file_name_convert_buf;
        cap = sizeof set->db_file_name_convert_buf;
        break;
    default:
        field = ini_txt(set, n);
        cap = ini_txt_cap(n);
        break;
    }
    // A capacity of 0 means there is no room to store into; the call ends quietly, and len >= cap
    // below is never reached with 0.
    if (cap == 0) {
        return 0;
    }
    /* A text without room in its field is refused rather than cut or overrun. */
    if (len >= cap) {
        return -838;
    }
    // Clearing the whole field first supplies the terminator and removes the tail of a longer old
    // text. With a capacity of 129, a text of 128 characters still fits and byte 128 stays zero.
    memset(field, 0, cap);
    memcpy(field, text, len);
    return 0;
}

// The 64-bit value carries either a number or an address. For string and double parameters it is a
// pointer to the text or to the double, with 0 meaning nothing to store; for integers the low 32
// bits are the value, so 0 is stored like other numbers.
void
ini_set_tmp_para_value(uint32_t n, uint64_t value)
{
    if (n >= INI_PARA_NUM) {
        return;
    }
    if (ini_para_is_string(n)) {
        if (value != 0) {
            ini_set_ini_info_value_string(nullptr, &temp_ini_info, n,
                                          (const char*)(uintptr_t)value);
        }
    } else if (ini_para_is_double(n)) {
        if (value != 0) {
            memcpy(xqini_alter_array_1[n].file_value, (const void*)(uintptr_t)value,
                   sizeof(double));
        }
    } else {
        int32_t v = (int32_t)(uint32_t)value;
        memcpy(xqini_alter_array_1[n].file_value, &v, sizeof v);
    }
}

void
ini_set_default_value_for_init(xqenv* env)
{
    ini_set_default_value(env, &default_ini_info);
    ini_set_default_value(env, &temp_ini_info);
}

/* ---------------------------------------------------------------- housekeeping */

void
ini_clear_trash(ini_info* set)
{
    // Releases what a set owns on the heap but not the set. The table and lists built from the
    // parameters go first, then the texts of the list parameters.
    if (set == nullptr) {
        return;
    }
    ini_load_htab_destroy(set);
    ini_file_name_convert_lst_destroy(ini_file_name_convert_lst_get(set));
    ini_ip_lst_destroy(ini_set_ip_lst(&set->invited_ip_lst));
    ini_ip_lst_destroy(ini_set_ip_lst(&set->excluded_ip_lst));
    for (uint32_t n : kListParas) {
        reset_list_ptr(set, n);
    }
    // The temporary set has its list texts released together with the running one; for another set
    // it is left alone.
    if (set == &global_ini_info) {
        for (uint32_t n : kListParas) {
            reset_list_ptr(&temp_ini_info, n);
        }
    }
}

// Releases the parameter storage alone and leaves archive, timer and mal state to others. The lock
// is dropped before the mutex is freed.
void
ini_destroy_only_ini(void)
{
    ini_enter();
    ini_clear_trash(&global_ini_info);
    ini_leave();
    ini_mutex_free();
}

void
ini_destroy(void)
{
    ini_enter();
    ini_clear_trash(&global_ini_info);
    arch_cfg_sys_destroy();
    // timer_ini is read from the running set after ini_clear_trash, which works because that call
    // frees list storage and leaves the plain values in place.
    if (global_ini_info.timer_ini != 0) {
        ntimer_cfg_sys_destroy();
    }
    mal_cfg_sys_destroy();
    ini_leave();
    ini_mutex_free();
}

// Looks for fields that overlap: rows are sorted by offset and neighbours compared. Offsets 100
// and 102 differ by 2, less than the four bytes of an integer, and are reported; 100 and 104 pass.
// Equal offsets pass too, so two rows may share one field.
int32_t
ini_check_ini_info_t(xqenv* env)
{
    (void)env;
    struct ent {
        uint32_t no;
        const char* name;
        uint32_t off;
    };
    std::vector<ent> v;
    v.reserve(INI_PARA_NUM);
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        v.push_back({n, xqini_alter_array_1[n].name, xqini_alter_array_1[n].offset});
    }
    // With ascending offsets the unsigned difference of neighbours below cannot wrap.
    std::stable_sort(v.begin(), v.end(), [](const ent& a, const ent& b) { return a.off < b.off; });
    int32_t bad = 0;
    for (size_t i = 1; i < v.size(); i++) {
        uint32_t d = v[i].off - v[i - 1].off;
        if (d >= 1 && d <= 3) {
            aq_printf_inner(
                "check ini_info. ini(%s,%d)_offset = [%d], ini(%s,%d)_offset = [%d]. \n", v[i].name,
                (int32_t)i, (int32_t)v[i].off, v[i - 1].name, (int32_t)(i - 1),
                (int32_t)v[i - 1].off);
            fflush(stdout);
            elog_st_report(644, 6, v[i].name, (int32_t)i, (int32_t)v[i].off, v[i - 1].name,
                           (int32_t)(i - 1), (int32_t)v[i - 1].off);
            // The scan goes on after a hit, so one run reports all such pairs and the result is 1
            // however many there were.
            bad = 1;
        }
    }
    return bad;
}

/* ---------------------------------------------------------------- debug switches, title */

int32_t
ini_get_global_dbg_show_info(int32_t type)
{
    return type >= 1 && type <= 4 ? g_dbg_show[type - 1] : 0;
}

int32_t
ini_set_global_dbg_show_info(xqenv* env, int32_t type, int32_t value)
{
    // Stays false for a type outside 1 to 4, so an unknown type is refused by the same path as a
    // bad value and never reaches the index type - 1.
    bool ok = false;
    if (type == 1 || type == 2 || type == 4) {
        ok = value == 0 || value == 1;
    } else if (type == 3) {
        // Type 3 is bounded by the parallel degree: the session's own value if it has a parameter
        // block, otherwise the one ini_get_value2 gives. With a degree of 16 the values 0 to 15
        // are accepted, and 127 is the ceiling whatever the degree.
        const sess4* s = env != nullptr ? sess4_get_from_env(env) : nullptr;
        int32_t maxdeg = s != nullptr && s->ini_block != nullptr
                             ? ini_get_sess_value(s->ini_block, INI_PARA_MAX_PARALLEL_DEGREE)
                             : ini_get_value2(env, INI_PARA_MAX_PARALLEL_DEGREE);
        ok = value >= 0 && value < 128 && value < maxdeg;
    }
    if (!ok) {
        xqerr_stk_push(env, -3503, __func__, XQ_SRC_TAG);
        return -3503;
    }
    g_dbg_show[type - 1] = value;
    return 0;
}

// Joins the non-empty address slots with '/' and returns buf. The buffer needs INI_HA_IP_SLOTS *
// INI_HA_IP_LEN bytes: each slot gives at most INI_HA_IP_LEN - 1 characters plus one separator or
// the final terminator. Without addresses the result is the empty string.
char*
ini_ha_inst_check_ip_to_str(char* buf)
{
    buf[0] = '\0';
    size_t len = 0;
    for (uint32_t i = 0; i < INI_HA_IP_SLOTS; i++) {
        char ip[INI_HA_IP_LEN];
        ini_ha_inst_check_ip_get(i, ip);
        if (ip[0] == '\0') {
            continue;
        }
        size_t l = strlen(ip);
        // The separator goes before each address but the first, overwriting the previous
        // terminator, so empty slots leave no doubled or trailing '/'.
        if (len != 0) {
            buf[len++] = '/';
        }
        memcpy(buf + len, ip, l + 1);
        len += l;
    }
    return buf;
}

void
ini_show_title_and_port(void)
{
    const char* sock = global_ini_info.unix_socket_pathname;
    if (sock[0] != '\0') {
        // ESC ]0; up to BEL is the terminal control sequence that sets the window title, so the
        // text shows in the title bar and not in the output.
        aq_printf_inner("\33]0;XQSERVER %s : %d (%s)\a", global_ini_info.ini_path,
                        global_ini_info.port_num, sock);
    } else {
        aq_printf_inner("\33]0;XQSERVER %s : %d \a", global_ini_info.ini_path,
                        global_ini_info.port_num);
    }
}

void
ini_clear_title_and_port(void)
{
    char host[129] = "";
    // One byte less than the buffer is offered and the array starts zeroed, so the name is
    // terminated even if it is cut, and empty if the call fails.
    gethostname(host, sizeof host - 1);
    aq_printf_inner("\33]0; %s \a", host);
}

}  // extern "C"
