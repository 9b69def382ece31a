// Parameter binding: the application and implementation records of a marker, the
// declared types a server accepts, unbinding, counting and describing parameters,
// and the consistency check made before an execution.
#include <stdio.h>
#include <string.h>

#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "vexa_trace.h"
#include "vexa_bind_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

namespace {

constexpr int32_t kWideCodePage = 12;
constexpr uint64_t kCharMax = 32767;
constexpr uint64_t kVarMin = 8188;

// A plain range test, which relies on the interval codes being consecutive from VSQL_INTERVAL_YEAR
// to VSQL_INTERVAL_MINUTE_TO_SECOND.
bool
is_interval_sql(int32_t t)
{
    return t >= VSQL_INTERVAL_YEAR && t <= VSQL_INTERVAL_MINUTE_TO_SECOND;
}

// Types whose decimal digits are fraction digits: TIME, TIMESTAMP and their
// zoned forms, and the intervals with seconds.
bool
has_fraction(int32_t t)
{
    switch (t) {
    case VSQL_TIME:
    case VSQL_TIMESTAMP:
    case VSQL_TIME_TZ:
    case VSQL_TIMESTAMP_TZ:
    case VSQL_INTERVAL_SECOND:
    case VSQL_INTERVAL_DAY_TO_SECOND:
    case VSQL_INTERVAL_HOUR_TO_SECOND:
    case VSQL_INTERVAL_MINUTE_TO_SECOND:
        return true;
    default:
        return false;
    }
}

// Record numbers start at 1. Callers compare n with the descriptor's count, or grow the
// descriptor, before they ask for a record.
vexa_ad_rec*
ad_rec(vhdesc_t* d, uint16_t n)
{
    return static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(d, n));
}

vexa_ipd_rec*
ipd_rec(vhdesc_t* d, uint16_t n)
{
    return static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(d, n));
}

// Walks the markers of one descriptor pair and stops at the first that cannot be executed, leaving
// a diagnostic on the statement. Only markers that are described and take input are held against
// their binding.
int32_t
check_pair(vhstmt_t* stmt, vhdesc_t* ipd, vhdesc_t* apd, uint16_t count)
{
    for (uint16_t i = 1; i <= count && i <= vexa_get_desc_count(ipd); i++) {
        vexa_ipd_rec* ir = ipd_rec(ipd, i);
        // A value of -1 means that no mode has been set yet, so it is derived from the kind given
        // at the bind and kept in the record.
        if (ir->col.param_kind == -1) {
            ir->col.param_kind = vexa_param_kind_mode(ir->bind_param_type);
        }
        if (!ir->described || ir->col.param_kind == 1) {
            continue;
        }
        // The application descriptor may be shorter than the implementation one. With three
        // described input markers and only the first two bound, its count is 2, so marker 3 gets a
        // null record and the execution is refused.
        vexa_ad_rec* ar = i <= vexa_get_desc_count(apd) ? ad_rec(apd, i) : nullptr;
        if (ar == nullptr || !ar->bound) {
            return vexa_prep_fail(stmt, VEXA_E_PARAM_COUNT);
        }
        // The marker is known to take input by now, and an output-only binding supplies no value
        // for it.
        if (ir->bind_param_type == VSQL_PARAM_OUTPUT ||
            ir->bind_param_type == VSQL_PARAM_OUTPUT_STREAM) {
            return vexa_prep_fail(stmt, VEXA_E_BIND_TYPE);
        }
    }
    return 0;
}

}  // namespace

