/* Type names: display names, definition texts and the parsing of type names. */
#include <stdio.h>
#include <string.h>

#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ntype.h"
#include "xq/utl.h"
#include "xq/xqtime.h"

namespace {

// Translates between type descriptors and text in both directions. ntype_to_name and
// sqltype_to_name return borrowed strings without lengths for display, while ntype_to_typedef_name
// and ntype_get_para_type_str write definition text with lengths into the caller's buffer, which
// must hold 300 bytes. Parsing looks a whole name up in a table and yields a bare type code; an
// interval's qualifier needs a second lookup with ntype_interval_qua_from_name. The compatible
// mode and number mode of the session change some names both ways.
constexpr const char* kUnknown = "UNKNOWN DATATYPE";
constexpr int32_t kErrUnsupported = -2004;

/* Definition texts are at most a class name pair; this bounds every write. */
constexpr size_t kOutCap = 300;

// The index is the qualifier from the high byte of an interval's prec, so the order is fixed:
// entry 6 is DAY TO SECOND. The table with the parentheses uses the same index, and both are read
// up to NTYPE_QUA_SECOND.
const char* const kIntervalNames[] = {
    "INTERVAL YEAR",           "INTERVAL YEAR TO MONTH",
    "INTERVAL MONTH",          "INTERVAL DAY",
    "INTERVAL DAY TO HOUR",    "INTERVAL DAY TO MINUTE",
    "INTERVAL DAY TO SECOND",  "INTERVAL HOUR",
    "INTERVAL HOUR TO MINUTE", "INTERVAL HOUR TO SECOND",
    "INTERVAL MINUTE",         "INTERVAL MINUTE TO SECOND",
    "INTERVAL SECOND",
};

/* The same names with "()" after the leading field, accepted only where that field
 * is followed by TO. */
const char* const kIntervalParenNames[] = {
    nullptr,
    "INTERVAL YEAR() TO MONTH",
    nullptr,
    nullptr,
    "INTERVAL DAY() TO HOUR",
    "INTERVAL DAY() TO MINUTE",
    "INTERVAL DAY() TO SECOND",
    nullptr,
    "INTERVAL HOUR() TO MINUTE",
    "INTERVAL HOUR() TO SECOND",
    nullptr,
    "INTERVAL MINUTE() TO SECOND",
    nullptr,
};

// Several names may share a code, and a code says less than the name: BFILE gives the VARCHAR code
// 2 and VECTOR the BLOB code 12.
struct name_row {
    // Must start with a capital letter, since the lookup compares this letter with the upper-cased
    // first letter of the text.
    const char* name;
    int16_t code;
};

/* Searched only among the rows whose first letter is the text's (upper-cased). */
const name_row kNames[] = {
    {"ARR", 117},
    {"BIT", 3},
    {"BYTE", 5},
    {"BIGINT", 8},
    {"BINARY_INTEGER", 7},
    {"BINARY_FLOAT", 10},
    {"BLOB", 12},
    {"BOOL", 13},
    {"BOOLEAN", 13},
    {"BINARY", 17},
    {"BFILE", 2},
    {"CHAR", 0},
    {"CHARACTER", 0},
    {"CHAR VARYING", 2},
    {"CHARACTER VARYING", 2},
    {"CLOB", 19},
    {"DEC", 9},
    {"DECIMAL", 9},
    {"DOUBLE", 11},
    {"DOUBLE PRECISION", 11},
    {"DATE", 14},
    {"DATETIME", 16},
    {"DATETIME WITH TIME ZONE", 23},
    {"FLOAT", 11},
    {"INT", 7},
    {"INTEGER", 7},
    {"IMAGE", 12},
    {"INTERVAL YEAR", 20},
    {"INTERVAL MONTH", 20},
    {"INTERVAL YEAR TO MONTH", 20},
    {"INTERVAL YEAR() TO MONTH", 20},
    {"INTERVAL DAY", 21},
    {"INTERVAL HOUR", 21},
    {"INTERVAL MINUTE", 21},
    {"INTERVAL SECOND", 21},
    {"INTERVAL DAY() TO HOUR", 21},
    {"INTERVAL DAY() TO MINUTE", 21},
    {"INTERVAL DAY() TO SECOND", 21},
    {"INTERVAL HOUR() TO MINUTE", 21},
    {"INTERVAL HOUR() TO SECOND", 21},
    {"INTERVAL MINUTE() TO SECOND", 21},
    {"INTERVAL DAY TO HOUR", 21},
    {"INTERVAL DAY TO MINUTE", 21},
    {"INTERVAL DAY TO SECOND", 21},
    {"INTERVAL HOUR TO MINUTE", 21},
    {"INTERVAL HOUR TO SECOND", 21},
    {"INTERVAL MINUTE TO SECOND", 21},
    {"LONG", 8},
    {"LONGVARBINARY", 12},
    {"LONGVARCHAR", 19},
    {"MONEY", 9},
    {"NCHAR", 0},
    {"NATIONAL CHARACTER", 0},
    {"NATIONAL CHAR", 0},
    {"NVARCHAR", 2},
    {"NVARCHAR2", 2},
    {"NCHAR VARYING", 2},
    {"NATIONAL CHAR VARYING", 2},
    {"NCHARACTER VARYING", 2},
    {"NATIONAL CHARACTER VARYING", 2},
    {"NUMERIC", 9},
    {"NUMBER", 9},
    {"NULL", 29},
    {"OBJTYPE", 41},
    {"PLS_INTEGER", 7},
    {"REAL", 10},
    {"ROWID", 28},
    {"REF", 42},
    {"RECORD", 121},
    {"SMALLINT", 6},
    {"SHORT", 6},
    {"SOUND", 12},
    {"STRING", 2},
    {"SARR", 122},
    {"TINYINT", 5},
    {"TIME", 15},
    {"TIMESTAMP", 16},
    {"TIMESTAMP WITH LOCAL TIME ZONE", 16},
    {"TEXT", 19},
    {"TIME WITH TIME ZONE", 22},
    {"TIMESTAMP WITH TIME ZONE", 23},
    {"UNKNOWN DATATYPE", 54},
    {"VARCHAR", 2},
    {"VARCHAR2", 2},
    {"VARBINARY", 18},
    {"VECTOR", 12},
};

bool
oracle_mode(xqenv* session)
{
    return dta_var_get_compatible_mode(session) == 2;
}

int32_t
unsupported(xqenv* session)
{
    xqerr_stk_push(session, kErrUnsupported, "ntype_to_typedef_name", XQ_SRC_TAG);
    return kErrUnsupported;
}

const char*
class_display_name(const ntype* t)
{
    const ntype_cls_desc* cls = (const ntype_cls_desc*)t->complex;
    if (cls == nullptr || cls->disp_name == nullptr) {
        return kUnknown;
    }
    return cls->disp_name;
}

// The text goes in as an argument and not as the format, so a percent sign in it is copied as it
// is. The bound is fixed, so a smaller buffer would be overrun by a long text.
void
put(char* out, const char* text)
{
    snprintf(out, kOutCap, "%s", text);
}

// The type code says which descriptor struct complex points to, so the two must agree. Gives null
// without a descriptor or for a type that has no name of its own.
const char*
descriptor_name(const ntype* t)
{
    if (t->complex == nullptr) {
        return nullptr;
    }
    switch (t->type) {
    case NTYPE_ARR:
    case NTYPE_SARR:
        return ((const ntype_arr_desc*)t->complex)->name;
    case NTYPE_RECORD:
        return ((const ntype_rec_desc*)t->complex)->name;
    case NTYPE_CLASS:
        return ((const ntype_cls_desc*)t->complex)->name;
    default:
        return nullptr;
    }
}

}  // namespace

