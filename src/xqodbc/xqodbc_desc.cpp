// Descriptor wrappers: the four each statement embeds, explicit descriptors of a
// connection with the statements that use them, and the descriptor calls with the
// ODBC type codes translated to and from the call interface's.
#include <stdio.h>
#include <string.h>

#include "xqodbc_type.h"

namespace {

constexpr int16_t kCharFlag = 10008;
constexpr int16_t kCharSize = 10009;
constexpr int16_t kBindParamType = 10003;

bool
implementation(const ddesc* d)
{
    return d->kind == DDESC_IRD || d->kind == DDESC_IPD;
}

ddesc*
desc_enter(SQLHDESC h)
{
    if (!xqodbc_live_is(SQL_HANDLE_DESC, h)) {
        return nullptr;
    }
    auto* d = static_cast<ddesc*>(h);
    ddiag_clear(&d->diag);
    return d;
}

SQLRETURN
desc_vexa(ddesc* d, int32_t rc)
{
    ddiag_deal_vexa_return(SQL_HANDLE_DESC, d, VSQL_HANDLE_DESC, d->vhdesc, rc);
    return static_cast<SQLRETURN>(rc);
}

SQLRETURN
desc_err(ddesc* d, int32_t code)
{
    ddiag_add_xqodbc_err(SQL_HANDLE_DESC, d, code, nullptr);
    return SQL_ERROR;
}

bool
bad_record(SQLSMALLINT rec)
{
    return static_cast<uint16_t>(rec) >= 32768;
}

int32_t
wide_con(const ddesc* d)
{
    dcon* c = ddesc_con(d);
    return c != nullptr ? c->force_wchar : 0;
}

void
list_add(ddesc* d, duse* u)
{
    os_mutex2_enter(&d->mutex);
    u->next = nullptr;
    u->prev = d->user_tail;
    (d->user_tail != nullptr ? d->user_tail->next : d->user_head) = u;
    d->user_tail = u;
    d->n_users++;
    os_mutex2_exit(&d->mutex);
}

void
list_drop_locked(ddesc* d, duse* u)
{
    (u->prev != nullptr ? u->prev->next : d->user_head) = u->next;
    (u->next != nullptr ? u->next->prev : d->user_tail) = u->prev;
    u->prev = u->next = nullptr;
    d->n_users--;
}

void
list_drop(ddesc* d, duse* u)
{
    os_mutex2_enter(&d->mutex);
    list_drop_locked(d, u);
    os_mutex2_exit(&d->mutex);
}

// The type fields of a record as the call interface holds them.
struct TypeFields {
    int16_t type = 0;
    int16_t concise = 0;
    int16_t prec = 0;
    int16_t scale = 0;
    int64_t length = 0;
    int64_t octets = 0;
};

int32_t
read_type_fields(ddesc* d, uint16_t rec, int32_t wide, TypeFields* t)
{
    struct {
        int16_t field;
        void* value;
        int32_t size;
    } reads[] = {
        {SQL_DESC_TYPE, &t->type, 2},      {SQL_DESC_CONCISE_TYPE, &t->concise, 2},
        {SQL_DESC_PRECISION, &t->prec, 2}, {SQL_DESC_SCALE, &t->scale, 2},
        {SQL_DESC_LENGTH, &t->length, 8},  {SQL_DESC_OCTET_LENGTH, &t->octets, 8},
    };
    for (const auto& r : reads) {
        int32_t rc = wide ? vexa_get_desc_fieldW(d->vhdesc, rec, r.field, r.value, r.size, nullptr)
                          : vexa_get_desc_field(d->vhdesc, rec, r.field, r.value, r.size, nullptr);
        if (rc != 0 && rc != 1) {
            return rc;
        }
    }
    return 0;
}

// The character-length flag of an implementation row record, 0 when unread.
int32_t
char_flag(ddesc* d, uint16_t rec)
{
    int32_t flag = 0;
    if (d->kind != DDESC_IRD ||
        vexa_get_desc_field(d->vhdesc, rec, kCharFlag, &flag, 4, nullptr) != 0) {
        return 0;
    }
    return flag;
}

int64_t
char_size(ddesc* d, uint16_t rec, int64_t length)
{
    int64_t n = 0;
    return vexa_get_desc_field(d->vhdesc, rec, kCharSize, &n, 8, nullptr) == 0 ? n : length;
}

SQLRETURN
get_type_field(ddesc* d, uint16_t rec, int16_t field, SQLPOINTER value, SQLINTEGER* out,
               int32_t wide)
{
    TypeFields t;
    if (int32_t rc = read_type_fields(d, rec, wide, &t); rc != 0) {
        return desc_vexa(d, rc);
    }
    if (out != nullptr) {
        *out = 2;
    }
    if (value == nullptr) {
        return SQL_SUCCESS;
    }
    int16_t v16 = 0;
    int64_t v64 = 0;
    bool big = field == SQL_DESC_LENGTH || field == SQL_DESC_OCTET_LENGTH;
    if (implementation(d)) {
        int32_t flag = char_flag(d, rec);
        if (field == SQL_DESC_LENGTH && flag == 1) {
            t.length = char_size(d, rec, t.length);
        }
        auto len = static_cast<uint64_t>(t.length);
        auto oct = static_cast<uint64_t>(t.octets);
        int16_t mapped =
            xqodbc_vexatype_to_sqltype(field == SQL_DESC_CONCISE_TYPE ? t.concise : t.type, flag,
                                       &len, &oct, &t.prec, &t.scale, wide_con(d));
        switch (field) {
        case SQL_DESC_CONCISE_TYPE:
        case SQL_DESC_TYPE:
            v16 = mapped;
            break;
        case SQL_DESC_LENGTH:
            v64 = static_cast<int64_t>(len);
            break;
        case SQL_DESC_PRECISION:
            v16 = t.prec;
            break;
        case SQL_DESC_SCALE:
            v16 = t.scale;
            break;
        default:
            v64 = static_cast<int64_t>(oct);
            break;
        }
    } else {
        switch (field) {
        case SQL_DESC_CONCISE_TYPE:
            v16 = xqodbc_vexactype_to_octype(t.concise);
            break;
        case SQL_DESC_TYPE:
            v16 = xqodbc_vexactype_to_octype(t.type);
            break;
        case SQL_DESC_LENGTH:
            v64 = t.length;
            break;
        case SQL_DESC_PRECISION:
            v16 = t.prec;
            break;
        case SQL_DESC_SCALE:
            v16 = t.scale;
            break;
        default:
            v64 = t.octets;
            break;
        }
    }
    if (big) {
        memcpy(value, &v64, 8);
    } else {
        memcpy(value, &v16, 2);
    }
    return SQL_SUCCESS;
}

bool
type_field(int16_t field)
{
    switch (field) {
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_TYPE:
    case SQL_DESC_LENGTH:
    case SQL_DESC_PRECISION:
    case SQL_DESC_SCALE:
    case SQL_DESC_OCTET_LENGTH:
        return true;
    default:
        return false;
    }
}

}  // namespace

