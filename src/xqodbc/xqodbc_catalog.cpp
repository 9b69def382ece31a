// Catalogue functions: the ten schema functions hand their patterns to the call
// interface (the wide forms convert them to the connection's code first), and
// SQLGetTypeInfo runs its own query over the type-information view as a catalogue
// execution that may complete asynchronously.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>
#include <utility>

#include "xqodbc_type.h"

namespace {

// Both the narrow and the wide entry points reduce their arguments to one xqodbc_cat_args, text
// slots with lengths plus numbers, which run hands to catalog_call under a function code. Narrow
// calls fill it through args with the application's own pointers; wide calls go through run_wide,
// where convert writes each text into a WideArgs buffer of kArgCap bytes and a terminator. Slot
// order is the contract: an entry point and its case in catalog_call must agree on it.
// SQLGetTypeInfo stands apart: it builds its text with xqodbc_type_info_query and uses
// s->executing to tell a new request from a repeated one.
constexpr size_t kArgCap = 1024;

// Exactly the server's column list of the type-information view: 468 bytes.
const char kTypeInfoBase[] =
    "SELECT TYPE_NAME, DATA_TYPE,                      COLUMN_SIZE,                      "
    "LITERAL_PREFIX, LITERAL_SUFFIX, CREATE_PARAMS,                      NULLABLE$, "
    "CASE_SENSITIVE, SEARCHABLE,                      UNSIGNED_ATTRIBUTE, FIXED_PREC_SCALE, "
    "AUTO_UNIQUE_VALUE,                     LOCAL_TYPE_NAME, MINIMUM_SCALE, MAXIMUM_SCALE,      "
    "                SQL_DATA_TYPE, SQL_DATETIME_SUB, NUM_PREC_RADIX,                      "
    "INTERVAL_PRECISION FROM SYS.SYSTYPEINFOS ";
// The extra byte is the terminator: 468 characters plus one. The runs of blanks inside the literal
// count as well, so tidying the spacing stops the build here instead of changing the text that is
// sent.
static_assert(sizeof(kTypeInfoBase) == 469);

// Only the pointer's type changes: nothing is copied and a null stays null. The application's
// buffer therefore has to stay valid until the catalogue call returns.
const char*
t(SQLCHAR* s)
{
    return reinterpret_cast<const char*>(s);
}

// The call interface copies the names before it builds its query, so the
// application's texts are only read.
uint8_t*
u(const xqodbc_cat_args& a, int i)
{
    // The const cast is there because the vexa_ functions take plain uint8_t pointers. A slot that
    // was left empty comes out as a null pointer.
    return reinterpret_cast<uint8_t*>(const_cast<char*>(a.text[i]));
}

// Spreads the slots over the argument list of the call that fn selects. Which slot means what is
// decided here alone, so a new function code needs a case here and an entry point that fills the
// slots in the same order.
int32_t
catalog_call(vhstmt v, int32_t fn, const xqodbc_cat_args& a)
{
    const int16_t* l = a.len;
    switch (fn) {
    case XQODBC_CAT_TABLES:
        return vexa_tables(v, u(a, 0), l[0], u(a, 1), l[1], u(a, 2), l[2], u(a, 3), l[3]);
    case XQODBC_CAT_COLUMNS:
        return vexa_columns(v, u(a, 0), l[0], u(a, 1), l[1], u(a, 2), l[2], u(a, 3), l[3]);
    case XQODBC_CAT_STATISTICS:
        return vexa_statistics(v, u(a, 0), l[0], u(a, 1), l[1], u(a, 2), l[2], a.num[0], a.num[1]);
    // The first number goes ahead of the names and the other two after them, so num[0] is the
    // identifier type, num[1] the scope and num[2] the nullable flag, as SQLSpecialColumns stores
    // them.
    case XQODBC_CAT_SPECIALCOLUMNS:
        return vexa_specialcolumns(v, a.num[0], u(a, 0), l[0], u(a, 1), l[1], u(a, 2), l[2],
                                   a.num[1], a.num[2]);
    case XQODBC_CAT_PRIMARYKEYS:
        return vexa_primarykeys(v, u(a, 0), l[0], u(a, 1), l[1], u(a, 2), l[2]);
    case XQODBC_CAT_FOREIGNKEYS:
        return vexa_foreignkeys(v, u(a, 0), l[0], u(a, 1), l[1], u(a, 2), l[2], u(a, 3), l[3],
                                u(a, 4), l[4], u(a, 5), l[5]);
    case XQODBC_CAT_TABLEPRIVILEGES:
        return vexa_tableprivileges(v, u(a, 0), l[0], u(a, 1), l[1], u(a, 2), l[2]);
    case XQODBC_CAT_COLUMNPRIVILEGES:
        return vexa_columnprivileges(v, u(a, 0), l[0], u(a, 1), l[1], u(a, 2), l[2], u(a, 3), l[3]);
    case XQODBC_CAT_PROCEDURES:
        return vexa_procedures(v, u(a, 0), l[0], u(a, 1), l[1], u(a, 2), l[2]);
    // Procedure columns have no case of their own: a code not listed above ends up here, so a
    // forgotten case would run this query rather than report an error.
    default:
        return vexa_procedurecolumns(v, u(a, 0), l[0], u(a, 1), l[1], u(a, 2), l[2], u(a, 3), l[3]);
    }
}

// A counted name with a zero inside its length would search for another name.
SQLRETURN
refuse_nul(dstmt* s, const void* text, int64_t len, int32_t width, int i)
{
    // Width is the size of one character in bytes, 1 for the narrow texts and 2 for UTF-16. A
    // negative answer means that no zero was found inside the counted length.
    int64_t at = xqodbc_nul_at(text, len, width);
    if (at < 0) {
        return SQL_SUCCESS;
    }
    char what[48];
    // Slots count from 0 but the message counts from 1, so slot 2 is reported as "name argument
    // 3".
    snprintf(what, sizeof(what), "name argument %d", i + 1);
    return xqodbc_nul_refused(SQL_HANDLE_STMT, s, what, at);
}

// Common end of the narrow and wide forms: checks the handle, refuses embedded zeros, makes the
// call and has dstmt_vexa turn its code into the statement's result. The dstmt_call object stays
// in scope until the result has been dealt with.
SQLRETURN
run(SQLHSTMT h, int32_t fn, const xqodbc_cat_args& a)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // All six slots are looked at whatever fn is; those the function does not use are null with
    // length 0, because xqodbc_cat_args is value-initialised wherever it is built.
    for (int i = 0; i < 6; i++) {
        if (SQLRETURN r = refuse_nul(s, a.text[i], a.len[i], 1, i); r != SQL_SUCCESS) {
            return r;
        }
    }
    return dstmt_vexa(s, catalog_call(s->vhstmt, fn, a));
}

