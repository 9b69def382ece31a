// What the driver tells about itself and the data source: information types, the
// functions it implements, and statement texts as the server receives them after
// escape translation.
#include <stdio.h>
#include <string.h>

#include "xq/utl.h"
#include "xqodbc_escape.h"

extern "C" {

// Answers an application's questions about the driver, the data source and the translated form of
// a statement. Every entry point first turns the handle into a connection through con_enter, which
// also empties its diagnostics, so later warnings belong to the current call. Information types
// are looked up in constant tables first and then in a switch that reads the connection or asks
// the server. The wide entry points obtain a narrow text and convert it to UTF-16, except for
// numeric information types, which go straight to the narrow one. Helpers work with 64-bit
// lengths, which the entry points narrow to the caller's type.
const char XQ_GET_INFO_YES[] = "Y";
const char XQ_GET_INFO_NO[] = "N";
const char XQ_SEPARATOR_DOT[] = ".";
const char XQ_CATALOG_TERM[] = "catalog";
const char XQ_COLLATION_SEQ[] = "GBK";
const char XQ_IDENTIFIER_QUOTE_CHAR[] = "\"";
const char XQ_PROCEDURE_TERM[] = "procedure";
const char XQ_SCHEMA_TERM[] = "schema";
const char XQ_SPECIAL_CHARACTERS[] = " +-";
const char XQ_TABLE_TERM[] = "table";
const char XQ_XOPEN_CLI_YEAR[] = "1995";
const char DRIVER_NAME[] = "xqodbc.dll";
const char DRIVER_ODBC_VER[] = "03.52";
const char ODBC_VER_30[] = "03.52";
const char OWNER_TERM[] = "OWNER";
const char PROCEDURE_TERM[] = "PROCEDURE";
// The product's name in Simplified and Traditional Chinese, in GB18030.
const char DATABASE_NAME[] = "XQ\xCA\xFD\xBE\xDD\xBF\xE2\xB9\xDC\xC0\xED\xCF\xB5\xCD\xB3";
const char DBMS_NAME[] = "XQ\xCA\xFD\xBE\xDD\xBF\xE2\xB9\xDC\xC0\xED\xCF\xB5\xCD\xB3";
const char DBMS_NAME_CN_TRA[] = "XQ\x94\xB5\x93\xFE\x8E\xEC\xB9\xDC\xC0\xED\xCF\xB5\xBD"
                                "y";
const char DBMS_NAME_EN[] = "XQ DATABASE MANAGEMENT SYSTEM";
const char DRIVER_TYPE[] = "XQ ODBC DRIVER";
// Returned as one text for type 89, so a new word needs a comma between it and its neighbours,
// also where the literal is split across source lines.
const char KEYWORDS[] =
    "AFTER,ASSIGN,AUDIT,BEFORE,BITMAP,BOOLEAN,CACHE,CALL,CHAIN,CLUSTER,COMMITTED,COMMITWORK,"
    "COMPILE,CYCLE,DATABASE,DATAFILE,DATEADD,DATEDIFF,DATEPART,DEBUG,DECODE,DELETING,DISABLE,DO,"
    "DOWNTO,EACH,ELSEIF,ELSIF,ENABLE,END,EXCLUSIVE,EXIT,FILLFACTOR,FUNCTION,HEXTORAW,IDENTIFIED,"
    "IDENTIFY,IDENTITY_INSERT,IF,IFNULL,INCREASE,INITIAL,INSERTING,INTENTION,ISNULL,ISOPEN,"
    "MAXVALUE,MINEXTENTS,MINVALUE,MODE,MODIFY,NEW,NOAUDIT,NOCACHE,NOCYCLE,NOMAXVALUE,NOMINVALUE,"
    "NOORDER,NOTFOUND,NVL,OFF,OLD,OUT,PENDANT,PERCENT,PRINT,RAISE,RAWTOHEX,REFERENCING,RENAME,"
    "REPEAT,REPEATABLE,REPLACE,RETURN,REVERSE,ROLE,ROW,ROWCOUNT,ROWNUM,SAVEPOINT,SERIALIZABLE,"
    "SEQUENCE,SHARE,STATEMENT,STORAGE,SUCCESSFUL,TIES,TIMESTAMPADD,TIMESTAMPDIFF,TOP,TRIGGER,"
    "TRIGGERS,TRUNCATE,TYPECAST,UNCOMMITED,UNTIL,UPDATING,VSIZE,WHILE";
// Function ids in no sorted order, so SQLGetFunctions scans the whole array. Ids serve as bit
// positions in a map of 250 16-bit words, so they must stay below 4000. Fewer initialisers than
// ODBC30_FUNCTION_COUNT would leave trailing zeros, which would announce id 0 as supported.
const int32_t ODBC30_FUNCTIONS[ODBC30_FUNCTION_COUNT] = {
    1,    2,  1001, 3,  4,  5,    1003, 6,    56, 40,   7,    1004, 57,   8,    9,    1005, 11,
    12,   13, 1021, 14, 15, 1006, 16,   1007, 17, 43,   1008, 1009, 1010, 1011, 1012, 44,   45,
    1014, 47, 18,   48, 19, 49,   20,   1016, 21, 1017, 1018, 1019, 1020, 52,   53,   54,   24,
    72,   55, 58,   41, 71, 59,   60,   61,   62, 63,   65,   66,   67,   68,   69,   70,
};

}  // extern "C"