const char*
interval_ntype_to_name_ex(uint32_t prec)
{
    // 0x126 gives 1, INTERVAL YEAR TO MONTH. The word isn't masked, so a value with bits above the
    // low 16 ends up as unknown.
    uint32_t qua = prec >> 8;
    return qua <= NTYPE_QUA_SECOND ? kIntervalNames[qua] : kUnknown;
}

// Gives the name without length or precision. Some codes stand for more than one type, so prec and
// the descriptor tests pick the name. The string belongs to a constant or to the class descriptor
// and must not be freed.
const char*
ntype_to_name(xqenv* session, const ntype* t)
{
    switch (t->type) {
    case 0:
    case 1:
        return "CHAR";
    case 2:
        // Code 2 covers three display types, so the special forms are tested before the mode
        // chooses between VARCHAR2 and VARCHAR.
        if (ntype_is_bfile(t)) {
            return "BFILE";
        }
        if (ntype_is_fix_clen_ex(t)) {
            return "CHAR";
        }
        return oracle_mode(session) ? "VARCHAR2" : "VARCHAR";
    case 3:
        return "BIT";
    case 5:
        return "TINYINT";
    case 6:
        return "SMALLINT";
    case 7:
        return "INTEGER";
    case 8:
        return "BIGINT";
    case 9:
    case 24:
    case 25:
        // The FLOAT marker comes first, so such a decimal is shown as FLOAT in every mode.
        if (t->prec == NTYPE_PREC_FLOAT) {
            return "FLOAT";
        }
        return oracle_mode(session) ? "NUMBER" : "DEC";
    case 10:
        return "REAL";
    case 11:
        return "DOUBLE";
    case 12:
        // JSON types also have this code and are shown as BLOB here; ntype_to_typedef_name tells
        // them apart.
        return ntype_is_vector(t) ? "VECTOR" : "BLOB";
    case 13:
        return "BOOLEAN";
    case 14:
        return "DATE";
    case 15:
        return "TIME";
    case 16:
    case 26:
        return (t->prec & NTYPE_PREC_LOCAL_TZ) ? "TIMESTAMP WITH LOCAL TIME ZONE" : "TIMESTAMP";
    case 17:
        return "BINARY";
    case 18:
        return "VARBINARY";
    case 19:
        return "TEXT";
    case 20:
    case 21:
        return interval_ntype_to_name_ex(t->prec);
    case 22:
        return "TIME WITH TIME ZONE";
    case 23:
    case 27:
        return "DATETIME WITH TIME ZONE";
    case 28:
        return "ROWID";
    case 29:
        return "NULL";
    case 41:
        return "OBJTYPE";
    case 42:
        return "REF";
    case 52:
        return "BTR_POINTER";
    case 117:
        return "ARR";
    case 119:
        return class_display_name(t);
    case 121:
        return "RECORD";
    case 122:
        return "SARR";
    default:
        return kUnknown;
    }
}