// The wide arguments in the connection's code: each in a buffer of its own, a null
// one stays null. A text that is no UTF-16, does not convert or does not fit is
// refused rather than cut, so no other pattern is searched.
struct WideArgs {
    // Six buffers match the largest user, the foreign-key call with its two times three names.
    // They are left uninitialised, since a slot is pointed at its buffer only after convert has
    // filled it.
    char buf[6][kArgCap + 1];
    xqodbc_cat_args a{};
};

// The object is created by placement new in XQODBC_MALLOC memory, so plain delete would be wrong:
// the destructor runs first and the memory then goes back to the allocator it came from.
struct WideFree {
    void operator()(WideArgs* w) const
    {
        w->~WideArgs();
        XQODBC_FREE(w);
    }
};

// Fills slot i from one wide text and returns 0 or a driver code. The slot's pointer is set last,
// after the conversion and the check of it have passed. An empty text is not a null one: it yields
// a pointer to an empty string.
int32_t
convert(dstmt* s, WideArgs* w, int i, SQLWCHAR* text, SQLSMALLINT len)
{
    // The converted text is zero-terminated and its byte count differs from the application's
    // character count, so the given length is not carried over.
    w->a.len[i] = SQL_NTS;
    if (text == nullptr) {
        w->a.text[i] = nullptr;
        return 0;
    }
    if (len < 0 && len != SQL_NTS) {
        return XQODBC_E_LENGTH;
    }
    int64_t chars = len == SQL_NTS ? xqodbc_wlen(text) : len;
    pg_encoding code = xqodbc_get_local_code(SQL_HANDLE_STMT, s);
    // The limit is in converted bytes, not characters: in UTF-8, 341 characters of three bytes
    // each take 1023 bytes and fit, while 342 take 1026 and are refused.
    if (xqodbc_w_to_local(text, chars, code, w->buf[i], sizeof(w->buf[i])) != 0) {
        return XQODBC_E_LENGTH;
    }
    // A code page without the character writes a substitute, which would search
    // for another name: the text must come back as it was given.
    if (code != PG_UTF8) {
        SQLWCHAR back[kArgCap + 1];
        int64_t bytes = 0;
        // The lengths are compared before the contents, so memcmp runs only over as many bytes as
        // both texts hold. UTF-16 units are two bytes each, hence chars * 2.
        if (xqodbc_local_to_w(w->buf[i], code, back, sizeof(back), &bytes) != 0 ||
            bytes != chars * 2 || memcmp(back, text, static_cast<size_t>(bytes)) != 0) {
            return XQODBC_E_LENGTH;
        }
    }
    w->a.text[i] = w->buf[i];
    return 0;
}