namespace {

// The driver's version in the ODBC form.
const char kDriverVer[] = "08.01.0000";

struct TextInfo {
    uint16_t type;
    const char* text;
};
// Constant text answers, searched before the switch in get_info: a type added here hides a case
// for it there. It must also be added to kWideTexts, or the wide call would hand out narrow bytes.
const TextInfo kTexts[] = {
    {6, DRIVER_NAME},
    {7, kDriverVer},
    {10, ODBC_VER_30},
    {77, DRIVER_ODBC_VER},
    {171, "03.52"},
    {11, XQ_GET_INFO_NO},
    {25, XQ_GET_INFO_NO},
    {73, XQ_GET_INFO_NO},
    {90, XQ_GET_INFO_NO},
    {103, XQ_GET_INFO_NO},
    {10003, XQ_GET_INFO_NO},
    {19, XQ_GET_INFO_YES},
    {20, XQ_GET_INFO_YES},
    {21, XQ_GET_INFO_YES},
    {27, XQ_GET_INFO_YES},
    {36, XQ_GET_INFO_YES},
    {37, XQ_GET_INFO_YES},
    {38, XQ_GET_INFO_YES},
    {87, XQ_GET_INFO_YES},
    {111, XQ_GET_INFO_YES},
    {113, XQ_GET_INFO_YES},
    {10002, XQ_GET_INFO_YES},
    {14, "\\"},
    {29, XQ_IDENTIFIER_QUOTE_CHAR},
    {94, XQ_SPECIAL_CHARACTERS},
    {10004, XQ_COLLATION_SEQ},
    {10000, XQ_XOPEN_CLI_YEAR},
    {16, ""},
    {41, ""},
    {42, ""},
    {39, XQ_SCHEMA_TERM},
    {40, XQ_PROCEDURE_TERM},
    {45, XQ_TABLE_TERM},
    {89, KEYWORDS},
};

struct NumInfo {
    uint16_t type;
    uint32_t value;
};
// Answers written as 16 bits. The values must fit, since put_num drops the upper half. Moving a
// type between this table and kLongs changes how many bytes land in the caller's buffer.
const NumInfo kShorts[] = {
    {0, 0},    {1, 0},    {22, 0},     {84, 0},     {116, 0},   {9, 2},     {15, 2},      {23, 2},
    {24, 2},   {46, 2},   {74, 2},     {85, 2},     {88, 2},    {75, 1},    {114, 1},     {30, 128},
    {31, 128}, {32, 128}, {33, 128},   {34, 128},   {35, 128},  {107, 128}, {10005, 128}, {97, 512},
    {98, 63},  {99, 255}, {100, 2048}, {101, 2048}, {106, 150},
};
// Answers written as 32 bits, searched after the texts and the 16-bit numbers.
const NumInfo kLongs[] = {
    {8, 15},      {43, 15},     {44, 23},          {49, 16777215}, {51, 7},      {53, 29183},
    {55, 29183},  {58, 29183},  {59, 29183},       {60, 29183},    {61, 29183},  {63, 29183},
    {64, 29183},  {65, 29183},  {68, 29183},       {54, 265216},   {69, 265216}, {56, 521215},
    {70, 521215}, {57, 164097}, {62, 262913},      {71, 262913},   {66, 196865}, {67, 229633},
    {72, 11},     {78, 1},      {79, 31},          {80, 3},        {81, 15},     {82, 80},
    {83, 5},      {86, 32616},  {91, 31},          {95, 31},       {96, 3},      {92, 0},
    {102, 0},     {105, 0},     {108, 0},          {117, 0},       {123, 0},     {124, 0},
    {127, 0},     {128, 0},     {129, 0},          {133, 0},       {136, 0},     {137, 0},
    {138, 0},     {139, 0},     {142, 0},          {156, 0},       {157, 0},     {10001, 0},
    {109, 511},   {110, 511},   {112, 2147483647}, {115, 127},     {118, 1},     {119, 65535},
    {120, 7},     {121, 15},    {130, 23},         {131, 3},       {132, 13837}, {134, 3},
    {140, 7},     {141, 7},     {143, 7},          {144, 7},       {150, 7},     {155, 7},
    {172, 7},     {145, 12288}, {147, 12288},      {151, 12288},   {168, 12288}, {146, 1},
    {153, 1},     {148, 3},     {152, 3},          {154, 3},       {170, 3},     {149, 7059556},
    {158, 8176},  {159, 55},    {160, 16383},      {161, 1023},    {162, 32720}, {163, 15},
    {165, 15},    {164, 255},   {166, 2},          {167, 583},     {169, 127},   {10021, 2},
    {10022, 1},
};

// Text types of the wide form.
const uint16_t kWideTexts[] = {2,  6,  7,  10, 11, 13,  14,  16,  17,  18,    19,    20,    21,
                               25, 27, 29, 36, 37, 38,  39,  40,  41,  42,    45,    47,    73,
                               77, 87, 89, 90, 94, 103, 111, 113, 171, 10000, 10002, 10003, 10004};

// The handle is checked against the live connections before it is cast or touched; null tells the
// caller to answer SQL_INVALID_HANDLE. Clearing must happen here, ahead of the work, because the
// helpers add records to the same diagnostic area.
dcon*
con_enter(SQLHDBC h)
{
    if (!xqodbc_live_is(SQL_HANDLE_DBC, h)) {
        return nullptr;
    }
    auto* c = static_cast<dcon*>(h);
    ddiag_clear(&c->diag);
    return c;
}

// The sign of the code picks the result: a positive code is a warning and the call still counts as
// successful, anything else is an error.
SQLRETURN
con_err(dcon* c, int32_t code)
{
    ddiag_add_xqodbc_err(SQL_HANDLE_DBC, c, code, nullptr);
    return code > 0 ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}

// Passes a call-interface result on as the ODBC result after recording its diagnostics. This
// relies on both using 0 for success and 1 for success with information, the two values get_info
// also accepts as good.
SQLRETURN
con_vexa(dcon* c, int32_t rc)
{
    ddiag_deal_vexa_return(SQL_HANDLE_DBC, c, VSQL_HANDLE_DBC, c->vhcon, rc);
    return static_cast<SQLRETURN>(rc);
}

// A text answer: the full length, the text cut to len - 1 bytes with 01004.
SQLRETURN
put_text(dcon* c, const char* text, SQLPOINTER buf, int64_t len, int64_t* out)
{
    size_t n = strlen(text);
    *out = static_cast<int64_t>(n);
    // The terminator needs a byte too, so a text exactly as long as the buffer is cut. For
    // "03.52", a length of 6 takes it whole, while 5 yields "03.5" with a warning; both report 5.
    if (static_cast<int64_t>(n) < len) {
        memcpy(buf, text, n + 1);
        return SQL_SUCCESS;
    }
    // With a length of zero or less nothing is written, not even the terminator, yet the warning
    // and the full length are still given.
    if (len >= 1) {
        memcpy(buf, text, static_cast<size_t>(len) - 1);
        static_cast<char*>(buf)[len - 1] = '\0';
    }
    return con_err(c, XQODBC_W_TRUNCATED);
}

// The product's name in the connection's language and in code (GB18030 kept as it
// is, UTF-8, or BIG5 for Traditional Chinese in any other code).
const char*
dbms_name(dcon* c, pg_encoding code, char* buf, size_t cap)
{
    // Languages 0 and 2 have a Chinese name; any other gets the English one. The result points
    // either to a constant or into buf, so buf must live as long as the result is used.
    if (c->lang != 0 && c->lang != 2) {
        return DBMS_NAME_EN;
    }
    const char* src = c->lang == 0 ? DBMS_NAME : DBMS_NAME_CN_TRA;
    if (c->lang == 0 && code != PG_UTF8) {
        return src;
    }
    char utf8[200];
    uint64_t chars = 0, used = 0, written = 0;
    // One byte of utf8 is held back for the terminator set below. A failed conversion falls back
    // to the English name, so the caller gets a text in any case.
    if (xq_LocalToUtf(src, strlen(src), PG_GB18030, utf8, sizeof(utf8) - 1, &chars, &used,
                      &written) != 0) {
        return DBMS_NAME_EN;
    }
    utf8[written] = '\0';
    if (code == PG_UTF8) {
        snprintf(buf, cap, "%s", utf8);
        return buf;
    }
    // Here written goes in by value as the UTF-8 length and comes back as the BIG5 length, which
    // then places the terminator.
    if (xq_UtfToLocal(utf8, written, PG_BIG5, buf, cap - 1, &chars, &used, &written) != 0) {
        return DBMS_NAME_EN;
    }
    buf[written] = '\0';
    return buf;
}

// Takes no buffer length, as ODBC ignores it for answers of fixed size: the buffer must hold 2 or
// 4 bytes. Copying with memcpy asks no alignment of the caller's pointer.
SQLRETURN
put_num(SQLPOINTER buf, int64_t* out, uint32_t v, bool wide16)
{
    if (wide16) {
        auto s = static_cast<uint16_t>(v);
        memcpy(buf, &s, 2);
        *out = 2;
    } else {
        memcpy(buf, &v, 4);
        *out = 4;
    }
    return SQL_SUCCESS;
}

// The answer of a call-interface connection attribute read into the caller's
// buffer.
SQLRETURN
con_attr_text(dcon* c, int32_t id, SQLPOINTER buf, int64_t len, int64_t* out)
{
    int32_t n = 0;
    // The call interface takes a 32-bit capacity, so a larger length is clamped instead of
    // wrapping to a negative one.
    int32_t cap = len > INT32_MAX ? INT32_MAX : static_cast<int32_t>(len);
    int32_t rc = vexa_get_con_attr(c->vhcon, id, buf, cap, &n);
    *out = n;
    return con_vexa(c, rc);
}

// Resolves one information type: texts, 16-bit numbers, 32-bit numbers, then the types that depend
// on the connection. Table answers need no server, so they work before connecting. The length in
// *out may be set even when the call fails; SQLGetInfo passes it on only after success.
SQLRETURN
get_info(dcon* c, SQLUSMALLINT type, SQLPOINTER buf, int64_t len, int64_t* out)
{
    char scratch[256];
    int64_t scratch_len = 0;
    // A caller may ask for the length alone. Pointing buf and out at local storage lets the
    // branches below write without testing for null.
    if (buf == nullptr) {
        buf = scratch;
        len = sizeof(scratch);
    }
    if (out == nullptr) {
        out = &scratch_len;
    }
    for (const TextInfo& t : kTexts) {
        if (t.type == type) {
            return put_text(c, t.text, buf, len, out);
        }
    }
    for (const NumInfo& n : kShorts) {
        if (n.type == type) {
            return put_num(buf, out, n.value, true);
        }
    }
    for (const NumInfo& n : kLongs) {
        if (n.type == type) {
            return put_num(buf, out, n.value, false);
        }
    }
    // Only an environment set to version 3 sees the larger function masks. For the date and time
    // functions that is 2097151, with the low 21 bits set, against 131071 with the low 17.
    const bool v3 = c->env->odbc_ver == 3;
    switch (type) {
    case SQL_DATA_SOURCE_NAME:
        return put_text(c, c->dsn, buf, len, out);
    case SQL_SERVER_NAME:
        return con_attr_text(c, VSQL_ATTR_LOGIN_SERVER, buf, len, out);
    case SQL_USER_NAME:
        return con_attr_text(c, VSQL_ATTR_CURRENT_SCHEMA, buf, len, out);
    // The name may lie in this local array, so put_text has to copy it out before the block ends.
    case SQL_DBMS_NAME: {
        char name[200];
        return put_text(c, dbms_name(c, c->local_code, name, sizeof(name)), buf, len, out);
    }
    case SQL_DBMS_VER: {
        // The version comes from the server, so there is nothing to read before a connection
        // exists.
        if (!c->connected) {
            return con_err(c, XQODBC_E_NOT_CONNECTED);
        }
        char ver[101] = "";
        // One byte of the array stays outside the capacity passed here, and the terminator is set
        // again below, so the text ends even if all 100 bytes were filled.
        int32_t rc = vexa_get_con_attr(c->vhcon, VSQL_ATTR_SERVER_VERSION, ver, 100, nullptr);
        if (rc != 0 && rc != 1) {
            return con_vexa(c, rc);
        }
        ver[100] = '\0';
        char dashed[104];
        // The version is given a trailing dash before it is parsed. The array holds 100
        // characters, the dash and the terminator with room to spare.
        snprintf(dashed, sizeof(dashed), "%s-", ver);
        uint32_t v = utl_version_to_number(dashed);
        char text[20];
        // The number carries one part per byte, the highest first, and the last two parts are
        // printed without a dot between them: 0x08010203 becomes "08.01.23". Even with 255 in all
        // four bytes the text takes 14 characters and fits.
        snprintf(text, sizeof(text), "%02d.%02d.%d%d", static_cast<int>(v >> 24),
                 static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                 static_cast<int>(v & 0xFF));
        return put_text(c, text, buf, len, out);
    }
    case SQL_IDENTIFIER_CASE:
    case SQL_QUOTED_IDENTIFIER_CASE: {
        int32_t cs = 0;
        // On a case-sensitive server, plain identifiers are reported as 1 (stored in upper case)
        // and quoted ones as 3 (case-sensitive). Any other setting gives 4, mixed case, for both.
        int32_t rc = vexa_get_con_attr(c->vhcon, VSQL_ATTR_STR_CASE_SENSITIVE, &cs, 4, nullptr);
        if (rc != 0 && rc != 1) {
            return con_vexa(c, rc);
        }
        return put_num(buf, out, cs == 1 ? (type == SQL_IDENTIFIER_CASE ? 1 : 3) : 4, true);
    }
    case SQL_DEFAULT_TXN_ISOLATION:
        return put_num(buf, out, static_cast<uint32_t>(c->txn_isolation), false);
    case SQL_CONVERT_FUNCTIONS:
        return put_num(buf, out, v3 ? 3 : 1, false);
    case SQL_STRING_FUNCTIONS:
        return put_num(buf, out, v3 ? 16711679 : 524287, false);
    case SQL_TIMEDATE_FUNCTIONS:
        return put_num(buf, out, v3 ? 2097151 : 131071, false);
    case SQL_MAX_ROW_SIZE: {
        // The four bytes go straight into the caller's buffer, without passing through put_num.
        int32_t rc = vexa_get_con_attr(c->vhcon, VSQL_ATTR_MAX_ROW_SIZE, buf, 4, nullptr);
        *out = 4;
        return con_vexa(c, rc);
    }
    // These fail without adding a diagnostic record, unlike an unknown type in the default branch.
    case SQL_DRIVER_HDBC:
    case SQL_DRIVER_HENV:
    case SQL_DRIVER_HSTMT:
    case SQL_DRIVER_HLIB:
    case SQL_DRIVER_HDESC:
        // The driver manager's own answers.
        return SQL_ERROR;
    default:
        return con_err(c, XQODBC_E_ATTR);
    }
}

// Decides whether SQLGetInfoW converts the answer to UTF-16. A number listed in kWideTexts by
// mistake would be read as a terminated string.
bool
wide_text_type(SQLUSMALLINT type)
{
    for (uint16_t t : kWideTexts) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

// The text as UTF-16 into buf (len bytes): *out the full byte length; 1 with 01004
// when cut or when a buffer of less than two bytes was given. Without a buffer only
// the length is asked for, which the narrow form answers with rc.
SQLRETURN
put_wide(dcon* c, const char* text, pg_encoding code, SQLPOINTER buf, int64_t len, int64_t* out,
         SQLRETURN rc)
{
    int64_t bytes = 0;
    SQLWCHAR probe[1];
    // Called with a capacity of 0 for the byte count alone. The count is stored before the real
    // conversion, so the caller learns the full length even when the text is cut.
    xqodbc_local_to_w(text, code, probe, 0, &bytes);
    if (out != nullptr) {
        *out = bytes;
    }
    if (buf == nullptr) {
        return rc;
    }
    if (len < 2) {
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, c, XQODBC_W_TRUNCATED, nullptr);
        return SQL_SUCCESS_WITH_INFO;
    }
    if (xqodbc_local_to_w(text, code, static_cast<SQLWCHAR*>(buf), static_cast<size_t>(len),
                          &bytes) == 1) {
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, c, XQODBC_W_TRUNCATED, nullptr);
        return SQL_SUCCESS_WITH_INFO;
    }
    // A warning from the narrow step survives a conversion that went through whole.
    return rc;
}