extern "C" {

int32_t
vexa_is_valid_param_type(int32_t kind)
{
    return kind == 1 || kind == 2 || kind == 4 || kind == 8 || kind == 16;
}

// The stream kinds share the mode of their plain forms. An unknown kind comes out as input, so
// vexa_bind_param_inner checks it with vexa_is_valid_param_type first.
int16_t
vexa_param_kind_mode(int32_t kind)
{
    switch (kind) {
    case VSQL_PARAM_INPUT_OUTPUT:
    case VSQL_PARAM_INPUT_OUTPUT_STREAM:
        return 2;
    case VSQL_PARAM_OUTPUT:
    case VSQL_PARAM_OUTPUT_STREAM:
        return 1;
    default:
        return 0;
    }
}

// col_size and digits are read and may be changed in place, so a caller has to go on with the
// adjusted values, not with the ones it passed in.
int32_t
vexa_is_valid_d_type(vhcon_t* con, int16_t sql, uint64_t* col_size, int16_t* digits)
{
    const uint16_t ver = con->msg_ver;
    switch (sql) {
    case VSQL_CHAR:
    case VSQL_VARCHAR:
    case VSQL_BINARY:
    case VSQL_VARBINARY:
        // Sizes are brought into range instead of being refused: VARCHAR with 40000 becomes 32767
        // and with 0 becomes 1. CHAR keeps a size of 0 from message version 20 on, and the
        // compatibility branch of vexa_bind_param_inner sends just that.
        if (*col_size > kCharMax) {
            *col_size = kCharMax;
        } else if (*col_size == 0 && !(sql == VSQL_CHAR && ver >= 20)) {
            *col_size = 1;
        }
        return VEXA_W_SUCCESS;
    case VSQL_BIT:
    case VSQL_TINYINT:
    case VSQL_SMALLINT:
    case VSQL_INT:
    case VSQL_BIGINT:
    case VSQL_FLOAT:
    case VSQL_DOUBLE:
    case VSQL_BLOB:
    case VSQL_BOOLEAN:
    case VSQL_DATE:
    case VSQL_CLOB:
    case VSQL_CLASS:
    case VSQL_RECORD:
    case VSQL_ARRAY:
    case VSQL_SARRAY:
    case VSQL_ROWID:
    case VSQL_INTERVAL_YEAR:
    case VSQL_INTERVAL_MONTH:
    case VSQL_INTERVAL_DAY:
    case VSQL_INTERVAL_HOUR:
    case VSQL_INTERVAL_MINUTE:
    case VSQL_INTERVAL_YEAR_TO_MONTH:
    case VSQL_INTERVAL_DAY_TO_HOUR:
    case VSQL_INTERVAL_DAY_TO_MINUTE:
    case VSQL_INTERVAL_HOUR_TO_MINUTE:
    case VSQL_RSET:
    case VSQL_BFILE:
        return VEXA_W_SUCCESS;
    case VSQL_DEC:
        // A scale of 129 has its own rule, a precision of at most 126. Otherwise the scale must
        // lie between 0 and the precision, and the precision must not exceed 38: precision 10 with
        // scale 2 passes, precision 5 with scale 6 does not.
        if (*digits == 129) {
            return *col_size <= 126 ? VEXA_W_SUCCESS : VEXA_E_PREC_SCALE;
        }
        return *col_size <= 38 && *digits >= 0 && static_cast<uint64_t>(*digits) <= *col_size
                   ? VEXA_W_SUCCESS
                   : VEXA_E_PREC_SCALE;
    case VSQL_TIME:
    case VSQL_TIME_TZ:
    case VSQL_INTERVAL_SECOND:
    case VSQL_INTERVAL_DAY_TO_SECOND:
    case VSQL_INTERVAL_HOUR_TO_SECOND:
    case VSQL_INTERVAL_MINUTE_TO_SECOND:
        // Only the fraction digits are checked. The leading precision of an interval comes from
        // col_size and is limited later, in the bind itself.
        return *digits >= 0 && *digits <= 6 ? VEXA_W_SUCCESS : VEXA_E_PREC_SCALE;
    case VSQL_TIMESTAMP:
    case VSQL_TIMESTAMP_TZ: {
        const int32_t client = con->env != nullptr ? con->env->client_type : 0;
        // For these two client types an older server gets 6 fraction digits whatever was declared.
        // With message version 7, a declared 9 is thus accepted as 6 for client type 7 but refused
        // for client type 1; from version 8 on, 9 is valid for both.
        if ((client == 7 || client == 8) && ver < 8) {
            *digits = 6;
        }
        if (*digits < 0 || (*digits > 6 && ver < 8) || *digits > 9) {
            return VEXA_E_PREC_SCALE;
        }
        return VEXA_W_SUCCESS;
    }
    default:
        return VEXA_E_DATABASE_TYPE;
    }
}

// The arguments are checked first, then both descriptors are grown, and only then is the record
// filled. The record counts as bound only after its last field is set, so check_pair does not
// accept a half-written binding.
int32_t
vexa_bind_param_inner(vhstmt_t* stmt, uint16_t param_no, int16_t kind, int16_t ctype, int16_t sql,
                      uint64_t col_size, int16_t digits, void* buf, int64_t buf_len, int64_t* ind,
                      int64_t* written, int32_t pair)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    vhcon_t* con = stmt->con;
    vhdesc_t* ipd = pair == 1 ? &stmt->fe_ipd : &stmt->imp_ipd;
    vhdesc_t* apd = pair == 1 ? &stmt->fe_apd : stmt->cur_apd;
    // A refused bind leaves the pair unbound, also when it was bound before: the
    // application must not execute with a binding it just failed to replace.
    auto refuse = [&](int32_t code) {
        // Number 0 and numbers beyond the count have no record to unbind, and a refusal does not
        // create one.
        if (param_no != 0 && param_no <= vexa_get_desc_count(apd)) {
            ad_rec(apd, param_no)->bound = 0;
        }
        return vexa_prep_fail(stmt, code);
    };
    // A declared type the server cannot take names the parameter and its size. The
    // record of the parameter stays, unbound, so that an execute run anyway
    // prepares the text and is refused for the missing value instead of sending a
    // request without it.
    auto refuse_type = [&](int32_t code) {
        if (vexa_get_desc_count(apd) < param_no && vexa_set_desc_count(apd, param_no) < 0) {
            return refuse(code);
        }
        ad_rec(apd, param_no)->bound = 0;
        // The order matters: vexa_prep_fail leaves the record, and the text is then appended to
        // the record at the current count, which is the newest one.
        vexa_prep_fail(stmt, code);
        // The longest text, with a 20-digit size and a negative five-digit scale, takes 73 bytes
        // with its NUL.
        char what[96];
        snprintf(what, sizeof(what), "parameter %u, column size %llu, decimal digits %d",
                 static_cast<unsigned>(param_no), static_cast<unsigned long long>(col_size),
                 static_cast<int>(digits));
        vexa_diag_append_text(&stmt->diag, stmt->diag.count, what);
        return -1;
    };
    if (param_no == 0) {
        return refuse(VEXA_E_DESC_INDEX);
    }
    if (!vexa_is_valid_param_type(kind)) {
        return refuse(VEXA_E_BIND_TYPE);
    }
    // An input needs at least one of the two pointers; a null buffer is accepted when an indicator
    // is given.
    if (kind != VSQL_PARAM_OUTPUT && buf == nullptr && ind == nullptr) {
        return refuse(VEXA_E_ARGUMENT);
    }
    // A null output buffer with a positive length contradicts itself for a type of variable
    // length. For a fixed-length type the length is not held against it.
    if (kind == VSQL_PARAM_OUTPUT && !vexa_ctype_is_fix_len(ctype) && buf == nullptr &&
        buf_len > 0) {
        return refuse(VEXA_E_ARGUMENT);
    }
    // Adjusts col_size and digits in place; the code below stores the adjusted values in the
    // record.
    rc = vexa_is_valid_d_type(con, sql, &col_size, &digits);
    if (rc != VEXA_W_SUCCESS) {
        // Only a precision or scale out of range keeps a record for the parameter and names its
        // sizes; an unknown type takes the plain refusal, which does not grow the descriptor.
        return rc == VEXA_E_PREC_SCALE ? refuse_type(rc) : refuse(rc);
    }
    if (buf_len < 0) {
        return refuse(VEXA_E_LENGTH);
    }
    if (ctype == VSQL_C_LOB_HANDLE && sql != VSQL_BLOB && sql != VSQL_CLOB) {
        return refuse(VEXA_E_DATABASE_TYPE);
    }
    if (vexa_get_desc_count(apd) < param_no) {
        rc = vexa_set_desc_count(apd, param_no);
        if (rc != VEXA_W_SUCCESS) {
            return refuse(rc);
        }
    }
    if (vexa_get_desc_count(ipd) < param_no) {
        rc = vexa_set_desc_count(ipd, param_no);
        if (rc != VEXA_W_SUCCESS) {
            return refuse(rc);
        }
    }
    vexa_ad_rec* ar = ad_rec(apd, param_no);
    vexa_ipd_rec* ir = ipd_rec(ipd, param_no);
    // Cleared before the fields are overwritten, since a rebind reuses a record that may still be
    // marked as bound.
    ar->bound = 0;
    // The record's context follows the connection as it is now (the record may
    // have been made before the login); the bound object descriptor stays.
    void* obj_desc = ar->zone.obj_desc;
    vexa_init_zone_info(&ar->zone, con);
    ar->zone.obj_desc = obj_desc;
    int16_t c = ctype;
    // Has to be taken before c is rewritten. VSQL_C_CHAR, VSQL_C_NCHAR and VSQL_C_WCHAR all end up
    // as VSQL_C_NCHAR, and afterwards only this flag and app_code tell them apart: 0 with the
    // local code page, 1 with the local code page, and 1 with the wide code page.
    ar->zone.char_flag = c == VSQL_C_CHAR ? 0 : 1;
    if (c == VSQL_C_CHAR) {
        c = VSQL_C_NCHAR;
    }
    // Wide text names its own code page in the binding; the connection's local
    // code page stays in the code record, where the converters turn UTF-16 text
    // into the local text they read numbers and dates from.
    int32_t code_page = static_cast<int32_t>(con->local_code);
    if (c == VSQL_C_WCHAR) {
        c = VSQL_C_NCHAR;
        code_page = kWideCodePage;
    }
    ar->zone.app_code = code_page;
    ir->bind_param_type = kind;
    ar->type.concise_type = c;
    // In prepare state 2 the mode already in the record stays, and check_pair holds the binding
    // against it. In other states the mode follows the binding, so check_pair passes over an
    // output binding.
    if (stmt_is_prepared(stmt) != 2) {
        ir->col.param_kind = vexa_param_kind_mode(kind);
    }
    // Intervals and date-times are stored in two levels: type holds the general class, dt_code the
    // member within it, and concise_type, set above, the exact C type. Both range tests rely on
    // consecutive codes.
    if (c >= VSQL_C_INTERVAL_YEAR && c <= VSQL_C_INTERVAL_MINUTE_TO_SECOND) {
        ar->type.type = VSQL_INTERVAL;
        ar->type.dt_code = ir->type.dt_code = vexa_get_interval_code_from_ctype(c);
        ar->type.dt_precision = 2;
    } else if (c >= VSQL_C_DATE && c <= VSQL_C_TIMESTAMP) {
        ar->type.type = VSQL_DATETIME;
        ar->type.dt_code = ir->type.dt_code = vexa_get_interval_code_from_ctype(c);
    } else {
        ar->type.type = c;
        ar->type.dt_code = 0;
    }
    ar->type.octet_length = buf_len;
    ar->zone.tz = con->time_zone;
    ar->zone.tz2 = con->db_tz;
    ar->zone.compat_flag = con->compat_flag;
    // Only addresses are stored, not the data, so the application's buffer and length variables
    // must stay valid for as long as the binding is used. The same pointer serves as indicator and
    // as octet length.
    ar->data_ptr = buf;
    ar->ind_ptr = ind;
    ar->oct_len_ptr = ind;
    ar->written_ptr = written;

    // Must run before the size floor below, because a CHAR or BINARY turned into its variable form
    // is then raised too. With message version 19, CHAR of size 10 becomes VARCHAR of size 8188;
    // with version 20 it stays CHAR and its size becomes 0.
    if (ar->zone.compat_flag == 1) {
        if (sql == VSQL_CHAR) {
            if (con->msg_ver < 20) {
                sql = VSQL_VARCHAR;
            } else {
                col_size = 0;
            }
        } else if (sql == VSQL_BINARY) {
            sql = VSQL_VARBINARY;
        }
    }
    // Small sizes are raised and larger ones kept: 10 becomes 8188, 20000 stays 20000.
    if ((sql == VSQL_VARCHAR || sql == VSQL_VARBINARY) && col_size < kVarMin) {
        col_size = kVarMin;
    } else if (sql == VSQL_BFILE) {
        // A file handle has a fixed size and scale, whatever the caller declared.
        col_size = 512;
        digits = 6;
    } else if (is_interval_sql(sql)) {
        // For an interval the declared size is the leading precision, held to at most 9 digits.
        ir->type.dt_precision = static_cast<int32_t>(col_size > 9 ? 9 : col_size);
    }

    ir->derived = 0;
    ir->type.type = sql;
    ir->type.concise_type = sql;
    ir->type.octet_length = buf_len;
    // The precision field has 16 bits, so a larger size is capped there. A CLOB declared with
    // 100000 gets precision 32767, while its length keeps the full 100000.
    const auto size16 = static_cast<int16_t>(col_size > 0x7FFF ? 0x7FFF : col_size);
    // Where size and digits go depends on the type, and desc_param_inner reads them back by the
    // same split. DEC, FLOAT and DOUBLE keep the size in precision, and their length is not set
    // here. Types with fraction digits keep the digits in precision, and other types the capped
    // size.
    if (sql == VSQL_DEC || sql == VSQL_FLOAT || sql == VSQL_DOUBLE) {
        ir->type.precision = size16;
        ir->type.scale = digits;
    } else if (has_fraction(sql)) {
        ir->type.length = static_cast<int64_t>(col_size);
        ir->type.precision = digits;
        ir->type.scale = digits;
    } else {
        ir->type.length = static_cast<int64_t>(col_size);
        ir->type.precision = size16;
        ir->type.scale = digits;
    }
    ar->bound = 1;
    return 0;
}