// Works from the code alone. Where the full name depends on prec or on a class descriptor, as with
// intervals and classes, a general name is returned instead.
const char*
sqltype_to_name(xqenv* session, int32_t code)
{
    switch (code) {
    case 2:
        return oracle_mode(session) ? "VARCHAR2" : "VARCHAR";
    case 9:
    case 24:
    case 25:
        return oracle_mode(session) ? "NUMBER" : "DEC";
    case 11:
        return "FLOAT";
    case 12:
        return "BLOB";
    case 16:
    case 26:
        return "TIMESTAMP";
    case 20:
    case 21:
        return "INTERVAL";
    case 119:
        return "CLASS";
    default: {
        // The descriptor is zeroed, so ntype_to_name sees no markers and no complex pointer for
        // the codes passed on to it.
        ntype t = {};
        t.type = (int16_t)code;
        return ntype_to_name(session, &t);
    }
    }
}

const char*
ntype_get_lt_timestamp_prefix(int32_t code)
{
    if (code == 14) {
        return "DATE";
    }
    if (code == 15 || code == 22) {
        return "TIME";
    }
    // Also the answer for codes that aren't times at all, so the caller has to check the type
    // first.
    return "TIMESTAMP";
}

// Writes the type as it would appear in a definition. Returns 0, or the unsupported code with an
// entry on the error stack, in which case out hasn't been written.
int32_t
ntype_to_typedef_name(xqenv* session, const ntype* t, char* out)
{
    switch (t->type) {
    case 0:
        // Code 0 without a length prints a bare CHAR; code 1 always prints its length.
        if (t->len == 0) {
            put(out, "CHAR");
            return 0;
        }
        [[fallthrough]];
    case 1:
        snprintf(out, kOutCap, "CHAR(%d)", t->len);
        return 0;
    case 2:
        if (ntype_is_bfile(t)) {
            put(out, "BFILE");
        } else {
            snprintf(out, kOutCap, "VARCHAR(%d)", t->len);
        }
        return 0;
    case 3:
        put(out, "BIT");
        return 0;
    case 5:
        put(out, "TINYINT");
        return 0;
    case 6:
        put(out, "SMALLINT");
        return 0;
    case 7:
        put(out, "INTEGER");
        return 0;
    case 8:
        put(out, "BIGINT");
        return 0;
    case 11:
        put(out, "DOUBLE");
        return 0;
    case 13:
        put(out, "BOOLEAN");
        return 0;
    case 14:
        put(out, "DATE");
        return 0;
    case 9:
    case 24:
    case 25:
        // The length is tested before prec, so an unsized decimal is NUMBER even if it carries the
        // FLOAT marker. With a length, scale 0 gives DEC(10) and scale 2 gives DEC(10, 2).
        if (t->len == 0) {
            put(out, "NUMBER");
        } else if (t->prec == 0) {
            snprintf(out, kOutCap, "DEC(%d)", t->len);
        } else if (t->prec == NTYPE_PREC_FLOAT) {
            snprintf(out, kOutCap, "FLOAT(%d)", t->len);
        } else {
            snprintf(out, kOutCap, "DEC(%d, %d)", t->len, t->prec);
        }
        return 0;
    case 10:
        // In number mode 1 the word REAL is read back by ntype_from_name_for_sys as a decimal, so
        // BINARY_FLOAT is needed to name code 10.
        put(out, ini_get_value2(session, INI_PARA_NUMBER_MODE) == 1 ? "BINARY_FLOAT" : "REAL");
        return 0;
    case 12:
        if (ntype_is_jsonb(t, 0)) {
            put(out, "JSONB");
        } else if (ntype_is_jsonb(t, 1)) {
            put(out, "JSON");
        } else if (ntype_is_vector(t)) {
            put(out, "VECTOR");
        } else {
            put(out, "BLOB");
        }
        return 0;
    case 15:
        snprintf(out, kOutCap, "TIME(%d)", t->prec);
        return 0;
    case 16:
    case 26:
        // The local zone marker wins over the date marker. The mask keeps the markers out of the
        // printed digits.
        if (t->prec & NTYPE_PREC_LOCAL_TZ) {
            snprintf(out, kOutCap, "TIMESTAMP(%d) WITH LOCAL TIME ZONE", t->prec & 0xFFF);
        } else if (t->prec & NTYPE_PREC_ORA_DATE) {
            put(out, "DATE");
        } else {
            snprintf(out, kOutCap, "DATETIME(%d)", t->prec & 0xFFF);
        }
        return 0;
    case 17:
        snprintf(out, kOutCap, "BINARY(%d)", t->len);
        return 0;
    case 18:
        snprintf(out, kOutCap, "VARBINARY(%d)", t->len);
        return 0;
    case 19:
        put(out, ntype_is_xmltype(t) ? "XMLTYPE" : "TEXT");
        return 0;
    case 20:
    case 21:
        out[0] = '\0';
        interval_ntype_to_name(t->prec, out);
        return 0;
    case 22:
        snprintf(out, kOutCap, "TIME(%d) WITH TIME ZONE", t->prec);
        return 0;
    case 23:
    case 27:
        snprintf(out, kOutCap, "DATETIME(%d) WITH TIME ZONE", t->prec);
        return 0;
    case 28:
        put(out, "ROWID");
        return 0;
    case 119: {
        const ntype_cls_desc* cls = (const ntype_cls_desc*)t->complex;
        if (cls == nullptr || cls->name == nullptr) {
            return unsupported(session);
        }
        const char* schema;
        // Either class id may place the type in SYSGEO2, while SYSSDO looks at the first alone.
        // Classes outside these two schemas are refused.
        if (ndct_is_geo2_clsid(cls->cls_id) || ndct_is_geo2_clsid(cls->cls_id2)) {
            schema = "SYSGEO2";
        } else if (ndct_is_sdo_clsid(cls->cls_id)) {
            schema = "SYSSDO";
        } else {
            return unsupported(session);
        }
        // The name is cut at 200 bytes, which leaves room in the 300 for the schema, the quotes
        // and the dot.
        snprintf(out, kOutCap, "\"%s\".\"%.*s\"", schema, 200, cls->name);
        return 0;
    }
    default:
        return unsupported(session);
    }
}