extern "C" SQLRETURN
SQLGetDescField_inner(SQLHDESC h, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value,
                      SQLINTEGER len, SQLINTEGER* out, int32_t wide)
{
    ddesc* d = desc_enter(h);
    if (d == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (bad_record(rec)) {
        return desc_err(d, XQODBC_E_DESC_INDEX);
    }
    auto r = static_cast<uint16_t>(rec);
    if (field == SQL_DESC_PARAMETER_TYPE) {
        field = kBindParamType;
    }
    if (type_field(field)) {
        return get_type_field(d, r, field, value, out, wide);
    }
    int32_t n = 0;
    int32_t rc = wide ? vexa_get_desc_fieldW(d->vhdesc, r, field, value, len, &n)
                      : vexa_get_desc_field(d->vhdesc, r, field, value, len, &n);
    desc_vexa(d, rc);
    if (rc == 0 || rc == 1) {
        if (field == SQL_DESC_COUNT && value != nullptr) {
            int16_t count = 0;
            memcpy(&count, value, 2);
            if (count < 0) {
                return desc_err(d, XQODBC_E_ATTR);
            }
        }
        if (out != nullptr) {
            *out = n;
        }
    }
    return static_cast<SQLRETURN>(rc);
}

extern "C" SQLRETURN
SQLSetDescField_inner(SQLHDESC h, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value,
                      SQLINTEGER len, int32_t wide)
{
    ddesc* d = desc_enter(h);
    if (d == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (bad_record(rec)) {
        return desc_err(d, XQODBC_E_DESC_INDEX);
    }
    auto r = static_cast<uint16_t>(rec);
    if (field == SQL_DESC_CONCISE_TYPE || field == SQL_DESC_TYPE) {
        auto t = static_cast<int16_t>(reinterpret_cast<intptr_t>(value));
        int16_t mapped = 0;
        if (implementation(d)) {
            int32_t m = field == SQL_DESC_CONCISE_TYPE ? xqodbc_sqltype_to_vexadtype_low(t, &mapped)
                                                       : xqodbc_sqltype_to_vexadtype(t, &mapped);
            if (m < 0) {
                return desc_err(d, m);
            }
        } else {
            mapped = field == SQL_DESC_CONCISE_TYPE ? xqodbc_sqlctype_to_vexactype_low(t)
                                                    : xqodbc_sqlctype_to_vexactype(t);
            if (mapped == XQODBC_TYPE_UNSUPPORTED) {
                return desc_err(d, XQODBC_E_DESC_INCONSISTENT);
            }
        }
        value = reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(mapped));
    } else if (field == SQL_DESC_PARAMETER_TYPE) {
        field = kBindParamType;
    } else if (field == SQL_DESC_COUNT && (reinterpret_cast<uintptr_t>(value) & 0x8000) != 0) {
        return desc_err(d, XQODBC_E_ATTR);
    }
    return desc_vexa(d, wide ? vexa_set_desc_fieldW(d->vhdesc, r, field, value, len)
                             : vexa_set_desc_field(d->vhdesc, r, field, value, len));
}

extern "C" SQLRETURN
SQLGetDescRec_inner(SQLHDESC h, SQLSMALLINT rec, void* name, SQLSMALLINT buf_len,
                    SQLSMALLINT* name_len, SQLSMALLINT* type, SQLSMALLINT* subtype, SQLLEN* length,
                    SQLSMALLINT* prec, SQLSMALLINT* scale, SQLSMALLINT* nullable, int32_t wide)
{
    ddesc* d = desc_enter(h);
    if (d == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (bad_record(rec)) {
        return desc_err(d, XQODBC_E_DESC_INDEX);
    }
    auto r = static_cast<uint16_t>(rec);
    int16_t t = 0, p = 0, sc = 0;
    slength l = 0;
    int32_t rc;
    if (wide) {
        int16_t bytes = buf_len > 0 ? xqodbc_wide_buf_bytes(buf_len) : buf_len;
        rc = vexa_get_desc_recW(d->vhdesc, r, name, bytes, name_len, &t, subtype, &l, &p, &sc,
                                nullable);
    } else {
        rc = vexa_get_desc_rec(d->vhdesc, r, static_cast<char*>(name), buf_len, name_len, &t,
                               subtype, &l, &p, &sc, nullable);
    }
    desc_vexa(d, rc);
    if (rc != 0 && rc != 1) {
        return static_cast<SQLRETURN>(rc);
    }
    if (wide && name_len != nullptr) {
        *name_len = static_cast<SQLSMALLINT>(*name_len / 2);
    }
    if (implementation(d)) {
        int32_t flag = char_flag(d, r);
        if (flag == 1) {
            l = char_size(d, r, l);
        }
        auto ul = static_cast<uint64_t>(l);
        t = xqodbc_vexatype_to_sqltype(t, flag, &ul, nullptr, &p, &sc, wide_con(d));
        l = static_cast<slength>(ul);
    } else {
        t = xqodbc_vexactype_to_octype(t);
    }
    if (type != nullptr) {
        *type = t;
    }
    if (length != nullptr) {
        *length = l;
    }
    if (prec != nullptr) {
        *prec = p;
    }
    if (scale != nullptr) {
        *scale = sc;
    }
    return static_cast<SQLRETURN>(rc);
}

extern "C" {

dcon*
ddesc_con(const ddesc* d)
{
    if (d->kind == DDESC_EXPLICIT) {
        return static_cast<dcon*>(d->owner);
    }
    return static_cast<dstmt*>(d->owner)->con;
}

int32_t
ddesc_init(void* owner, int32_t kind, ddesc* d)
{
    static const int32_t kIds[] = {0, VSQL_ATTR_IMP_ROW_DESC, VSQL_ATTR_IMP_PARAM_DESC,
                                   VSQL_ATTR_APP_ROW_DESC, VSQL_ATTR_APP_PARAM_DESC};
    d->owner = owner;
    d->kind = kind;
    ddiag_init(&d->diag);
    if (kind < DDESC_IRD || kind > DDESC_APD) {
        return 0;
    }
    int32_t rc = vexa_get_stmt_attr(static_cast<dstmt*>(owner)->vhstmt, kIds[kind], &d->vhdesc,
                                    sizeof(d->vhdesc), nullptr);
    xqodbc_live_add(SQL_HANDLE_DESC, d);
    return rc;
}

void
ddesc_deinit(ddesc* d)
{
    if (d->kind != DDESC_EXPLICIT) {
        xqodbc_live_remove(d);
    }
    ddiag_deinit(&d->diag);
}

int32_t
ddesc_init_u(dcon* con, ddesc* d, char* err, size_t cap)
{
    memset(d, 0, sizeof(*d));
    ddesc_init(con, DDESC_EXPLICIT, d);
    char why[OS_ERR_DESC_SIZE] = "";
    if (!di_create_mutex_with_desc(&xqodbc_mem_mgmt, &d->mutex, why, __FILE__, __LINE__)) {
        if (err != nullptr && cap > 0) {
            snprintf(err, cap, "%s", why);
        }
        ddiag_deinit(&d->diag);
        return 0;
    }
    return 1;
}

void
ddesc_deinit_u(ddesc* d)
{
    ddiag_deinit(&d->diag);
    di_free_mutex_with_desc(&xqodbc_mem_mgmt, &d->mutex, nullptr);
}

void
ddesc_use(dstmt* s, int32_t row, ddesc* d)
{
    ddesc** cur = row ? &s->cur_ard : &s->cur_apd;
    ddesc* own = row ? &s->ard : &s->apd;
    duse* node = row ? &s->ard_use : &s->apd_use;
    ddesc* next = d == nullptr || d == own ? own : d;
    if (*cur == next) {
        return;
    }
    if ((*cur)->kind == DDESC_EXPLICIT) {
        list_drop(*cur, node);
    }
    if (next->kind == DDESC_EXPLICIT) {
        list_add(next, node);
    }
    *cur = next;
}

SQLRETURN
ddesc_alloc(dcon* con, void** out)
{
    *out = nullptr;
    ddiag_clear(&con->diag);
    auto* d = static_cast<ddesc*>(XQODBC_MALLOC(sizeof(ddesc)));
    if (d == nullptr) {
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, con, XQODBC_E_NO_MEMORY, nullptr);
        return SQL_ERROR;
    }
    char why[OS_ERR_DESC_SIZE] = "";
    if (!ddesc_init_u(con, d, why, sizeof(why))) {
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, con, XQODBC_E_INTERNAL, why);
        XQODBC_FREE(d);
        return SQL_ERROR;
    }
    int32_t rc = vexa_alloc_desc(con->vhcon, &d->vhdesc);
    ddiag_deal_vexa_return(SQL_HANDLE_DBC, con, VSQL_HANDLE_DBC, con->vhcon, rc);
    if (rc != 0 && rc != 1) {
        ddesc_deinit_u(d);
        XQODBC_FREE(d);
        return static_cast<SQLRETURN>(rc);
    }
    os_mutex2_enter(&con->mutex);
    con->n_descs++;
    d->next = con->desc_head;
    (con->desc_head != nullptr ? con->desc_head->prev : con->desc_tail) = d;
    con->desc_head = d;
    os_mutex2_exit(&con->mutex);
    if (xqodbc_live_add(SQL_HANDLE_DESC, d) != 0) {
        ddesc_free(d);
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, con, XQODBC_E_NO_MEMORY, nullptr);
        return SQL_ERROR;
    }
    *out = d;
    return SQL_SUCCESS;
}