// Converts n texts and copies n_nums numbers into a heap record, then goes on through run as a
// narrow call does. It opens its own dstmt_call first because the conversion needs the statement
// for its code and its diagnostics; run opens a second one on the same handle while this one is
// still held.
SQLRETURN
run_wide(SQLHSTMT h, int32_t fn, int n, SQLWCHAR* const* texts, const SQLSMALLINT* lens,
         const uint16_t* nums, int n_nums)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // Driver memory, not operator new, whose refusal would throw.
    void* mem = XQODBC_MALLOC(sizeof(WideArgs));
    if (mem == nullptr) {
        return dstmt_err(s, XQODBC_E_NO_MEMORY);
    }
    // From here on the record is owned, so each early return in the loop frees it. Slots from n
    // upwards keep the null and 0 that the member initialiser gave them.
    std::unique_ptr<WideArgs, WideFree> w(::new (mem) WideArgs);
    for (int i = 0; i < n; i++) {
        // The zero check has to come before convert, which marks its result as zero-terminated: a
        // zero inside the name would then silently end it, and run's own check could no longer see
        // the rest.
        if (SQLRETURN r = refuse_nul(s, texts[i], lens[i], 2, i); r != SQL_SUCCESS) {
            return r;
        }
        if (int32_t r = convert(s, w.get(), i, texts[i], lens[i]); r != 0) {
            return dstmt_err(s, r);
        }
    }
    for (int i = 0; i < n_nums; i++) {
        w->a.num[i] = nums[i];
    }
    // The call is made while w is still alive, since the slots point into its buffers.
    return run(h, fn, w->a);
}

// Builds the slots in the order of the list, so the first pair becomes slot 0. There is no bounds
// check: a caller may list at most six texts, and no more numbers than the record has room for.
xqodbc_cat_args
args(std::initializer_list<std::pair<SQLCHAR*, SQLSMALLINT>> texts,
     std::initializer_list<uint16_t> nums = {})
{
    xqodbc_cat_args a{};
    int i = 0;
    for (const auto& [p, l] : texts) {
        a.text[i] = t(p);
        a.len[i] = l;
        i++;
    }
    i = 0;
    for (uint16_t v : nums) {
        a.num[i++] = v;
    }
    return a;
}

}  // namespace