// Translates the escapes of one statement. With out null it only measures: *out_len gets the full
// length and no truncation is reported, which SQLNativeSqlW uses to size its block. out_len itself
// must not be null.
SQLRETURN
native_sql(dcon* c, const char* in, SQLINTEGER in_len, char* out, SQLINTEGER cap, int64_t* out_len)
{
    if (!c->connected) {
        return con_err(c, XQODBC_E_NOT_CONNECTED);
    }
    if (in == nullptr) {
        return con_err(c, XQODBC_E_NULL_POINTER);
    }
    if (in_len < 0 && in_len != SQL_NTS) {
        return con_err(c, XQODBC_E_LENGTH);
    }
    // From here on the text is handled as a terminated string, so a zero byte inside the given
    // length would silently drop the rest of the statement.
    if (int64_t at = xqodbc_nul_at(in, in_len, 1); at >= 0) {
        return xqodbc_nul_refused(SQL_HANDLE_DBC, c, "the SQL text", at);
    }
    char stack[8192];
    char* copy = nullptr;
    const char* text = in;
    // A text with an explicit length may have no terminator, so it is copied to get one. Up to
    // 8191 bytes fit on the stack with it; 8192 or more go to the heap.
    if (in_len != SQL_NTS) {
        auto n = static_cast<size_t>(in_len);
        char* b = stack;
        if (n >= sizeof(stack)) {
            copy = static_cast<char*>(XQODBC_MALLOC(n + 1));
            if (copy == nullptr) {
                return con_err(c, XQODBC_E_NO_MEMORY);
            }
            b = copy;
        }
        memcpy(b, in, n);
        b[n] = '\0';
        text = b;
    }
    char esc_stack[16384];
    char* esc = esc_stack;
    size_t esc_cap = sizeof(esc_stack);
    // The translator may replace esc with a larger heap block. A negative result is an error code,
    // 0 means the translation is in esc, and a positive one means the original text stands.
    int32_t r = xqodbc_escape_sql(text, &esc, &esc_cap);
    SQLRETURN rc;
    if (r < 0) {
        rc = con_err(c, r);
    } else {
        const char* result = r == 0 ? esc : text;
        size_t n = strlen(result);
        *out_len = static_cast<int64_t>(n);
        rc = SQL_SUCCESS;
        if (out != nullptr) {
            // Same rule as in put_text: the terminator must fit as well, so a result as long as
            // the buffer loses its last byte.
            if (static_cast<int64_t>(n) < cap) {
                memcpy(out, result, n + 1);
            } else {
                if (cap >= 1) {
                    memcpy(out, result, static_cast<size_t>(cap) - 1);
                    out[cap - 1] = '\0';
                }
                rc = con_err(c, XQODBC_W_TRUNCATED);
            }
        }
    }
    // A pointer that no longer equals the stack array shows that a block was allocated. This runs
    // on the error path too. Both blocks are released only now because result may point into
    // either.
    if (esc != esc_stack) {
        XQODBC_FREE(esc);
    }
    XQODBC_FREE(copy);
    return rc;
}

}  // namespace