SQLRETURN
ddesc_free(void* desc)
{
    auto* d = static_cast<ddesc*>(desc);
    ddiag_clear(&d->diag);
    if (d->kind != DDESC_EXPLICIT) {
        // A statement's own descriptor lives and dies with the statement.
        return desc_err(d, XQODBC_E_DESC_INCONSISTENT);
    }
    int32_t rc = vexa_free_desc(d->vhdesc);
    desc_vexa(d, rc);
    if (rc != 0 && rc != 1) {
        return static_cast<SQLRETURN>(rc);
    }
    os_mutex2_enter(&d->mutex);
    while (d->user_head != nullptr) {
        duse* u = d->user_head;
        dstmt* s = u->stmt;
        if (u == &s->apd_use) {
            s->cur_apd = &s->apd;
        } else {
            s->cur_ard = &s->ard;
        }
        list_drop_locked(d, u);
    }
    os_mutex2_exit(&d->mutex);
    dcon* con = static_cast<dcon*>(d->owner);
    os_mutex2_enter(&con->mutex);
    con->n_descs--;
    (d->prev != nullptr ? d->prev->next : con->desc_head) = d->next;
    (d->next != nullptr ? d->next->prev : con->desc_tail) = d->prev;
    os_mutex2_exit(&con->mutex);
    xqodbc_live_remove(d);
    ddesc_deinit_u(d);
    XQODBC_FREE(d);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API
SQLGetDescField(SQLHDESC h, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value, SQLINTEGER len,
                SQLINTEGER* out)
{
    return SQLGetDescField_inner(h, rec, field, value, len, out, 0);
}

SQLRETURN SQL_API
SQLGetDescFieldW(SQLHDESC h, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value, SQLINTEGER len,
                 SQLINTEGER* out)
{
    return SQLGetDescField_inner(h, rec, field, value, len, out, 1);
}

SQLRETURN SQL_API
SQLSetDescField(SQLHDESC h, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value, SQLINTEGER len)
{
    return SQLSetDescField_inner(h, rec, field, value, len, 0);
}

SQLRETURN SQL_API
SQLSetDescFieldW(SQLHDESC h, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value, SQLINTEGER len)
{
    return SQLSetDescField_inner(h, rec, field, value, len, 1);
}

SQLRETURN SQL_API
SQLGetDescRec(SQLHDESC h, SQLSMALLINT rec, SQLCHAR* name, SQLSMALLINT buf_len,
              SQLSMALLINT* name_len, SQLSMALLINT* type, SQLSMALLINT* subtype, SQLLEN* length,
              SQLSMALLINT* prec, SQLSMALLINT* scale, SQLSMALLINT* nullable)
{
    return SQLGetDescRec_inner(h, rec, name, buf_len, name_len, type, subtype, length, prec, scale,
                               nullable, 0);
}

SQLRETURN SQL_API
SQLGetDescRecW(SQLHDESC h, SQLSMALLINT rec, SQLWCHAR* name, SQLSMALLINT buf_len,
               SQLSMALLINT* name_len, SQLSMALLINT* type, SQLSMALLINT* subtype, SQLLEN* length,
               SQLSMALLINT* prec, SQLSMALLINT* scale, SQLSMALLINT* nullable)
{
    return SQLGetDescRec_inner(h, rec, name, buf_len, name_len, type, subtype, length, prec, scale,
                               nullable, 1);
}

SQLRETURN SQL_API
SQLSetDescRec(SQLHDESC h, SQLSMALLINT rec, SQLSMALLINT type, SQLSMALLINT subtype, SQLLEN length,
              SQLSMALLINT prec, SQLSMALLINT scale, SQLPOINTER data, SQLLEN* str_len, SQLLEN* ind)
{
    ddesc* d = desc_enter(h);
    if (d == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (bad_record(rec)) {
        return desc_err(d, XQODBC_E_DESC_INDEX);
    }
    int16_t mapped = 0;
    if (implementation(d)) {
        if (xqodbc_sqltype_to_vexadtype(type, &mapped) < 0) {
            return desc_err(d, XQODBC_E_DESC_INCONSISTENT);
        }
    } else {
        mapped = xqodbc_sqlctype_to_vexactype(type);
        if (mapped == XQODBC_TYPE_UNSUPPORTED) {
            return desc_err(d, XQODBC_E_DESC_INCONSISTENT);
        }
    }
    int32_t rc = vexa_set_desc_rec(d->vhdesc, static_cast<uint16_t>(rec), mapped, subtype, length,
                                   prec, scale, data, reinterpret_cast<slength*>(str_len),
                                   reinterpret_cast<slength*>(ind));
    return desc_vexa(d, rc);
}

// The copy's diagnostics belong to the target, the descriptor that changes.
SQLRETURN SQL_API
SQLCopyDesc(SQLHDESC src, SQLHDESC dst)
{
    if (!xqodbc_live_is(SQL_HANDLE_DESC, src)) {
        return SQL_INVALID_HANDLE;
    }
    ddesc* d = desc_enter(dst);
    if (d == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return desc_vexa(d, vexa_copy_desc(static_cast<ddesc*>(src)->vhdesc, d->vhdesc));
}

}  // extern "C"