extern "C" {

// Writes the type-information query for one type, or for all, into out. Returns 0, or
// XQODBC_E_LENGTH when the text and its terminator do not fit in cap bytes.
int32_t
xqodbc_type_info_query(dstmt* s, int16_t type, char* out, size_t cap)
{
    const int32_t ver = s->con->env->odbc_ver;
    char clause[128];
    // For all types the filter leaves out two ranges of DATA_TYPE, 101 to 113 and -92 to -80.
    // Asking for one type by its code does not apply that filter.
    if (type == SQL_ALL_TYPES) {
        snprintf(clause, sizeof(clause),
                 " AND NOT ((DATA_TYPE >= 101 AND DATA_TYPE <= 113) or (DATA_TYPE >= -92 AND "
                 "DATA_TYPE <= -80))");
    } else {
        int32_t code = type;
        // An ODBC 2 environment knows the date and time types by their older codes, which lie 82
        // lower: SQL_TYPE_DATE 91 becomes 9, 92 becomes 10 and SQL_TYPE_TIMESTAMP 93 becomes 11.
        if (ver == 2 && type >= SQL_TYPE_DATE && type <= SQL_TYPE_TIMESTAMP) {
            code = type - 82;
        }
        snprintf(clause, sizeof(clause), " AND DATA_TYPE = %d ", code);
    }
    // The version test opens the WHERE clause, which is why both forms of clause begin with AND. A
    // version other than 3 selects the O2 rows.
    int n =
        snprintf(out, cap, "%s%s%s order by data_type asc ", kTypeInfoBase,
                 ver == 3 ? " WHERE TYPE_VERSION = 'O3'" : " WHERE TYPE_VERSION = 'O2'", clause);
    // snprintf returns the length it wanted to write, so a value of cap or more means the text was
    // cut. The longest form is about 611 characters, well within the 1024 that SQLGetTypeInfo
    // offers.
    return n > 0 && static_cast<size_t>(n) < cap ? 0 : XQODBC_E_LENGTH;
}

// Called again with the same handle while the query is still running, it continues that execution.
// The call interface's code is returned as it is, so that VSQL_STILL_EXECUTING reaches the
// application, and dstmt_vexa is used here for its effect on the statement only.
SQLRETURN SQL_API
SQLGetTypeInfo(SQLHSTMT h, SQLSMALLINT type)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    char query[1024];
    const char* text = "";
    // The type is checked and the query built only when nothing is running. A repeated call during
    // an execution skips both, and its type argument is not looked at.
    if (!s->executing) {
        if (type != SQL_ALL_TYPES && !xqodbc_sqltype_supported(type)) {
            return dstmt_err(s, XQODBC_E_SQL_TYPE);
        }
        if (int32_t r = xqodbc_type_info_query(s, type, query, sizeof(query)); r != 0) {
            return dstmt_err(s, r);
        }
        text = query;
    }
    int32_t rc = vexa_exec_direct_catalog_async(s->vhstmt, text, 14);
    dstmt_vexa(s, rc);
    // Set from each answer, so the flag drops as soon as the execution ends, with success or with
    // an error, and the next call builds a new query.
    s->executing = rc == VSQL_STILL_EXECUTING;
    return static_cast<SQLRETURN>(rc);
}

// There is no text among the arguments, so nothing needs converting and the narrow form does the
// work.
SQLRETURN SQL_API
SQLGetTypeInfoW(SQLHSTMT h, SQLSMALLINT type)
{
    return SQLGetTypeInfo(h, type);
}

// The list of table types travels as the fourth text, in slot 3, and gets the same zero check as
// the names.
SQLRETURN SQL_API
SQLTables(SQLHSTMT h, SQLCHAR* cat, SQLSMALLINT cl, SQLCHAR* sch, SQLSMALLINT sl, SQLCHAR* tab,
          SQLSMALLINT tl, SQLCHAR* type, SQLSMALLINT yl)
{
    return run(h, XQODBC_CAT_TABLES, args({{cat, cl}, {sch, sl}, {tab, tl}, {type, yl}}));
}