// The field-encryption pair is looked at only when the connection uses that mode and the ordinary
// pair has passed, so a failed check reports a single parameter.
int32_t
vexa_check_bind_params(vhstmt_t* stmt)
{
    int32_t rc =
        check_pair(stmt, &stmt->imp_ipd, stmt->cur_apd, vexa_get_param_count(&stmt->imp_ipd));
    if (rc == 0 && stmt->con->fe_mode) {
        rc = check_pair(stmt, &stmt->fe_ipd, &stmt->fe_apd, vexa_get_fe_param_count(&stmt->fe_ipd));
    }
    return rc;
}

int32_t
vexa_inc_param_info_arr(void*** arr, uint32_t n)
{
    // n is the number of entries in use. Widening it before the addition keeps the sum from
    // wrapping in 32 bits.
    const size_t want = (static_cast<size_t>(n) + VEXA_PARAM_INFO_STEP) * sizeof(void*);
    auto** grown = static_cast<void**>(di_malloc(&vexa_mem_mgmt, want, __FILE__, __LINE__));
    if (grown == nullptr) {
        return VEXA_EC_OUT_OF_MEMORY;
    }
    memcpy(grown, *arr, static_cast<size_t>(n) * sizeof(void*));
    // Tells the caller's fixed array from an allocated one by its size alone, so callers have to
    // grow in full steps. At n = 128 the old array is the fixed one and is kept while 256 entries
    // are allocated; at n = 256 the old array came from here and is freed.
    if (n > VEXA_PARAM_INFO_STEP) {
        di_free(&vexa_mem_mgmt, *arr);
    }
    *arr = grown;
    return VEXA_W_SUCCESS;
}

}  // extern "C"