void
ntype_get_char_org_len(xqenv* session, int32_t code, uint32_t len, uint32_t char_len, char* out)
{
    (void)code;
    // Equal values mean that char_len is still the byte length. If lengths are counted in
    // characters, it is divided by 4 for charset 1 and by 2 otherwise: 400 bytes print as
    // VARCHAR(100) or VARCHAR(200). A char_len that differs is printed unchanged.
    if (len == char_len && ini_get_value2(session, INI_PARA_LENGTH_IN_CHAR) != 0) {
        char_len = ini_get_value2(session, INI_PARA_GLOBAL_CHARSET) == 1 ? len / 4 : len / 2;
    }
    snprintf(out, kOutCap, "VARCHAR(%u)", char_len);
}

// Named types give their own name, others a display name or a definition text. *is_type_name is
// only ever set to 0 here, so the caller must preset it to the value it expects for a named type.
int32_t
ntype_get_para_type_str(xqenv* session, const ntype* t, char* out, int32_t* is_type_name,
                        int32_t use_display_name, uint32_t char_len)
{
    switch (t->type) {
    case NTYPE_ARR:
    case NTYPE_SARR:
    case NTYPE_RECORD:
    case NTYPE_CLASS: {
        const char* name = descriptor_name(t);
        // A named type without a descriptor or name gives an empty string and still returns 0.
        snprintf(out, kOutCap, "%.*s", 200, name != nullptr ? name : "");
        if (t->type == NTYPE_CLASS && t->complex != nullptr) {
            uint32_t id = ((const ntype_cls_desc*)t->complex)->cls_id;
            // Cursor and object classes print their name like the rest but don't count as named
            // types.
            if (id == NTYPE_CLSID_CURSOR || id == NTYPE_CLSID_OBJECT) {
                *is_type_name = 0;
            }
        }
        return 0;
    }
    default:
        break;
    }
    *is_type_name = 0;
    if (use_display_name) {
        put(out, ntype_to_name(session, t));
        return 0;
    }
    // BFILE shares the VARCHAR code but has no length to convert, so it goes on to the definition
    // text.
    if (t->type == NTYPE_VARCHAR && !ntype_is_bfile(t)) {
        ntype_get_char_org_len(session, t->type, t->len, char_len, out);
        return 0;
    }
    return ntype_to_typedef_name(session, t, out);
}