SQLRETURN SQL_API
SQLColumns(SQLHSTMT h, SQLCHAR* cat, SQLSMALLINT cl, SQLCHAR* sch, SQLSMALLINT sl, SQLCHAR* tab,
           SQLSMALLINT tl, SQLCHAR* col, SQLSMALLINT ol)
{
    return run(h, XQODBC_CAT_COLUMNS, args({{cat, cl}, {sch, sl}, {tab, tl}, {col, ol}}));
}

// unique and reserved become num[0] and num[1], the order in which the statistics case reads them.
SQLRETURN SQL_API
SQLStatistics(SQLHSTMT h, SQLCHAR* cat, SQLSMALLINT cl, SQLCHAR* sch, SQLSMALLINT sl, SQLCHAR* tab,
              SQLSMALLINT tl, SQLUSMALLINT unique, SQLUSMALLINT reserved)
{
    return run(h, XQODBC_CAT_STATISTICS,
               args({{cat, cl}, {sch, sl}, {tab, tl}}, {unique, reserved}));
}

// id_type comes before the names in the ODBC signature but is stored with the other numbers, as
// the first of the three.
SQLRETURN SQL_API
SQLSpecialColumns(SQLHSTMT h, SQLUSMALLINT id_type, SQLCHAR* cat, SQLSMALLINT cl, SQLCHAR* sch,
                  SQLSMALLINT sl, SQLCHAR* tab, SQLSMALLINT tl, SQLUSMALLINT scope,
                  SQLUSMALLINT nullable)
{
    return run(h, XQODBC_CAT_SPECIALCOLUMNS,
               args({{cat, cl}, {sch, sl}, {tab, tl}}, {id_type, scope, nullable}));
}

SQLRETURN SQL_API
SQLPrimaryKeys(SQLHSTMT h, SQLCHAR* cat, SQLSMALLINT cl, SQLCHAR* sch, SQLSMALLINT sl, SQLCHAR* tab,
               SQLSMALLINT tl)
{
    return run(h, XQODBC_CAT_PRIMARYKEYS, args({{cat, cl}, {sch, sl}, {tab, tl}}));
}

// Slots 0 to 2 name the primary-key table and slots 3 to 5 the foreign-key table. Swapping the two
// groups would ask for the relation in the opposite direction.
SQLRETURN SQL_API
SQLForeignKeys(SQLHSTMT h, SQLCHAR* pcat, SQLSMALLINT pcl, SQLCHAR* psch, SQLSMALLINT psl,
               SQLCHAR* ptab, SQLSMALLINT ptl, SQLCHAR* fcat, SQLSMALLINT fcl, SQLCHAR* fsch,
               SQLSMALLINT fsl, SQLCHAR* ftab, SQLSMALLINT ftl)
{
    return run(
        h, XQODBC_CAT_FOREIGNKEYS,
        args({{pcat, pcl}, {psch, psl}, {ptab, ptl}, {fcat, fcl}, {fsch, fsl}, {ftab, ftl}}));
}

SQLRETURN SQL_API
SQLTablePrivileges(SQLHSTMT h, SQLCHAR* cat, SQLSMALLINT cl, SQLCHAR* sch, SQLSMALLINT sl,
                   SQLCHAR* tab, SQLSMALLINT tl)
{
    return run(h, XQODBC_CAT_TABLEPRIVILEGES, args({{cat, cl}, {sch, sl}, {tab, tl}}));
}

