// Diagnostic areas of the driver's handles, the SQLSTATE hash and the four
// diagnostic reading calls.
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <initializer_list>

#include "xq/mout.h"
#include "xqodbc_int.h"

extern "C" size_t xqodbc_diag_info_layout(void);

const char DIAG_ISO_CLASS_ORIGIN[] = "ISO 9075";
const char DIAG_ISO_SUBCLASS_ORIGIN[] = "ODBC 3.0";

namespace {

constexpr uint32_t kHashCells = 500;
ddiag_info* xqodbc_diag_hash[kHashCells];

uint32_t
cell_of(int32_t code)
{
    uint32_t k = static_cast<uint32_t>(code);
    k = (k ^ 61) ^ (k >> 16);
    k += k << 3;
    k ^= k >> 4;
    k *= 0x27d4eb2d;
    k ^= k >> 15;
    return k % kHashCells;
}

const char* const kOdbcStates[] = {
    "01S00", "01S01", "01S02", "01S06", "01S07", "07S01", "08S01", "21S01", "21S02",
    "25S01", "25S02", "25S03", "42S01", "42S02", "42S11", "42S12", "42S21", "42S22",
    "HY095", "HY097", "HY098", "HY099", "HY100", "HY101", "HY105", "HY107", "HY109",
    "HY110", "HY111", "HYT00", "HYT01", "IM001", "IM002", "IM003", "IM004", "IM005",
    "IM006", "IM007", "IM008", "IM010", "IM011", "IM012",
};

// The area's lock for one scope; nothing inside takes another area's.
class AreaHold {
public:
    explicit AreaHold(ddiag_area* a) : a_(a)
    {
        while (__atomic_exchange_n(&a_->lock, 1u, __ATOMIC_ACQUIRE) != 0) {
            sched_yield();
        }
    }
    ~AreaHold() { __atomic_store_n(&a_->lock, 0u, __ATOMIC_RELEASE); }
    AreaHold(const AreaHold&) = delete;
    AreaHold& operator=(const AreaHold&) = delete;

private:
    ddiag_area* a_;
};

void
rec_reset(ddiag_rec* r)
{
    r->column = 0;
    r->msg[0] = '\0';
    r->native = 0;
    r->row = 0;
    memcpy(r->state, "00000", 6);
}

ddiag_rec*
rec_at(ddiag_area* a, int32_t n)
{
    ddiag_block* b = &a->first;
    for (int32_t i = (n - 1) / 3; i > 0 && b != nullptr; i--) {
        b = b->next;
    }
    return b != nullptr ? &b->recs[(n - 1) % 3] : nullptr;
}

// The next unused record, adding a block when every one is in use.
ddiag_rec*
rec_next(ddiag_area* a)
{
    int32_t n = a->count + 1;
    if (n > 3 * a->n_blocks) {
        ddiag_block* last = &a->first;
        while (last->next != nullptr) {
            last = last->next;
        }
        auto* nb = static_cast<ddiag_block*>(XQODBC_MALLOC(sizeof(ddiag_block)));
        if (nb == nullptr) {
            return nullptr;
        }
        for (auto& r : nb->recs) {
            rec_reset(&r);
        }
        nb->next = nullptr;
        last->next = nb;
        a->n_blocks++;
    }
    return rec_at(a, n);
}

// A look at a statement's diagnostics counts as a call on the statement, so that
// a disconnect freeing it (as it frees a statement whose last call a driver
// manager follows with a look at its diagnostics) waits for the look to end.
class DiagVisit {
public:
    DiagVisit(int16_t kind, void* h)
        : s_(kind == SQL_HANDLE_STMT ? dstmt_visit_enter(h) : nullptr),
          gone_(kind == SQL_HANDLE_STMT && s_ == nullptr)
    {}
    ~DiagVisit()
    {
        if (s_ != nullptr) {
            dstmt_call_leave(s_);
        }
    }
    DiagVisit(const DiagVisit&) = delete;
    DiagVisit& operator=(const DiagVisit&) = delete;
    // The statement is no (longer a) handle.
    bool gone() const { return gone_; }

private:
    dstmt* s_;
    bool gone_;
};

dcon*
con_of(int16_t kind, void* h)
{
    switch (kind) {
    case SQL_HANDLE_DBC:
        return static_cast<dcon*>(h);
    case SQL_HANDLE_STMT:
        return static_cast<dstmt*>(h)->con;
    case SQL_HANDLE_DESC:
        return ddesc_con(static_cast<ddesc*>(h));
    default:
        return nullptr;
    }
}

denv*
env_of(int16_t kind, void* h)
{
    if (kind == SQL_HANDLE_ENV) {
        return static_cast<denv*>(h);
    }
    dcon* c = con_of(kind, h);
    return c != nullptr ? c->env : nullptr;
}

int32_t
lang_of(int16_t kind, void* h)
{
    if (kind == SQL_HANDLE_ENV) {
        return static_cast<denv*>(h)->lang;
    }
    dcon* c = con_of(kind, h);
    return c != nullptr ? c->lang : 1;
}

// A text field copied like the ODBC text outputs: cut to len - 1 bytes with 1.
SQLRETURN
put_text(const char* s, SQLPOINTER buf, SQLSMALLINT len, SQLSMALLINT* out)
{
    size_t n = strlen(s);
    if (out != nullptr) {
        *out = static_cast<SQLSMALLINT>(n);
    }
    if (buf == nullptr || len <= 0) {
        return SQL_SUCCESS_WITH_INFO;
    }
    if (n < static_cast<size_t>(len)) {
        memcpy(buf, s, n + 1);
        return SQL_SUCCESS;
    }
    memcpy(buf, s, static_cast<size_t>(len) - 1);
    static_cast<char*>(buf)[len - 1] = '\0';
    return SQL_SUCCESS_WITH_INFO;
}

// The row's text in the language: Chinese texts are kept in GB18030 and handed out
// in UTF-8 to a UTF-8 handle; Traditional Chinese goes on to BIG5 for other codes.
const char*
message_text(const ddiag_info* info, int32_t lang, pg_encoding code, char* buf, size_t cap)
{
    const char* src = lang == 0 ? info->text_zhs : lang == 2 ? info->text_zht : nullptr;
    if (src == nullptr || src[0] == '\0') {
        return info->text_en;
    }
    if (lang == 0 && code != PG_UTF8) {
        return src;
    }
    uint64_t chars = 0, used = 0, written = 0;
    char utf8[257];
    if (xq_LocalToUtf(src, strlen(src), PG_GB18030, utf8, sizeof(utf8) - 1, &chars, &used,
                      &written) != 0) {
        return info->text_en;
    }
    utf8[written] = '\0';
    if (code == PG_UTF8) {
        snprintf(buf, cap, "%s", utf8);
        return buf;
    }
    if (xq_UtfToLocal(utf8, written, PG_BIG5, buf, cap - 1, &chars, &used, &written) != 0) {
        return info->text_en;
    }
    buf[written] = '\0';
    return buf;
}

const char*
server_name(int16_t kind, void* h)
{
    dcon* c = con_of(kind, h);
    if (c == nullptr || (kind == SQL_HANDLE_DBC && !c->connected)) {
        return "";
    }
    return c->dsn;
}

struct DynFun {
    int32_t code;
    const char* name;
    int32_t odbc;
};
const DynFun kDynFuns[] = {
    {1, "SELECT CURSOR", 85},
    {2, "INSERT", 50},
    {3, "DELETE WHERE", 19},
    {4, "UPDATE WHERE", 82},
    {6, "CREATE TABLE", 77},
    {7, "DROP TABLE", 32},
    {8, "CREATE VIEW", 84},
    {9, "DROP VIEW", 36},
    {10, "CREATE INDEX", -1},
    {40, "CREATE INDEX", -1},
    {11, "DROP INDEX", -2},
    {41, "DROP INDEX", -2},
    {26, "GRANT", 48},
    {27, "REVOKE", 59},
    {28, "CALL", 7},
    {29, "ALTER TABLE", 4},
    {30, "CREATE SCHEMA", 64},
    {43, "DYNAMIC DELETE CURSOR", 38},
    {44, "DYNAMIC UPDATE CURSOR", 81},
    {76, "CREATE CHARACTER SET", 8},
};

const DynFun*
dyn_fun(int32_t code)
{
    for (const DynFun& f : kDynFuns) {
        if (f.code == code) {
            return &f;
        }
    }
    return nullptr;
}

constexpr int32_t kOutOfRange = -70012;
constexpr int32_t kConvertFailure = -70013;
constexpr int32_t kIllegalCharacter = -70014;
// A number or date-time text the read's buffer cannot hold whole.
constexpr int32_t kBufferNotEnough = -70018;
constexpr int32_t kTooManySessions = -6001;
constexpr int32_t kCancelled = -9988;
// A statement the server ended at its query timeout.
constexpr int32_t kTimeLimit = -9980;

bool
in(int16_t v, std::initializer_list<int16_t> set)
{
    for (int16_t x : set) {
        if (x == v) {
            return true;
        }
    }
    return false;
}

// 1 when the value a refused conversion started from is a number: a numeric
// column read (or a date-time one, with times), or a parameter or bound column of
// a numeric C type. Text and binary values that do not read as the target are no
// numbers out of range.
int32_t
source_is_number(dstmt* s, int32_t src, int32_t column, bool times = false)
{
    if (column < 1 || column > UINT16_MAX) {
        return 0;
    }
    ddesc* d = src == DDIAG_SRC_ROWS     ? &s->ird
               : src == DDIAG_SRC_PARAMS ? s->cur_apd
               : src == DDIAG_SRC_BOUND  ? s->cur_ard
                                         : nullptr;
    if (d == nullptr) {
        return 0;
    }
    int16_t type = 0;
    int32_t len = 0;
    if (vexa_get_desc_field(d->vhdesc, static_cast<uint16_t>(column), VSQL_DESC_CONCISE_TYPE, &type,
                            sizeof(type), &len) != 0) {
        return 0;
    }
    if (src == DDIAG_SRC_ROWS) {
        // BIT, TINYINT, SMALLINT, INT, BIGINT, DEC, REAL, DOUBLE, BOOLEAN, intervals.
        return in(type, {3, 5, 6, 7, 8, 9, 10, 11, 13}) || (type >= 100 && type <= 112) ||
               (times && in(type, {14, 15, 16, 22, 23, 26, 27}));
    }
    // The integer, floating-point, BIT and NUMERIC C types and the intervals.
    return (type >= 1 && type <= 11) || (type >= 16 && type <= 29);
}

void
deal(int16_t kind, void* handle, int16_t vkind, vhandle vh, int32_t rc, int32_t src)
{
    if (rc != -1 && rc != 1) {
        return;
    }
    ddiag_area* a = ddiag_area_of(kind, handle);
    denv* env = env_of(kind, handle);
    if (a == nullptr) {
        return;
    }
    int32_t ver = env != nullptr ? env->odbc_ver : 3;
    int32_t n = 0;
    AreaHold hold(a);
    if (vexa_get_diag_field(vkind, vh, 0, VSQL_DIAG_NUMBER, &n, 4, nullptr) != 0) {
        return;
    }
    for (int32_t i = 1; i <= n && i <= INT16_MAX; i++) {
        int32_t native = 0;
        char msg[DDIAG_MSG_SIZE];
        int16_t tl = 0;
        msg[0] = '\0';
        int32_t r = vexa_get_diag_rec(vkind, vh, static_cast<int16_t>(i), &native, msg,
                                      DDIAG_MSG_SIZE, &tl);
        if (r != 0 && r != 1) {
            continue;
        }
        int64_t row = 0;
        int32_t col = 0;
        vexa_get_diag_field(vkind, vh, static_cast<int16_t>(i), VSQL_DIAG_ROW_NUMBER, &row, 8,
                            nullptr);
        vexa_get_diag_field(vkind, vh, static_cast<int16_t>(i), VSQL_DIAG_COLUMN_NUMBER, &col, 4,
                            nullptr);
        ddiag_rec* d = rec_next(a);
        if (d == nullptr) {
            return;
        }
        d->native = native;
        snprintf(d->msg, sizeof(d->msg), "%s", msg);
        d->row = row;
        d->column = col;
        const ddiag_info* info = xqodbc_diag_info_lookup(native);
        if (info != nullptr) {
            memcpy(d->state, ver == 2 ? info->state2 : info->state3, 6);
        } else {
            const bool conversion = native == kConvertFailure || native == kIllegalCharacter;
            const bool short_read = native == kBufferNotEnough && src == DDIAG_SRC_ROWS;
            int32_t number =
                (conversion || short_read) && kind == SQL_HANDLE_STMT
                    ? source_is_number(static_cast<dstmt*>(handle), src, col, short_read)
                    : 0;
            memcpy(d->state, xqodbc_unlisted_state(native, ver, number), 6);
        }
        a->count++;
    }
}

}  // namespace