// Finds the code for a bare type name in any letter case. The whole text must match, so a name
// with a length, such as VARCHAR(10), isn't found. Null, empty and unknown names give -1; 0 is a
// valid result and means CHAR.
int32_t
ntype_from_name(const char* text)
{
    if (text == nullptr || text[0] == '\0') {
        return -1;
    }
    int first = xqupper((unsigned char)text[0]);
    for (const name_row& r : kNames) {
        if (r.name[0] == first && xq_stricmp(text, r.name) == 0) {
            return r.code;
        }
    }
    return -1;
}

int32_t
ntype_name_is_ora_float(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    return xq_stricmp(text, "FLOAT") == 0 || xq_stricmp(text, "DOUBLE PRECISION") == 0 ||
           xq_stricmp(text, "REAL") == 0;
}

int32_t
ntype_from_name_for_sys(xqenv* session, const char* text)
{
    // In number mode 1, FLOAT, REAL and DOUBLE PRECISION become decimals instead of codes 11, 10
    // and 11. The name DOUBLE alone isn't in that group and stays 11.
    if (ini_get_value2(session, INI_PARA_NUMBER_MODE) == 1 && ntype_name_is_ora_float(text)) {
        return NTYPE_DEC;
    }
    return ntype_from_name(text);
}

int32_t
ntype_name_is_sqlserver_decimal(xqenv* session, const char* text)
{
    // Outside compatible mode 3 the answer is 0 for any name.
    if (text == nullptr || dta_var_get_compatible_mode(session) != 3) {
        return 0;
    }
    return xq_stricmp(text, "DECIMAL") == 0 || xq_stricmp(text, "NUMERIC") == 0 ||
           xq_stricmp(text, "DEC") == 0;
}

// Supplies the qualifier that ntype_from_name drops when it reduces interval names to code 20 or
// 21. 0 is a real answer, INTERVAL YEAR, so failure has to be tested against NTYPE_QUA_NONE.
int32_t
ntype_interval_qua_from_name(const char* text)
{
    if (text == nullptr) {
        return NTYPE_QUA_NONE;
    }
    for (int32_t q = 0; q <= NTYPE_QUA_SECOND; q++) {
        if (xq_stricmp(text, kIntervalNames[q]) == 0) {
            return q;
        }
        // The form with empty parentheses gives the same qualifier as the plain one: INTERVAL
        // DAY() TO SECOND is 6. Entries without such a form are null and must be skipped before
        // comparing.
        if (kIntervalParenNames[q] != nullptr && xq_stricmp(text, kIntervalParenNames[q]) == 0) {
            return q;
        }
    }
    return NTYPE_QUA_NONE;
}