SQLRETURN SQL_API
SQLColumnPrivileges(SQLHSTMT h, SQLCHAR* cat, SQLSMALLINT cl, SQLCHAR* sch, SQLSMALLINT sl,
                    SQLCHAR* tab, SQLSMALLINT tl, SQLCHAR* col, SQLSMALLINT ol)
{
    return run(h, XQODBC_CAT_COLUMNPRIVILEGES, args({{cat, cl}, {sch, sl}, {tab, tl}, {col, ol}}));
}

SQLRETURN SQL_API
SQLProcedures(SQLHSTMT h, SQLCHAR* cat, SQLSMALLINT cl, SQLCHAR* sch, SQLSMALLINT sl, SQLCHAR* proc,
              SQLSMALLINT pl)
{
    return run(h, XQODBC_CAT_PROCEDURES, args({{cat, cl}, {sch, sl}, {proc, pl}}));
}

SQLRETURN SQL_API
SQLProcedureColumns(SQLHSTMT h, SQLCHAR* cat, SQLSMALLINT cl, SQLCHAR* sch, SQLSMALLINT sl,
                    SQLCHAR* proc, SQLSMALLINT pl, SQLCHAR* col, SQLSMALLINT ol)
{
    return run(h, XQODBC_CAT_PROCEDURECOLUMNS, args({{cat, cl}, {sch, sl}, {proc, pl}, {col, ol}}));
}

// The wide forms pass plain arrays to run_wide. The count given there must match both arrays, and
// their order must be that of the narrow form, since the same case of catalog_call reads the
// slots.
SQLRETURN SQL_API
SQLTablesW(SQLHSTMT h, SQLWCHAR* cat, SQLSMALLINT cl, SQLWCHAR* sch, SQLSMALLINT sl, SQLWCHAR* tab,
           SQLSMALLINT tl, SQLWCHAR* type, SQLSMALLINT yl)
{
    SQLWCHAR* texts[] = {cat, sch, tab, type};
    const SQLSMALLINT lens[] = {cl, sl, tl, yl};
    return run_wide(h, XQODBC_CAT_TABLES, 4, texts, lens, nullptr, 0);
}

SQLRETURN SQL_API
SQLColumnsW(SQLHSTMT h, SQLWCHAR* cat, SQLSMALLINT cl, SQLWCHAR* sch, SQLSMALLINT sl, SQLWCHAR* tab,
            SQLSMALLINT tl, SQLWCHAR* col, SQLSMALLINT ol)
{
    SQLWCHAR* texts[] = {cat, sch, tab, col};
    const SQLSMALLINT lens[] = {cl, sl, tl, ol};
    return run_wide(h, XQODBC_CAT_COLUMNS, 4, texts, lens, nullptr, 0);
}

SQLRETURN SQL_API
SQLStatisticsW(SQLHSTMT h, SQLWCHAR* cat, SQLSMALLINT cl, SQLWCHAR* sch, SQLSMALLINT sl,
               SQLWCHAR* tab, SQLSMALLINT tl, SQLUSMALLINT unique, SQLUSMALLINT reserved)
{
    SQLWCHAR* texts[] = {cat, sch, tab};
    const SQLSMALLINT lens[] = {cl, sl, tl};
    const uint16_t nums[] = {unique, reserved};
    return run_wide(h, XQODBC_CAT_STATISTICS, 3, texts, lens, nums, 2);
}

// The numbers keep the order of the narrow form, id_type, scope, nullable, although id_type stands
// ahead of the names in the signature.
SQLRETURN SQL_API
SQLSpecialColumnsW(SQLHSTMT h, SQLUSMALLINT id_type, SQLWCHAR* cat, SQLSMALLINT cl, SQLWCHAR* sch,
                   SQLSMALLINT sl, SQLWCHAR* tab, SQLSMALLINT tl, SQLUSMALLINT scope,
                   SQLUSMALLINT nullable)
{
    SQLWCHAR* texts[] = {cat, sch, tab};
    const SQLSMALLINT lens[] = {cl, sl, tl};
    const uint16_t nums[] = {id_type, scope, nullable};
    return run_wide(h, XQODBC_CAT_SPECIALCOLUMNS, 3, texts, lens, nums, 3);
}