namespace {

// Resets only the current application descriptor and the ordinary implementation descriptor; the
// field-encryption pair keeps its bindings.
int32_t
unbind_inner(vhstmt_t* stmt)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    vexa_reset_desc(stmt->cur_apd);
    vexa_reset_ipd_for_unbind(&stmt->imp_ipd, stmt->con->dec2doub, stmt->con->vchr_mxsz_desc);
    return 0;
}

// Counts the markers of the ordinary descriptor only, so literals lifted into the field-encryption
// pair do not show up. A null count is accepted and ignored.
int32_t
number_inner(vhstmt_t* stmt, uint16_t* count)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    if (count != nullptr) {
        *count = vexa_get_param_count(&stmt->imp_ipd);
    }
    return 0;
}

int32_t
desc_param_inner(vhstmt_t* stmt, uint16_t no, int16_t* sql, uint64_t* size, int16_t* digits,
                 int16_t* nullable)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    // A statement that was prepared only locally may lack the server's description of its
    // parameters, so one not yet executed goes through this check first. On failure the diagnostic
    // is already on the statement, hence the bare -1.
    if (!stmt->executed && vexa_check_reprepare(stmt) != 0) {
        return -1;
    }
    if (no == 0 || no > vexa_get_desc_count(&stmt->imp_ipd)) {
        return vexa_prep_fail(stmt, VEXA_E_DESC_INDEX);
    }
    const vexa_ipd_rec* ir = ipd_rec(&stmt->imp_ipd, no);
    // The concise type: date-times and intervals report their own codes.
    const int16_t t = ir->type.concise_type;
    // Undoes the split made at the bind. DEC with precision 10 and scale 2 reports size 10 from
    // precision and digits 2 from scale; a TIMESTAMP reports its size from length and its fraction
    // digits from precision.
    uint64_t s = static_cast<uint64_t>(ir->type.length);
    int16_t d = ir->type.scale;
    if (t == VSQL_DEC || t == VSQL_FLOAT || t == VSQL_DOUBLE) {
        s = static_cast<uint64_t>(ir->type.precision);
    } else if (has_fraction(t)) {
        d = ir->type.precision;
    }
    // Each output is optional; a null pointer skips that value.
    if (sql != nullptr) {
        *sql = t;
    }
    if (size != nullptr) {
        *size = s;
    }
    if (digits != nullptr) {
        *digits = d;
    }
    if (nullable != nullptr) {
        *nullable = ir->col.nullable;
    }
    return 0;
}