extern "C" {

SQLRETURN SQL_API
SQLGetInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER buf, SQLSMALLINT len, SQLSMALLINT* out)
{
    dcon* c = con_enter(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    int64_t n = 0;
    SQLRETURN rc = get_info(c, type, buf, len, &n);
    // The length is also delivered when the text was cut, so the caller can come back with a
    // larger buffer. After an error *out is left untouched.
    if (out != nullptr && (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)) {
        *out = static_cast<SQLSMALLINT>(n);
    }
    return rc;
}

SQLRETURN SQL_API
SQLGetInfoW(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER buf, SQLSMALLINT len, SQLSMALLINT* out)
{
    // Delegated before con_enter, since SQLGetInfo checks the handle and clears the diagnostics
    // itself.
    if (!wide_text_type(type)) {
        return SQLGetInfo(h, type, buf, len, out);
    }
    dcon* c = con_enter(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // Holds the narrow answer before conversion. It is larger than KEYWORDS, the longest constant,
    // so truncation is judged against the caller's wide buffer.
    char text[4096];
    int64_t n = 0;
    SQLRETURN rc = SQL_SUCCESS;
    pg_encoding code = c->local_code;
    if (type == SQL_DBMS_NAME) {
        // Taken in UTF-8 whatever the local code: no detour through BIG5.
        char name[200];
        snprintf(text, sizeof(text), "%s", dbms_name(c, PG_UTF8, name, sizeof(name)));
        code = PG_UTF8;
    } else {
        rc = get_info(c, type, text, sizeof(text), &n);
    }
    // After an error text may hold nothing usable, so it must not reach the conversion.
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        return rc;
    }
    int64_t bytes = 0;
    rc = put_wide(c, text, code, buf, len, &bytes, rc);
    if (out != nullptr) {
        *out = static_cast<SQLSMALLINT>(bytes);
    }
    return rc;
}

SQLRETURN SQL_API
SQLGetFunctions(SQLHDBC h, SQLUSMALLINT id, SQLUSMALLINT* supported)
{
    dcon* c = con_enter(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // Large enough for the biggest of the three answer shapes, the 250-word bit map, so a null
    // pointer needs no further test.
    SQLUSMALLINT scratch[250];
    if (supported == nullptr) {
        supported = scratch;
    }
    if (id == SQL_API_ODBC3_ALL_FUNCTIONS) {
        memset(supported, 0, 250 * sizeof(SQLUSMALLINT));
        for (int32_t f : ODBC30_FUNCTIONS) {
            // The word is the id divided by 16 and the bit is the remainder: id 1021 sets bit 13
            // of word 63.
            supported[f / 16] = static_cast<SQLUSMALLINT>(supported[f / 16] | (1u << (f % 16)));
        }
        return SQL_SUCCESS;
    }
    if (id == SQL_API_ALL_FUNCTIONS) {
        memset(supported, 0, 100 * sizeof(SQLUSMALLINT));
        for (int32_t f : ODBC30_FUNCTIONS) {
            // This older form is an array of 100 flags indexed by id, so ids from 100 up, such as
            // 1001, have no place in it.
            if (f < 100) {
                supported[f] = 1;
            }
        }
        return SQL_SUCCESS;
    }
    *supported = 0;
    // For a single id the answer starts at 0 and turns to 1 on a match; an unknown id is therefore
    // unsupported, not an error.
    for (int32_t f : ODBC30_FUNCTIONS) {
        if (f == id) {
            *supported = 1;
        }
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API
SQLNativeSql(SQLHDBC h, SQLCHAR* in, SQLINTEGER in_len, SQLCHAR* out, SQLINTEGER cap,
             SQLINTEGER* out_len)
{
    dcon* c = con_enter(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    int64_t n = 0;
    SQLRETURN rc = native_sql(c, reinterpret_cast<const char*>(in), in_len,
                              reinterpret_cast<char*>(out), cap, &n);
    // Set for a cut result as well, where it gives the full length of the translation in bytes.
    if (out_len != nullptr && (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)) {
        *out_len = static_cast<SQLINTEGER>(n);
    }
    return rc;
}

// Works in three steps: the statement goes from UTF-16 to UTF-8, native_sql translates it, and the
// result is converted back. Lengths at this interface count UTF-16 units, not bytes.
SQLRETURN SQL_API
SQLNativeSqlW(SQLHDBC h, SQLWCHAR* in, SQLINTEGER in_len, SQLWCHAR* out, SQLINTEGER cap,
              SQLINTEGER* out_len)
{
    dcon* c = con_enter(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // These checks repeat those of native_sql because the conversion reads the input before
    // native_sql sees it.
    if (in == nullptr) {
        return con_err(c, XQODBC_E_NULL_POINTER);
    }
    if (in_len < 0 && in_len != SQL_NTS) {
        return con_err(c, XQODBC_E_LENGTH);
    }
    if (int64_t at = xqodbc_nul_at(in, in_len, 2); at >= 0) {
        return xqodbc_nul_refused(SQL_HANDLE_DBC, c, "the SQL text", at);
    }
    int64_t chars = in_len == SQL_NTS ? xqodbc_wlen(in) : in_len;
    uint64_t need = 0;
    // Measures the UTF-8 size first, from a length in bytes, hence the doubling. A need of 1023
    // still fits the small array with its terminator; 1024 moves to a heap block of 1025.
    if (xq_get_utf16_to_local_byte_num(in, static_cast<uint64_t>(chars) * 2, PG_UTF8, &need) < 0) {
        return con_err(c, XQODBC_E_NEED_INFO);
    }
    char small[1024];
    char* text = small;
    size_t text_cap = sizeof(small);
    char* text_block = nullptr;
    if (need + 1 > sizeof(small)) {
        text_block = static_cast<char*>(XQODBC_MALLOC(need + 1));
        if (text_block == nullptr) {
            return con_err(c, XQODBC_E_NO_MEMORY);
        }
        text = text_block;
        text_cap = need + 1;
    }
    SQLRETURN rc;
    if (xqodbc_w_to_local(in, chars, PG_UTF8, text, text_cap) != 0) {
        rc = con_err(c, XQODBC_E_NEED_INFO);
    } else {
        // The translation whole, however long, so that what the caller's buffer
        // cannot hold is cut there with the whole length reported.
        int64_t n = 0;
        // The first pass only measures, the second fills a block of n + 1 bytes. As n is always
        // less than that capacity, the second pass cannot cut the text.
        rc = native_sql(c, text, SQL_NTS, nullptr, 0, &n);
        char* o_block = nullptr;
        if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            o_block = static_cast<char*>(XQODBC_MALLOC(static_cast<size_t>(n) + 1));
            rc = o_block == nullptr
                     ? con_err(c, XQODBC_E_NO_MEMORY)
                     : native_sql(c, text, SQL_NTS, o_block, static_cast<SQLINTEGER>(n + 1), &n);
        }
        if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            int64_t bytes = 0;
            SQLWCHAR probe[1];
            // Counts the bytes of the whole UTF-16 result, halved below because the caller expects
            // units: 24 bytes are reported as 12.
            xqodbc_local_to_w(o_block, PG_UTF8, probe, 0, &bytes);
            if (out_len != nullptr) {
                *out_len = static_cast<SQLINTEGER>(bytes / 2);
            }
            // A null out is a question for the length and never counts as cut. A capacity of zero
            // or less does, and skips the conversion, so the cast to an unsigned size never sees a
            // negative value.
            const bool cut =
                out != nullptr &&
                (cap <= 0 || xqodbc_local_to_w(o_block, PG_UTF8, out, static_cast<size_t>(cap) * 2,
                                               &bytes) == 1);
            // An earlier warning is kept as it is instead of being followed by a second one.
            if (cut && rc == SQL_SUCCESS) {
                rc = con_err(c, XQODBC_W_TRUNCATED);
            }
        }
        // Reached with a null pointer when measuring or allocating failed. The input block is
        // released after it, since both native_sql passes read from text.
        XQODBC_FREE(o_block);
    }
    XQODBC_FREE(text_block);
    return rc;
}

}  // extern "C"