SQLRETURN SQL_API
SQLPrimaryKeysW(SQLHSTMT h, SQLWCHAR* cat, SQLSMALLINT cl, SQLWCHAR* sch, SQLSMALLINT sl,
                SQLWCHAR* tab, SQLSMALLINT tl)
{
    SQLWCHAR* texts[] = {cat, sch, tab};
    const SQLSMALLINT lens[] = {cl, sl, tl};
    return run_wide(h, XQODBC_CAT_PRIMARYKEYS, 3, texts, lens, nullptr, 0);
}

// The only wide call that fills all six WideArgs buffers.
SQLRETURN SQL_API
SQLForeignKeysW(SQLHSTMT h, SQLWCHAR* pcat, SQLSMALLINT pcl, SQLWCHAR* psch, SQLSMALLINT psl,
                SQLWCHAR* ptab, SQLSMALLINT ptl, SQLWCHAR* fcat, SQLSMALLINT fcl, SQLWCHAR* fsch,
                SQLSMALLINT fsl, SQLWCHAR* ftab, SQLSMALLINT ftl)
{
    SQLWCHAR* texts[] = {pcat, psch, ptab, fcat, fsch, ftab};
    const SQLSMALLINT lens[] = {pcl, psl, ptl, fcl, fsl, ftl};
    return run_wide(h, XQODBC_CAT_FOREIGNKEYS, 6, texts, lens, nullptr, 0);
}

SQLRETURN SQL_API
SQLTablePrivilegesW(SQLHSTMT h, SQLWCHAR* cat, SQLSMALLINT cl, SQLWCHAR* sch, SQLSMALLINT sl,
                    SQLWCHAR* tab, SQLSMALLINT tl)
{
    SQLWCHAR* texts[] = {cat, sch, tab};
    const SQLSMALLINT lens[] = {cl, sl, tl};
    return run_wide(h, XQODBC_CAT_TABLEPRIVILEGES, 3, texts, lens, nullptr, 0);
}

SQLRETURN SQL_API
SQLColumnPrivilegesW(SQLHSTMT h, SQLWCHAR* cat, SQLSMALLINT cl, SQLWCHAR* sch, SQLSMALLINT sl,
                     SQLWCHAR* tab, SQLSMALLINT tl, SQLWCHAR* col, SQLSMALLINT ol)
{
    SQLWCHAR* texts[] = {cat, sch, tab, col};
    const SQLSMALLINT lens[] = {cl, sl, tl, ol};
    return run_wide(h, XQODBC_CAT_COLUMNPRIVILEGES, 4, texts, lens, nullptr, 0);
}

SQLRETURN SQL_API
SQLProceduresW(SQLHSTMT h, SQLWCHAR* cat, SQLSMALLINT cl, SQLWCHAR* sch, SQLSMALLINT sl,
               SQLWCHAR* proc, SQLSMALLINT pl)
{
    SQLWCHAR* texts[] = {cat, sch, proc};
    const SQLSMALLINT lens[] = {cl, sl, pl};
    return run_wide(h, XQODBC_CAT_PROCEDURES, 3, texts, lens, nullptr, 0);
}

SQLRETURN SQL_API
SQLProcedureColumnsW(SQLHSTMT h, SQLWCHAR* cat, SQLSMALLINT cl, SQLWCHAR* sch, SQLSMALLINT sl,
                     SQLWCHAR* proc, SQLSMALLINT pl, SQLWCHAR* col, SQLSMALLINT ol)
{
    SQLWCHAR* texts[] = {cat, sch, proc, col};
    const SQLSMALLINT lens[] = {cl, sl, pl, ol};
    return run_wide(h, XQODBC_CAT_PROCEDURECOLUMNS, 4, texts, lens, nullptr, 0);
}

}  // extern "C"