void
trace_bind_enter(vhstmt stmt, uint16_t no, int16_t kind, int16_t ctype, int16_t sql, uint64_t size,
                 int16_t digits, vpointer buf, slength buf_len, slength* ind,
                 const slength* written, bool two)
{
    // Stays empty for the call without a written pointer, so the closing %s of the format adds
    // nothing.
    char extra[64] = "";
    if (two) {
        snprintf(extra, sizeof(extra), VEXA_TRC_PAR "slength*\t%p\n",
                 static_cast<const void*>(written));
    }
    vexa_trace("ENTER vexa_bind_param\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
               "uvint2\t%u\n" VEXA_TRC_PAR "svint2\t%d(%s)\n" VEXA_TRC_PAR
               "svint2\t%d(%s)\n" VEXA_TRC_PAR "svint2\t%d(%s)\n" VEXA_TRC_PAR
               "ulength\t%llu\n" VEXA_TRC_PAR "svint2\t%d\n" VEXA_TRC_PAR
               "vpointer\t%p\n" VEXA_TRC_PAR "slength\t%lld\n" VEXA_TRC_PAR "slength*\t%p\n%s",
               stmt, no, kind, vexa_trc_get_param_type(kind), ctype, vexa_trc_get_c_type(ctype),
               sql, vexa_trc_get_d_type(sql), static_cast<unsigned long long>(size), digits, buf,
               static_cast<long long>(buf_len), static_cast<void*>(ind), extra);
}