extern "C" {

void
xqodbc_cnvt_os_err_desc(const char* text, pg_encoding local, char* out, size_t cap)
{
    int32_t os = 0;
    mout_get_os_code_ex(&os, nullptr);
    uint64_t chars = 0, used = 0, written = 0;
    int32_t rc = -1;
    if (os != local && os == PG_UTF8) {
        rc = xq_UtfToLocal(text, strlen(text), local, out, cap - 1, &chars, &used, &written);
    } else if (os != local && local == PG_UTF8) {
        rc = xq_LocalToUtf(text, strlen(text), os, out, cap - 1, &chars, &used, &written);
    }
    if (rc == 0) {
        out[written] = '\0';
    } else {
        snprintf(out, cap, "%s", text);
    }
}

void
xqodbc_diag_info_init(void)
{
    xqodbc_diag_info_layout();
    memset(xqodbc_diag_hash, 0, sizeof(xqodbc_diag_hash));
    for (auto& r : ddiag_info_table) {
        uint32_t c = cell_of(r.code);
        r.next = xqodbc_diag_hash[c];
        xqodbc_diag_hash[c] = &r;
    }
}

void
xqodbc_diag_info_deinit(void)
{
    memset(xqodbc_diag_hash, 0, sizeof(xqodbc_diag_hash));
}

const ddiag_info*
xqodbc_diag_info_lookup(int32_t code)
{
    for (ddiag_info* r = xqodbc_diag_hash[cell_of(code)]; r != nullptr; r = r->next) {
        if (r->code == code) {
            return r;
        }
    }
    return nullptr;
}

void
ddiag_init(ddiag_area* area)
{
    area->count = 0;
    area->flag = 0;
    area->n_blocks = 1;
    area->lock = 0;
    for (auto& r : area->first.recs) {
        rec_reset(&r);
    }
    area->first.next = nullptr;
}

void
ddiag_deinit(ddiag_area* area)
{
    ddiag_block* b = area->first.next;
    while (b != nullptr) {
        ddiag_block* n = b->next;
        XQODBC_FREE(b);
        b = n;
    }
    area->first.next = nullptr;
    area->n_blocks = 1;
}

void
ddiag_clear(ddiag_area* area)
{
    // Every call starts here, and most find the area empty. Records past the
    // count were reset when they were last cleared or made, and no reader looks
    // past the count, so only the records in use are reset.
    AreaHold hold(area);
    int32_t left = area->count;
    for (ddiag_block* b = &area->first; b != nullptr && left > 0; b = b->next) {
        for (auto& r : b->recs) {
            if (left-- > 0) {
                rec_reset(&r);
            }
        }
    }
    area->count = 0;
    area->flag = 0;
}

const char*
xqodbc_get_dyn_fun_name(int32_t code)
{
    const DynFun* f = dyn_fun(code);
    return f != nullptr ? f->name : "";
}

int32_t
xqodbc_get_dyn_fun_code(int32_t code)
{
    const DynFun* f = dyn_fun(code);
    return f != nullptr ? f->odbc : 0;
}

ddiag_area*
ddiag_area_of(int16_t kind, void* handle)
{
    switch (kind) {
    case SQL_HANDLE_ENV:
        return &static_cast<denv*>(handle)->diag;
    case SQL_HANDLE_DBC:
        return &static_cast<dcon*>(handle)->diag;
    case SQL_HANDLE_STMT:
        return &static_cast<dstmt*>(handle)->diag;
    case SQL_HANDLE_DESC:
        return &static_cast<ddesc*>(handle)->diag;
    default:
        return nullptr;
    }
}

pg_encoding
xqodbc_get_local_code(int16_t kind, void* handle)
{
    if (kind == SQL_HANDLE_ENV) {
        return static_cast<denv*>(handle)->local_code;
    }
    dcon* c = con_of(kind, handle);
    return c != nullptr ? c->local_code : PG_GB18030;
}

int32_t
xqodbc_get_ansi_app(int16_t kind, void* handle)
{
    if (kind != SQL_HANDLE_DBC && kind != SQL_HANDLE_STMT && kind != SQL_HANDLE_DESC) {
        return 0;
    }
    const dcon* c = con_of(kind, handle);
    return c != nullptr ? c->ansi_app : 0;
}

const char*
xqodbc_unlisted_state(int32_t code, int32_t ver, int32_t number)
{
    switch (code) {
    case kOutOfRange:
        return "22003";
    case kConvertFailure:
    case kIllegalCharacter:
        return number != 0 ? "22003" : ver == 2 ? "22005" : "22018";
    case kBufferNotEnough:
        return number != 0 ? "22003" : "HY000";
    case kTooManySessions:
        return "08004";
    case kCancelled:
        return ver == 2 ? "S1008" : "HY008";
    case kTimeLimit:
        return ver == 2 ? "S1T00" : "HYT00";
    default:
        return "HY000";
    }
}

void
ddiag_deal_vexa_return(int16_t kind, void* handle, int16_t vkind, vhandle vh, int32_t rc)
{
    deal(kind, handle, vkind, vh, rc, DDIAG_SRC_NONE);
}

void
ddiag_deal_vexa_stmt(dstmt* s, int32_t rc, int32_t src)
{
    deal(SQL_HANDLE_STMT, s, VSQL_HANDLE_STMT, s->vhstmt, rc, src);
}

int32_t
ddiag_add_xqodbc_err(int16_t kind, void* handle, int32_t code, const char* text)
{
    ddiag_area* a = ddiag_area_of(kind, handle);
    if (a == nullptr) {
        return XQODBC_E_NO_MEMORY;
    }
    denv* env = env_of(kind, handle);
    int32_t ver = env != nullptr ? env->odbc_ver : 3;
    AreaHold hold(a);
    ddiag_rec* d = rec_next(a);
    if (d == nullptr) {
        return XQODBC_E_NO_MEMORY;
    }
    const ddiag_info* info = xqodbc_diag_info_lookup(code);
    d->native = code;
    d->row = 0;
    d->column = 0;
    char conv[257];
    char os_text[DDIAG_MSG_SIZE];
    if (text != nullptr && code == XQODBC_E_INTERNAL) {
        xqodbc_cnvt_os_err_desc(text, xqodbc_get_local_code(kind, handle), os_text,
                                sizeof(os_text));
        text = os_text;
    }
    if (text == nullptr && info != nullptr) {
        text = message_text(info, lang_of(kind, handle), xqodbc_get_local_code(kind, handle), conv,
                            sizeof(conv));
    }
    snprintf(d->msg, sizeof(d->msg), "%s", text != nullptr ? text : "");
    memcpy(d->state, info == nullptr ? "HY000" : ver == 2 ? info->state2 : info->state3, 6);
    a->count++;
    return 0;
}

int32_t
ddiag_add_xqodbc_err_detail(int16_t kind, void* handle, int32_t code, const char* detail)
{
    const ddiag_info* info = xqodbc_diag_info_lookup(code);
    char conv[257];
    const char* base = info == nullptr
                           ? ""
                           : message_text(info, lang_of(kind, handle),
                                          xqodbc_get_local_code(kind, handle), conv, sizeof(conv));
    char text[DDIAG_MSG_SIZE];
    snprintf(text, sizeof(text), "%s: %s", base, detail);
    return ddiag_add_xqodbc_err(kind, handle, code, text);
}

int64_t
xqodbc_nul_at(const void* text, int64_t n, int32_t width)
{
    if (text == nullptr || n <= 0) {
        return -1;
    }
    if (width == 1) {
        const void* z = memchr(text, '\0', static_cast<size_t>(n));
        return z == nullptr ? -1 : static_cast<const char*>(z) - static_cast<const char*>(text);
    }
    const auto* w = static_cast<const SQLWCHAR*>(text);
    for (int64_t i = 0; i < n; i++) {
        if (w[i] == 0) {
            return i;
        }
    }
    return -1;
}

SQLRETURN
xqodbc_nul_refused(int16_t kind, void* handle, const char* what, int64_t pos)
{
    char detail[160];
    snprintf(detail, sizeof(detail), "%s holds a NUL at position %lld of its given length", what,
             static_cast<long long>(pos + 1));
    ddiag_add_xqodbc_err_detail(kind, handle, XQODBC_E_LENGTH, detail);
    return SQL_ERROR;
}

void
ddiag_set_last_pos(int16_t kind, void* handle, int64_t row, int32_t column)
{
    ddiag_area* a = ddiag_area_of(kind, handle);
    if (a == nullptr) {
        return;
    }
    AreaHold hold(a);
    ddiag_rec* d = a->count > 0 ? rec_at(a, a->count) : nullptr;
    if (d != nullptr) {
        d->row = row;
        d->column = column;
    }
}

SQLRETURN SQL_API
SQLGetDiagRec(SQLSMALLINT kind, SQLHANDLE h, SQLSMALLINT rec, SQLCHAR* state, SQLINTEGER* native,
              SQLCHAR* msg, SQLSMALLINT len, SQLSMALLINT* text_len)
{
    if (h == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (kind < SQL_HANDLE_ENV || kind > SQL_HANDLE_DESC) {
        return SQL_ERROR;
    }
    DiagVisit visit(kind, h);
    if (visit.gone() || !xqodbc_live_is(kind, h)) {
        return SQL_INVALID_HANDLE;
    }
    ddiag_area* a = ddiag_area_of(kind, h);
    if (a == nullptr || rec <= 0) {
        return SQL_ERROR;
    }
    AreaHold hold(a);
    if (rec > a->count) {
        return SQL_NO_DATA;
    }
    ddiag_rec* r = rec_at(a, rec);
    if (state != nullptr) {
        memcpy(state, r->state, 6);
    }
    if (native != nullptr) {
        *native = r->native;
    }
    SQLRETURN rc = SQL_SUCCESS;
    size_t n = strlen(r->msg);
    if (msg != nullptr && len > 0) {
        if (n < static_cast<size_t>(len)) {
            memcpy(msg, r->msg, n + 1);
        } else {
            memcpy(msg, r->msg, static_cast<size_t>(len) - 1);
            msg[len - 1] = '\0';
            rc = SQL_SUCCESS_WITH_INFO;
        }
    }
    if (text_len != nullptr) {
        *text_len = static_cast<SQLSMALLINT>(n);
    }
    return rc;
}

SQLRETURN SQL_API
SQLGetDiagField(SQLSMALLINT kind, SQLHANDLE h, SQLSMALLINT rec, SQLSMALLINT id, SQLPOINTER info,
                SQLSMALLINT len, SQLSMALLINT* out)
{
    if (h == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (kind < SQL_HANDLE_ENV || kind > SQL_HANDLE_DESC) {
        return SQL_ERROR;
    }
    DiagVisit visit(kind, h);
    if (visit.gone() || !xqodbc_live_is(kind, h)) {
        return SQL_INVALID_HANDLE;
    }
    ddiag_area* a = ddiag_area_of(kind, h);
    if (a == nullptr) {
        return SQL_ERROR;
    }
    AreaHold hold(a);
    if (rec > 0) {
        if (rec > a->count) {
            return SQL_NO_DATA;
        }
        ddiag_rec* r = rec_at(a, rec);
        const char* text = nullptr;
        switch (id) {
        case SQL_DIAG_ROW_NUMBER:
            if (info != nullptr) {
                memcpy(info, &r->row, 8);
            }
            return SQL_SUCCESS;
        case SQL_DIAG_COLUMN_NUMBER:
            if (info != nullptr) {
                memcpy(info, &r->column, 4);
            }
            return SQL_SUCCESS;
        case SQL_DIAG_NATIVE:
            if (info != nullptr) {
                memcpy(info, &r->native, 4);
            }
            return SQL_SUCCESS;
        case SQL_DIAG_SQLSTATE:
            text = r->state;
            break;
        case SQL_DIAG_MESSAGE_TEXT:
            text = r->msg;
            break;
        case SQL_DIAG_CLASS_ORIGIN:
            text = DIAG_ISO_CLASS_ORIGIN;
            break;
        case SQL_DIAG_SUBCLASS_ORIGIN:
            text = DIAG_ISO_CLASS_ORIGIN;
            for (const char* s : kOdbcStates) {
                if (strcasecmp(s, r->state) == 0) {
                    text = DIAG_ISO_SUBCLASS_ORIGIN;
                }
            }
            break;
        case SQL_DIAG_SERVER_NAME:
            text = server_name(kind, h);
            break;
        case SQL_DIAG_CONNECTION_NAME:
            return SQL_SUCCESS;
        default:
            return SQL_ERROR;
        }
        if (len < 0) {
            return SQL_ERROR;
        }
        return put_text(text, info, len, out);
    }
    switch (id) {
    case SQL_DIAG_RETURNCODE:
        return SQL_SUCCESS;
    case SQL_DIAG_NUMBER:
        if (info != nullptr) {
            memcpy(info, &a->count, 4);
        }
        if (out != nullptr) {
            *out = 4;
        }
        return SQL_SUCCESS;
    case SQL_DIAG_ROW_COUNT:
    case SQL_DIAG_CURSOR_ROW_COUNT: {
        if (kind != SQL_HANDLE_STMT) {
            return SQL_ERROR;
        }
        int64_t n = 0;
        vexa_get_diag_field(VSQL_HANDLE_STMT, static_cast<dstmt*>(h)->vhstmt, 0,
                            VSQL_DIAG_ROW_COUNT, &n, 8, nullptr);
        if (info != nullptr) {
            memcpy(info, &n, 8);
        }
        if (out != nullptr) {
            *out = 8;
        }
        return SQL_SUCCESS;
    }
    case SQL_DIAG_DYNAMIC_FUNCTION:
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE: {
        if (kind != SQL_HANDLE_STMT || (id == SQL_DIAG_DYNAMIC_FUNCTION && len < 0)) {
            return SQL_ERROR;
        }
        int32_t code = 0;
        vexa_get_diag_field(VSQL_HANDLE_STMT, static_cast<dstmt*>(h)->vhstmt, 0,
                            VSQL_DIAG_DYNAMIC_FUNCTION_CODE, &code, 4, nullptr);
        if (id == SQL_DIAG_DYNAMIC_FUNCTION_CODE) {
            int32_t v = xqodbc_get_dyn_fun_code(code);
            if (info != nullptr) {
                memcpy(info, &v, 4);
            }
            if (out != nullptr) {
                *out = 4;
            }
            return SQL_SUCCESS;
        }
        // A cut name still answers 0.
        put_text(xqodbc_get_dyn_fun_name(code), info, len, out);
        return SQL_SUCCESS;
    }
    default:
        return SQL_ERROR;
    }
}

SQLRETURN SQL_API
SQLGetDiagRecW(SQLSMALLINT kind, SQLHANDLE h, SQLSMALLINT rec, SQLWCHAR* state, SQLINTEGER* native,
               SQLWCHAR* msg, SQLSMALLINT len, SQLSMALLINT* text_len)
{
    DiagVisit visit(kind, h);
    if (visit.gone()) {
        return SQL_INVALID_HANDLE;
    }
    char st[6];
    char m[1024];
    SQLRETURN rc = SQLGetDiagRec(kind, h, rec, reinterpret_cast<SQLCHAR*>(st), native,
                                 reinterpret_cast<SQLCHAR*>(m), sizeof(m), nullptr);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        return rc;
    }
    pg_encoding code = xqodbc_get_local_code(kind, h);
    int64_t bytes = 0;
    if (state != nullptr) {
        xqodbc_local_to_w(st, code, state, 12, &bytes);
    }
    SQLWCHAR probe[2];
    if (xqodbc_local_to_w(m, code, probe, sizeof(probe), &bytes) < 0) {
        bytes = 0;
    }
    if (text_len != nullptr) {
        *text_len = static_cast<SQLSMALLINT>(bytes / 2);
    }
    if (msg != nullptr) {
        if (len < 1) {
            return SQL_SUCCESS_WITH_INFO;
        }
        if (xqodbc_local_to_w(m, code, msg, static_cast<size_t>(len) * 2, &bytes) == 1) {
            return SQL_SUCCESS_WITH_INFO;
        }
    }
    return rc;
}

SQLRETURN SQL_API
SQLGetDiagFieldW(SQLSMALLINT kind, SQLHANDLE h, SQLSMALLINT rec, SQLSMALLINT id, SQLPOINTER info,
                 SQLSMALLINT len, SQLSMALLINT* out)
{
    DiagVisit visit(kind, h);
    if (visit.gone()) {
        return SQL_INVALID_HANDLE;
    }
    bool text =
        id == SQL_DIAG_SQLSTATE || (id >= SQL_DIAG_MESSAGE_TEXT && id <= SQL_DIAG_SERVER_NAME);
    if (!(text && rec > 0) && id != SQL_DIAG_DYNAMIC_FUNCTION) {
        return SQLGetDiagField(kind, h, rec, id, info, len, out);
    }
    char buf[1024];
    buf[0] = '\0';
    SQLRETURN rc = SQLGetDiagField(kind, h, rec, id, buf, sizeof(buf), nullptr);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        return rc;
    }
    pg_encoding code = xqodbc_get_local_code(kind, h);
    int64_t bytes = 0;
    SQLWCHAR probe[2];
    if (xqodbc_local_to_w(buf, code, probe, sizeof(probe), &bytes) < 0) {
        bytes = 0;
    }
    if (out != nullptr) {
        *out = static_cast<SQLSMALLINT>(bytes);
    }
    if (info != nullptr) {
        if (len < 2) {
            return SQL_SUCCESS_WITH_INFO;
        }
        if (xqodbc_local_to_w(buf, code, static_cast<SQLWCHAR*>(info), static_cast<size_t>(len),
                              &bytes) == 1) {
            return SQL_SUCCESS_WITH_INFO;
        }
    }
    return rc;
}

}  // extern "C"