// Common body of both public bind calls. The flag two affects only the trace, since written is
// passed on in either case.
int32_t
bind_traced(vhstmt stmt, uint16_t no, int16_t kind, int16_t ctype, int16_t sql, uint64_t size,
            int16_t digits, vpointer buf, slength buf_len, slength* ind, slength* written, bool two)
{
    if (vexa_trace_on()) {
        trace_bind_enter(stmt, no, kind, ctype, sql, size, digits, buf, buf_len, ind, written, two);
    }
    // The handle is cast unchecked here; vexa_stmt_enter, the first call inside, has to turn down
    // a bad one before the statement's connection is read. The final 0 selects the ordinary
    // descriptor pair.
    int32_t rc = vexa_bind_param_inner(static_cast<vhstmt_t*>(stmt), no, kind, ctype, sql, size,
                                       digits, buf, buf_len, ind, written, 0);
    VEXA_TRACE_CALL("EXIT vexa_bind_param with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n", rc,
                    stmt);
    return rc;
}

}  // namespace

extern "C" {

int32_t
vexa_bind_param(vhstmt stmt, uint16_t param_no, int16_t kind, int16_t ctype, int16_t sql_type,
                uint64_t col_size, int16_t digits, vpointer buf, slength buf_len, slength* ind)
{
    // The call object lives until the function returns, so the bind and both trace entries fall
    // within its lifetime.
    vexa_stmt_call call(stmt);
    return bind_traced(stmt, param_no, kind, ctype, sql_type, col_size, digits, buf, buf_len, ind,
                       nullptr, false);
}

// Differs from vexa_bind_param in the extra pointer, which is kept in the parameter's record as
// written_ptr.
int32_t
vexa_bind_param2(vhstmt stmt, uint16_t param_no, int16_t kind, int16_t ctype, int16_t sql_type,
                 uint64_t col_size, int16_t digits, vpointer buf, slength buf_len, slength* ind,
                 slength* written)
{
    vexa_stmt_call call(stmt);
    return bind_traced(stmt, param_no, kind, ctype, sql_type, col_size, digits, buf, buf_len, ind,
                       written, true);
}

int32_t
vexa_unbind_params(vhstmt stmt)
{
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_unbind_params\n" VEXA_TRC_PAR "vhstmt\t%p\n", stmt);
    int32_t rc = unbind_inner(static_cast<vhstmt_t*>(stmt));
    VEXA_TRACE_CALL("EXIT vexa_unbind_params with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n",
                    rc, stmt);
    return rc;
}

int32_t
vexa_number_params(vhstmt stmt, uint16_t* count)
{
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_number_params\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "uvint2*\t%p\n",
                    stmt, static_cast<void*>(count));
    int32_t rc = number_inner(static_cast<vhstmt_t*>(stmt), count);
    VEXA_TRACE_CALL("EXIT vexa_number_params with return code (%d)\n" VEXA_TRC_PAR
                    "vhstmt\t%p\n" VEXA_TRC_PAR "uvint2*\t%p(%u)\n",
                    rc, stmt, static_cast<void*>(count), count != nullptr ? *count : 0u);
    return rc;
}

int32_t
vexa_desc_param(vhstmt stmt, uint16_t param_no, int16_t* sql_type, uint64_t* col_size,
                int16_t* digits, int16_t* nullable)
{
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_desc_param\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "uvint2\t%u\n",
                    stmt, param_no);
    int32_t rc = desc_param_inner(static_cast<vhstmt_t*>(stmt), param_no, sql_type, col_size,
                                  digits, nullable);
    VEXA_TRACE_CALL("EXIT vexa_desc_param with return code (%d)\n" VEXA_TRC_PAR
                    "vhstmt\t%p\n" VEXA_TRC_PAR "svint2*\t%s\n" VEXA_TRC_PAR
                    "ulength*\t%llu\n" VEXA_TRC_PAR "svint2*\t%d\n" VEXA_TRC_PAR "svint2*\t%d\n",
                    rc, stmt, sql_type != nullptr ? vexa_trc_get_d_type(*sql_type) : "NOT IMP",
                    static_cast<unsigned long long>(col_size != nullptr ? *col_size : 0),
                    digits != nullptr ? *digits : 0, nullable != nullptr ? *nullable : 0);
    return rc;
}

}  // extern "C"
