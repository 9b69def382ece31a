// The control-file grammar: recursive descent with one token of look-ahead. Each
// value token is checked and stored while it is the current token, so a refusal
// names its own line and text. Only C-style frames stand between the parse entry's
// recovery point and the heap, so exhaustion may leave through it at any point.
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "fldr_ctl.h"
#include "fldr_int.h"

namespace {

// Keyword codes the productions name.
enum : int32_t {
    // These are the token codes fldrlex returns, so they must stay equal to the scanner's. They
    // lie from 263 to 373, above one-character tokens such as '(' which the grammar compares as
    // plain characters, and is_name relies on that range.
    K_OPTIONS = 263,
    K_LOAD = 264,
    K_INFILE = 265,
    K_INTO = 266,
    K_TABLE = 267,
    K_DATA = 268,
    K_LIST = 269,
    K_APPEND = 270,
    K_REPLACE = 271,
    K_INSERT = 272,
    K_FIELDS = 273,
    K_NULL = 274,
    K_FORMAT = 275,
    K_DATE = 276,
    K_OPTIONALLY = 277,
    K_WHITESPACE = 278,
    K_ENCLOSE = 279,
    K_TERMINATED = 280,
    K_BY = 281,
    K_LOG = 282,
    K_BADFILE = 283,
    K_TRUE = 292,
    K_FALSE = 293,
    K_STR = 294,
    K_X = 295,
    K_FILLER = 302,
    K_POSITION = 303,
    K_CONSTANT = 308,
    K_LOCAL_CODE = 312,
    K_BLDR_NUM = 313,
    K_WHEN = 319,
    K_AND = 320,
    K_BLANKS = 321,
    K_DIRECTORY = 323,
    K_EP = 324,
    K_TRIM = 329,
    K_CHR = 330,
    K_SYSDATE = 334,
    K_CONTROL = 337,
    K_WIDTH = 348,
    K_CHAR = 352,
    K_DEFAULT = 355,
    K_SUBSTR = 358,
    K_SUBSTRB = 359,
    K_ESCAPED = 364,
    K_STARTING = 365,
    K_FLOAT = 369,
    K_RTRIM = 372,
    K_LTRIM = 373,
};

// State of one parse, handed through the productions. tk has been read but not yet consumed, and
// its value lies in ctx (name, str_val, int_val), so a production must look at that value before
// it calls advance.
struct P {
    fldr_parse_ctx* ctx;
    void* scanner;
    int32_t tk;
    int32_t rc;  // 0 going on, else the parse result
    // Counts the function calls open around the current token; fun_call_rest raises and lowers it.
    int32_t depth;
};

// A lexical error looks like the end of the input to the productions. Its cause stays in
// ctx->err_code, which fldrparse checks after the first token and again at the end.
void
advance(P* p)
{
    p->tk = fldrlex(nullptr, p->scanner);
}

// Records the error at the current token and sets rc to 1. Only the first error is kept, because
// rc is already set when callers unwind. It returns false so that a production can write "return
// syntax(p)".
bool
syntax(P* p)
{
    if (p->rc == 0) {
        fldrerror(p->scanner, p->ctx, "syntax error");
        p->rc = 1;
    }
    return false;
}

// The counterpart of syntax() for a token of the right kind with a value that is not allowed: it
// sets rc to -1 and reports msg. Call it before advance, or the reported position is that of the
// following token.
bool
refuse(P* p, const char* msg)
{
    if (p->rc == 0) {
        fldrerror(p->scanner, p->ctx, msg);
        p->rc = -1;
    }
    return false;
}

// Consumes the token only if it matches; otherwise nothing changes and no error is recorded, so it
// serves for optional words and for choosing between alternatives.
bool
accept(P* p, int32_t tk)
{
    if (p->tk != tk) {
        return false;
    }
    advance(p);
    return true;
}

// Like accept, but a mismatch is a syntax error at the token found.
bool
expect(P* p, int32_t tk)
{
    return accept(p, tk) || syntax(p);
}

// Keywords that cannot serve as names. The built-in column functions are among them, so one used
// as an argument, as in F(TRIM()), is not taken as a nested call: fun_args stores an empty
// argument and the ')' expected next fails on TRIM.
bool
is_reserved(int32_t tk)
{
    switch (tk) {
    case K_LOAD:
    case K_INFILE:
    case K_REPLACE:
    case K_LOCAL_CODE:
    case K_BLDR_NUM:
    case K_AND:
    case K_TRIM:
    case K_CHR:
    case K_SYSDATE:
    case K_CONTROL:
    case K_CHAR:
    case K_DEFAULT:
    case K_SUBSTR:
    case K_SUBSTRB:
    case K_RTRIM:
    case K_LTRIM:
        return true;
    default:
        return false;
    }
}

// Keywords outside the reserved set may still name a table or column, so a column called DATE is
// accepted. 373 is the last keyword code; a keyword added above it would not count as a name until
// this bound moves.
bool
is_name(int32_t tk)
{
    return tk == FLDR_TK_IDENT ||
           (tk >= K_OPTIONS && tk <= 373 && tk != FLDR_TK_TRAILING_NULLCOLS && !is_reserved(tk));
}

// Returns zeroed memory from the parse heap. List links, counts and flags in new records rely on
// the zeroes, and no block is released singly: records live as long as the heap.
void*
palloc(P* p, size_t size)
{
    void* m = mem_heap_alloc_low(p->ctx->env, p->ctx->heap, size, 0, __FILE__, __LINE__);
    if (m == nullptr) {
        // Only without a recovery point: the entry reports -503.
        p->rc = 2;
        // fpar_run tests err_code for this value before it looks at the parse result, so the
        // caller gets the memory error and not a syntax error.
        p->ctx->err_code = MEM_ERR_OUT_OF_MEMORY;
        return nullptr;
    }
    memset(m, 0, size);
    return m;
}

// The current name token's text (keywords keep their keyword text).
const char*
name_text(P* p)
{
    if (p->tk == FLDR_TK_IDENT) {
        return p->ctx->name;
    }
    // A keyword token takes its spelling from the keyword table; ctx->name serves only when the
    // table has no entry for the code.
    const char* k = flex_lookup_keyword_2(p->tk);
    return k != nullptr ? k : p->ctx->name;
}

// Takes a name token into buf (cap 129) with a length check.
bool
take_name(P* p, char* buf, const char* msg)
{
    if (!is_name(p->tk)) {
        return syntax(p);
    }
    const char* t = name_text(p);
    size_t n = strlen(t);
    // The longest name is 128 bytes, which with its terminator fills the 129-byte buffer. The
    // check runs before the copy and before advance, so an overlong name is neither written nor
    // skipped.
    if (n > FLDR_NAME_FIELD - 1) {
        return refuse(p, msg);
    }
    memcpy(buf, t, n + 1);
    advance(p);
    return true;
}

// Takes a string token with a byte-length check; *out points at the parse's copy.
bool
take_text(P* p, size_t min, size_t max, const char* msg, const char** out, size_t* len)
{
    if (p->tk != FLDR_TK_STRING) {
        return syntax(p);
    }
    const char* t = p->ctx->str_val;
    size_t n = strlen(t);
    // Both bounds are inclusive and count bytes without the terminator. With min 1 an empty string
    // is refused, and with max 256 the receiving buffer needs 257 bytes.
    if (n < min || n > max) {
        return refuse(p, msg);
    }
    *out = t;
    // The length is optional; callers that copy the text with its terminator need it for memcpy.
    if (len != nullptr) {
        *len = n;
    }
    advance(p);
    return true;
}

// Leaves the integer as the current token, unlike take_name and take_text, so that a caller's
// range check can still report the number's own position. A caller that forgets to advance would
// meet the same integer again.
bool
take_integer(P* p, int64_t* v)
{
    if (p->tk != FLDR_TK_INTEGER && p->tk != FLDR_TK_BIGINT) {
        return syntax(p);
    }
    // An integer written in hexadecimal whose value is marked as over range is refused only where
    // a number is wanted. A WHEN literal uses the digits themselves and does not come through
    // here.
    if (p->tk == FLDR_TK_INTEGER && p->ctx->hex_digits != nullptr && p->ctx->hex_over != 0) {
        return refuse(p, "Invalid hexadecimal integer");
    }
    *v = p->ctx->int_val;
    return true;  // the caller checks, then advances
}

// Copies n bytes and the terminator with no check of its own: the caller has already limited n to
// what dst holds. len may be null where the caller records the length itself.
void
copy_sep(char* dst, uint16_t* len, const char* text, size_t n)
{
    memcpy(dst, text, n + 1);
    if (len != nullptr) {
        *len = static_cast<uint16_t>(n);
    }
}

/* ---------------------------------------------------------------- OPTIONS */

enum OptKind {
    O_PATH,
    O_SQL,
    O_PTR,
    O_CHARSET,
    O_LOCAL,
    O_MODE,
    O_BLOB,
    O_FSEP,
    O_RSEP,
    O_TABLE,
    O_DATA,
    O_EP,
    O_WIDTH,
    O_I64,
    O_U32,
    O_BOOL,
    O_DB2
};

// One option: its token, how its value is read, and the offset of its field in fldr_args. min and
// max are byte lengths for the text kinds and are not used for numbers. msg may be null only where
// no refusal can use it, because fldrerror prints it with %s.
struct Opt {
    int32_t tk;
    OptKind kind;
    size_t off;
    size_t min;
    size_t max;
    const char* msg;
};

#define A(f) offsetof(fldr_args, f)
// option() writes through a cast at the given offset, so kind and field type must agree: a
// character array of at least max + 1 bytes for O_PATH, a const char* for O_SQL and O_PTR, 64 bits
// for O_I64, and 32 bits for O_U32, O_BOOL and the character, local and mode codes. Rows with
// offset 0 name their fields in option() instead.
const Opt kOpts[] = {
    {K_LOG, O_PATH, A(log), 1, 256, "invalid file name length"},
    {K_BADFILE, O_PATH, A(badfile), 1, 256, "invalid file name length"},
    {362, O_PATH, A(plog), 1, 256, "invalid file name length"},
    {298, O_PATH, A(lob_directory), 1, 256, "invalid path length"},
    {315, O_PATH, A(oci_directory), 1, 256, "invalid path length"},
    {299, O_PATH, A(lob_file_name), 1, 128, "invalid file name length"},
    {306, O_PATH, A(null_str), 1, 128, "invalid string length"},
    {368, O_PATH, A(float_fmt), 1, 128, "invalid string length"},
    {K_CONTROL, O_PATH, A(control), 0, 256, "invalid control file name length"},
    {345, O_PATH, A(ini_path), 0, 256, "invalid configuration file name length"},
    {353, O_PATH, A(sqlfile), 0, 256, "invalid SQL file path length"},
    {332, O_SQL, A(sql), 1, SIZE_MAX, "invalid SQL length"},
    {349, O_PTR, A(sedf), 0, SIZE_MAX, nullptr},
    {350, O_PTR, A(sedt), 0, SIZE_MAX, nullptr},
    {351, O_PTR, A(escape), 0, SIZE_MAX, nullptr},
    {291, O_CHARSET, A(character_code), 0, SIZE_MAX, nullptr},
    {K_LOCAL_CODE, O_LOCAL, A(local_code), 0, SIZE_MAX, nullptr},
    {296, O_MODE, A(mode), 0, SIZE_MAX, nullptr},
    {314, O_BLOB, A(blob_type), 0, SIZE_MAX, nullptr},
    {335, O_FSEP, 0, 0, 256, "invalid separator"},
    {336, O_RSEP, 0, 0, 256, "invalid row terminator length"},
    {K_TABLE, O_TABLE, 0, 0, 0, nullptr},
    {K_DATA, O_DATA, 0, 0, 256, "invalid path length"},
    {K_EP, O_EP, 0, 0, 0, nullptr},
    {K_WIDTH, O_WIDTH, 0, 0, 0, nullptr},
    {284, O_I64, A(skip), 0, 0, nullptr},
    {K_LOAD, O_I64, A(load), 0, 0, nullptr},
    {285, O_I64, A(rows), 0, 0, nullptr},
    {328, O_U32, A(unrep_char_mode), 0, 0, "[UNREP_CHAR_MODE] ERROR"},
    {300, O_U32, A(bdta_size), 0, 0, "[BDTA_SIZE] ERROR"},
    {289, O_U32, A(index_option), 0, 0, "[INDEX_OPTION] ERROR"},
    {290, O_U32, A(errors), 0, 0, "[ERRORS] ERROR"},
    {304, O_U32, A(buffer_node_size), 0, 0, "[BUFFER_NODE_SIZE] ERROR"},
    {333, O_U32, A(log_size), 0, 0, "[LOG_SIZE] ERROR"},
    {307, O_U32, A(read_rows), 0, 0, "[READ_ROWS] ERROR"},
    {310, O_U32, A(send_node_number), 0, 0, "[SEND_NODE_NUMBER] ERROR"},
    {311, O_U32, A(task_thread_number), 0, 0, "[TASK_THREAD_NUMBER] ERROR"},
    {K_BLDR_NUM, O_U32, A(bldr_num), 0, 0, "[BLDR_NUM] ERROR"},
    {339, O_U32, A(append_option), 0, 0, "[APPEND_OPTION] ERROR"},
    {343, O_U32, A(lob_as_varchar_size), 0, 0, "[LOB_AS_VARCHAR_SIZE] ERROR"},
    {344, O_U32, A(log_level), 0, 0, "[LOG_LEVEL] ERROR"},
    {346, O_U32, A(reconn), 0, 0, "[RECONN] ERROR"},
    {347, O_U32, A(reconn_time), 0, 0, "[RECONN_TIME] ERROR"},
    {360, O_U32, A(export_mode), 0, 0, "[EXPORT_MODE] ERROR"},
    {361, O_U32, A(bad_file_mode), 0, 0, "[BAD_FILE_MODE] ERROR"},
    {363, O_U32, A(compatible_mode), 0, 0, "[COMPATIBLE_MODE] ERROR"},
    {366, O_U32, A(out_file_rows), 0, 0, "[OUT_FILE_ROWS] ERROR"},
    {370, O_U32, A(conflict_flag), 0, 0, "[CONFLICT_FLAG] ERROR"},
    {367, O_U32, A(out_file_size), 0, 0, "[OUT_FILE_SIZE] ERROR"},
    {338, O_U32, A(commit_option), 0, 0, "[COMMIT OPTION] ERROR"},
    {297, O_BOOL, A(mpp_client), 0, 0, nullptr},
    {325, O_BOOL, A(single_file), 0, 0, nullptr},
    {326, O_BOOL, A(silent), 0, 0, nullptr},
    {327, O_BOOL, A(lan_mode), 0, 0, nullptr},
    {301, O_BOOL, A(compress_flag), 0, 0, nullptr},
    {286, O_BOOL, A(direct), 0, 0, nullptr},
    {287, O_BOOL, A(set_identity), 0, 0, nullptr},
    {288, O_BOOL, A(sorted), 0, 0, nullptr},
    {305, O_BOOL, A(null_mode), 0, 0, nullptr},
    {316, O_BOOL, A(enable_class_type), 0, 0, nullptr},
    {309, O_BOOL, A(client_lob), 0, 0, nullptr},
    {317, O_BOOL, A(flush_flag), 0, 0, nullptr},
    {331, O_BOOL, A(parallel), 0, 0, nullptr},
    {318, O_BOOL, A(ignore_batch_errors), 0, 0, nullptr},
    {322, O_BOOL, A(single_hldr_hp), 0, 0, nullptr},
    {340, O_BOOL, A(colname_heading), 0, 0, nullptr},
    {341, O_BOOL, A(ignore_aimless_data), 0, 0, nullptr},
    {342, O_BOOL, A(lob_as_varchar), 0, 0, nullptr},
    {357, O_BOOL, A(priority_enclose), 0, 0, nullptr},
    {371, O_BOOL, A(nodata_col_flag), 0, 0, nullptr},
    {356, O_DB2, 0, 0, 0, nullptr},
};
#undef A

// Null when the parse was set up for a column function, since only fpar_lpca_init sets
// result->args. Users of this must then still check the syntax but store nothing.
fldr_args*
args_of(P* p)
{
    return p->ctx->result != nullptr ? p->ctx->result->args : nullptr;
}

// Reads "(n, n, ...)" with at least one number. Both the EP option and the EP clause of INTO come
// here and append to the same list in the argument record, so the size limit counts the entries of
// all of them together.
bool
ep_list(P* p)
{
    fldr_args* a = args_of(p);
    if (!expect(p, '(')) {
        return false;
    }
    do {
        int64_t v = 0;
        if (!take_integer(p, &v)) {
            return false;
        }
        // The record has 1,024 slots but the EP option takes 1,023 nodes: the 1,024th
        // entry is refused, never written past the list.
        if (v < 0 || v >= 1024 || (a != nullptr && a->n_ep >= FLDR_ARGS_EP_MAX - 1)) {
            return refuse(p, "invalid node number");
        }
        if (a != nullptr) {
            a->ep[a->n_ep++] = static_cast<uint16_t>(v);
        }
        advance(p);
    } while (accept(p, ','));
    return expect(p, ')');
}

// Reads a text with an optional X before it. hex only reports that the X was there; the text is
// returned as written, and its digits are neither checked nor converted here.
bool
x_or_text(P* p, bool* hex, const char** text, size_t* len, size_t max, const char* msg)
{
    *hex = accept(p, K_X);
    return take_text(p, 0, max, msg, text, len);
}

// Reads one "name = value". The table row for the current token gives the value's form and its
// target field. Each value is checked before it is stored, and an option given twice overwrites
// its field, except that the file, EP and width lists grow.
bool
option(P* p)
{
    const Opt* o = nullptr;
    for (const auto& row : kOpts) {
        if (row.tk == p->tk) {
            o = &row;
            break;
        }
    }
    if (o == nullptr) {
        return syntax(p);
    }
    advance(p);
    if (!expect(p, '=')) {
        return false;
    }
    fldr_args* a = args_of(p);
    // Meaningless when a is null, so each write through base stands behind a test of a.
    char* base = reinterpret_cast<char*>(a);
    const char* t = nullptr;
    size_t n = 0;
    bool hex = false;
    switch (o->kind) {
    case O_PATH:
        if (!take_text(p, o->min, o->max, o->msg, &t, &n)) {
            return false;
        }
        if (a != nullptr) {
            memcpy(base + o->off, t, n + 1);
        }
        return true;
    case O_SQL:
    case O_PTR:
        if (!take_text(p, o->min, o->max, o->msg, &t, &n)) {
            return false;
        }
        if (a != nullptr) {
            *reinterpret_cast<const char**>(base + o->off) = t;
        }
        return true;
    // These four take a name of any length and look it up. An unknown name is not an error here:
    // the lookup's fallback is stored, 0 for the three code tables and -1 for the blob type.
    case O_CHARSET:
    case O_LOCAL:
    case O_MODE:
    case O_BLOB:
        if (!take_text(p, 0, SIZE_MAX, nullptr, &t, &n)) {
            return false;
        }
        if (a != nullptr) {
            if (o->kind == O_BLOB) {
                a->blob_type = static_cast<int16_t>(fpar_get_blob_type(t));
            } else {
                *reinterpret_cast<int32_t*>(base + o->off) =
                    o->kind == O_CHARSET ? fpar_get_charactor_code(t)
                    : o->kind == O_LOCAL ? fpar_get_local_code(t)
                                         : fpar_get_mode_code(t);
            }
        }
        return true;
    case O_FSEP:
        hex = accept(p, K_X);
        // The test must come before take_text, which consumes the token and would move the error
        // position past the separator. A token that is not a string skips the test and gets its
        // syntax error from take_text.
        if (p->tk == FLDR_TK_STRING &&
            !fpar_delimiter_is_single_byte(p->ctx->str_val,
                                           static_cast<int32_t>(strlen(p->ctx->str_val)))) {
            return refuse(p, o->msg);
        }
        if (!take_text(p, 0, o->max, o->msg, &t, &n)) {
            return false;
        }
        if (a != nullptr) {
            if (hex) {
                a->field_sep[0] = '\0';
                memcpy(a->field_sep_hex, t, n + 1);
            } else {
                memcpy(a->field_sep, t, n + 1);
            }
            // The flag tells which of the two separator buffers counts. The length is that of the
            // text as written, so X '0D0A' stores 4, not 2.
            a->field_sep_is_hex = hex ? 1 : 0;
            a->field_sep_len = static_cast<int16_t>(n);
        }
        return true;
    case O_RSEP:
        if (!x_or_text(p, &hex, &t, &n, o->max, o->msg)) {
            return false;
        }
        // No flag goes with the row separator, so the unused form is emptied. That way a later ROW
        // separator option replaces an earlier one even if it changes between hexadecimal and
        // plain.
        if (a != nullptr) {
            if (hex) {
                a->row_sep[0] = '\0';
                memcpy(a->row_sep_hex, t, n + 1);
            } else {
                a->row_sep_hex[0] = '\0';
                memcpy(a->row_sep, t, n + 1);
            }
            a->row_sep_len = static_cast<int16_t>(n);
        }
        return true;
    case O_TABLE: {
        // With one token of look-ahead, the first name is known to be a schema only once a '.'
        // follows, so it waits in a local buffer. Without the '.', it is the table name and the
        // schema field keeps its old value.
        char first[FLDR_NAME_FIELD];
        char second[FLDR_NAME_FIELD];
        if (!take_name(p, first, "invalid table name length")) {
            return false;
        }
        if (accept(p, '.')) {
            if (!take_name(p, second, "invalid table name length")) {
                return false;
            }
            if (a != nullptr) {
                memcpy(a->schema, first, sizeof(first));
                memcpy(a->table, second, sizeof(second));
            }
        } else if (a != nullptr) {
            memcpy(a->table, first, sizeof(first));
        }
        return true;
    }
    case O_DATA: {
        // One kind holds for the whole option: 1 for LIST, 2 for DIRECTORY, 0 for plain file
        // names. Each comma-separated name is then appended to a doubly linked list whose nodes
        // come from the parse heap.
        int32_t kind = accept(p, K_LIST) ? 1 : accept(p, K_DIRECTORY) ? 2 : 0;
        if (a != nullptr) {
            a->data_file_kind = kind;
        }
        do {
            if (!take_text(p, 0, o->max, o->msg, &t, &n)) {
                return false;
            }
            if (a != nullptr) {
                auto* f = static_cast<fldr_args_file*>(palloc(p, sizeof(fldr_args_file)));
                if (f == nullptr) {
                    return false;
                }
                memcpy(f->name, t, n + 1);
                f->prev = a->data_files_last;
                if (a->data_files_last != nullptr) {
                    a->data_files_last->next = f;
                } else {
                    a->data_files_first = f;
                }
                a->data_files_last = f;
                a->data_file_count++;
            }
        } while (accept(p, ','));
        return true;
    }
    case O_EP:
        return ep_list(p);
    // Widths are separated by colons: 10:20:5 stores three entries. Each may be 0 to 65534, which
    // fits the 16-bit slot, and the count is checked before the write so the array cannot overrun.
    case O_WIDTH:
        do {
            int64_t v = 0;
            if (!take_integer(p, &v)) {
                return false;
            }
            if (v < 0 || v >= 65535) {
                return refuse(p, "column width too long");
            }
            if (a != nullptr && a->n_width >= FLDR_ARGS_WIDTH_MAX) {
                return refuse(p, "too many column widths");
            }
            if (a != nullptr) {
                a->width[a->n_width++] = static_cast<uint16_t>(v);
            }
            advance(p);
        } while (accept(p, ':'));
        return true;
    // Stored as read, with no range check beyond the one in take_integer.
    case O_I64: {
        int64_t v = 0;
        if (!take_integer(p, &v)) {
            return false;
        }
        if (a != nullptr) {
            *reinterpret_cast<int64_t*>(base + o->off) = v;
        }
        advance(p);
        return true;
    }
    case O_U32: {
        int64_t v = 0;
        if (!take_integer(p, &v)) {
            return false;
        }
        // The largest value taken is 4294967294. The next one, 4294967295, would turn into -1 in
        // the 32-bit field, the same value fldr_par_main puts into errors beforehand.
        if (v < 0 || v >= 4294967295LL) {
            return refuse(p, o->msg);
        }
        if (a != nullptr) {
            *reinterpret_cast<int32_t*>(base + o->off) = static_cast<int32_t>(v);
        }
        advance(p);
        return true;
    }
    case O_BOOL:
    case O_DB2: {
        // -1 marks a token that is neither TRUE nor FALSE; nothing has been consumed then, so the
        // error names that token.
        int32_t v = accept(p, K_TRUE) ? 1 : accept(p, K_FALSE) ? 0 : -1;
        if (v < 0) {
            return syntax(p);
        }
        if (a != nullptr) {
            // O_DB2 has no field of its own. TRUE sets compatible_mode to 1, while FALSE leaves it
            // alone, so a mode given earlier in the clause survives.
            if (o->kind == O_BOOL) {
                *reinterpret_cast<int32_t*>(base + o->off) = v;
            } else if (v == 1) {
                a->compatible_mode = 1;
            }
        }
        return true;
    }
    }
    return syntax(p);
}

// Options stand side by side with no separator between them. The clause needs at least one: in
// "OPTIONS ()" option() meets the ')' and finds no row for it. The end of the input fails the same
// way, which keeps the loop finite.
bool
options_clause(P* p)
{
    if (!expect(p, K_OPTIONS) || !expect(p, '(')) {
        return false;
    }
    do {
        if (!option(p)) {
            return false;
        }
    } while (p->tk != ')');
    return expect(p, ')');
}

/* ---------------------------------------------------------------- loads */

bool
new_load(P* p, uint8_t cont)
{
    auto* load = static_cast<fldr_load*>(palloc(p, sizeof(fldr_load)));
    auto* node = static_cast<fpar_load_node*>(palloc(p, sizeof(fpar_load_node)));
    if (load == nullptr || node == nullptr || fldr_init_ctl(p->ctx->env, p->ctx->heap, load) != 0) {
        p->rc = 2;
        return false;
    }
    load->cont = cont;
    node->load = load;
    fpar_result* r = p->ctx->result;
    node->prev = r->last;
    if (r->last != nullptr) {
        r->last->next = node;
        // The loads are chained to each other as well as through their nodes, and both chains must
        // keep the same order.
        r->last->load->next = load;
    } else {
        r->first = node;
    }
    r->last = node;
    r->n_loads++;
    p->ctx->cur_load = load;
    return true;
}

// Reads any number of row terminator and row start clauses after a file name, and ends without
// error at the first token that begins neither. STR and TERMINATED BY fill the same fields.
bool
file_options(P* p, fldr_data_file* f)
{
    for (;;) {
        bool prefix = false;
        if (accept(p, K_STR)) {
        } else if (accept(p, K_TERMINATED)) {
            if (!expect(p, K_BY)) {
                return false;
            }
        } else if (accept(p, K_STARTING)) {
            if (!expect(p, K_BY)) {
                return false;
            }
            prefix = true;
        } else {
            return true;
        }
        bool hex = false;
        const char* t = nullptr;
        size_t n = 0;
        if (!x_or_text(p, &hex, &t, &n, 256,
                       prefix ? "invalid row start text" : "invalid row terminator length")) {
            return false;
        }
        // The X form wins over a plain form on the same file.
        if (prefix) {
            f->prefix_given = 1;
            if (hex) {
                // A hexadecimal text empties the plain one, and a plain text that comes after it
                // is read and checked but not stored. So STR 'a' STR X '0A' and STR X '0A' STR 'a'
                // both leave only the hexadecimal form.
                memcpy(f->prefix_hex, t, n + 1);
                f->prefix[0] = '\0';
                f->prefix_len = 0;
            } else if (f->prefix_hex[0] == '\0') {
                copy_sep(f->prefix, &f->prefix_len, t, n);
            }
        } else {
            f->row_term_given = 1;
            if (hex) {
                memcpy(f->row_term_hex, t, n + 1);
                f->row_term[0] = '\0';
                f->row_term_len = 0;
            } else if (f->row_term_hex[0] == '\0') {
                copy_sep(f->row_term, &f->row_term_len, t, n);
            }
        }
    }
}

// Reads INFILE and its data files into the current load, so new_load must have run first. Each
// file is linked before its own options are read.
bool
infile(P* p)
{
    fldr_load* load = p->ctx->cur_load;
    if (!expect(p, K_INFILE)) {
        return false;
    }
    bool dir = false;
    if (accept(p, K_LIST)) {
        load->list_flag = 1;
    } else if (accept(p, K_DIRECTORY)) {
        load->dir_flag = 1;
        dir = true;
    }
    do {
        // A bare * stands in place of a quoted name and is recorded as the file name "*".
        const char* t = "*";
        if (!accept(p, '*')) {
            size_t n = 0;
            if (!take_text(p, 0, 256, "invalid file name length", &t, &n)) {
                return false;
            }
        }
        auto* f = static_cast<fldr_data_file*>(palloc(p, sizeof(fldr_data_file)));
        if (f == nullptr) {
            return false;
        }
        fldr_init_data_file(f, t);
        f->prev = load->last_file;
        if (load->last_file != nullptr) {
            load->last_file->next = f;
        } else {
            load->first_file = f;
        }
        load->last_file = f;
        load->n_files++;
        if (!file_options(p, f)) {
            return false;
        }
    } while (!dir && accept(p, ','));
    return true;
}

// Reads one separator, enclosure or escape into the buffer that fits its form, and sets is_hex so
// that readers know which of the two holds it. len counts characters as written, so X '2C' gives
// 2. With single set, a plain text holding a byte of 0x80 or above is refused.
bool
sep_value(P* p, char* text, char* hex_text, uint16_t* len, int32_t* is_hex, const char* msg,
          bool single)
{
    bool hex = accept(p, K_X);
    if (single && !hex && p->tk == FLDR_TK_STRING &&
        !fpar_delimiter_is_single_byte(p->ctx->str_val,
                                       static_cast<int32_t>(strlen(p->ctx->str_val)))) {
        return refuse(p, msg);
    }
    const char* t = nullptr;
    size_t n = 0;
    if (!take_text(p, 0, 256, msg, &t, &n)) {
        return false;
    }
    if (hex) {
        copy_sep(hex_text, nullptr, t, n);
    } else {
        copy_sep(text, nullptr, t, n);
    }
    *len = static_cast<uint16_t>(n);
    *is_hex = hex ? 1 : 0;
    return true;
}

// OPTIONALLY is accepted but leaves no mark, so an enclosure is stored the same with or without
// it. BY may be left out.
bool
enclose_clause(P* p, fldr_sep_info* sep)
{
    accept(p, K_OPTIONALLY);
    if (!expect(p, K_ENCLOSE)) {
        return false;
    }
    accept(p, K_BY);
    return sep_value(p, sep->enclose, sep->enclose_hex, &sep->enclose_len, &sep->enclose_is_hex,
                     "invalid enclosure", false);
}

bool when_condition(P* p, fldr_bexp** out);

// Reads one test of a WHEN clause: a column name or a position range, then = or one of the two
// unequal signs, then a literal. (1:3) = 'ABC' tests a range, NAME <> BLANKS a column.
bool
comparison(P* p, fldr_bexp** out)
{
    fldr_parse_ctx* c = p->ctx;
    fldr_exp* operand = nullptr;
    if (accept(p, '(')) {
        int64_t s = 0;
        int64_t e = 0;
        if (!take_integer(p, &s)) {
            return false;
        }
        advance(p);
        if (!expect(p, ':') || !take_integer(p, &e)) {
            return false;
        }
        advance(p);
        if (!expect(p, ')')) {
            return false;
        }
        operand = fldr_exp_postion_create(c->env, c->heap, &s, &e);
    } else {
        char name[FLDR_NAME_FIELD];
        if (!take_name(p, name, "invalid column name length")) {
            return false;
        }
        // The expression outlives this call, so it gets a heap copy of the name and not the local
        // buffer.
        char* copy = mem_heap_strdup(c->env, c->heap, name);
        operand = copy != nullptr ? fldr_exp_colname_create(c->env, c->heap, copy) : nullptr;
    }
    uint8_t op = 0;
    // The unequal signs arrive as two tokens each; != and <> give the same operator. A '<' without
    // a '>' is an error, as there is no ordering comparison.
    if (accept(p, '=')) {
        op = FLDR_OP_EQ;
    } else if (accept(p, '!')) {
        if (!expect(p, '=')) {
            return false;
        }
        op = FLDR_OP_NE;
    } else if (accept(p, '<')) {
        if (!expect(p, '>')) {
            return false;
        }
        op = FLDR_OP_NE;
    } else {
        return syntax(p);
    }
    fldr_exp_lt* lt = nullptr;
    if (accept(p, K_WHITESPACE) || accept(p, K_BLANKS)) {
        // WHITESPACE and BLANKS mean the same here and carry no text.
        lt = fldr_exp_lt_create(c->env, c->heap, FLDR_LT_BLANKS, nullptr);
    } else if (p->tk == FLDR_TK_INTEGER && c->hex_digits != nullptr) {
        // X'0D0A' written without a blank: the scanner's hexadecimal integer,
        // which a WHEN literal reads as the hexadecimal text it spells, of any
        // length a literal holds (16-bit), as X '0D0A' is.
        if (strlen(c->hex_digits) > 0xFFFF) {
            return refuse(p, "invalid WHEN literal length");
        }
        // The digits belong to the current token, so the literal is created before advance reads
        // the next one.
        lt = fldr_exp_lt_create(c->env, c->heap, FLDR_LT_HEX, c->hex_digits);
        advance(p);
    } else {
        // A decimal number without quotes also ends up here and is a syntax error: C = '5' is
        // accepted, C = 5 is not.
        uint8_t type = accept(p, K_X) ? FLDR_LT_HEX : FLDR_LT_TEXT;
        const char* t = nullptr;
        size_t n = 0;
        // Literal lengths are 16-bit.
        if (!take_text(p, 0, 0xFFFF, "invalid WHEN literal length", &t, &n)) {
            return false;
        }
        lt = fldr_exp_lt_create(c->env, c->heap, type, t);
    }
    // Creation failures of both sides are gathered here, after the whole test has been read, since
    // the two create calls themselves record no error.
    if (operand == nullptr || lt == nullptr) {
        p->rc = 2;
        return false;
    }
    *out = fldr_bexp_ops_exp_create(c->env, c->heap, operand, op, lt);
    return *out != nullptr || (p->rc = 2, false);
}

// Joins the tests from left to right, so a AND b AND c becomes (a AND b) AND c. There is no other
// connective and no grouping: a '(' starts a position range.
bool
when_condition(P* p, fldr_bexp** out)
{
    if (!comparison(p, out)) {
        return false;
    }
    while (accept(p, K_AND)) {
        fldr_bexp* right = nullptr;
        if (!comparison(p, &right)) {
            return false;
        }
        *out = fldr_bexp_and_create(p->ctx->env, p->ctx->heap, *out, right);
        if (*out == nullptr) {
            p->rc = 2;
            return false;
        }
    }
    return true;
}

// Reads one column definition. Its parts are optional after the name but their order is fixed:
// FILLER, POSITION or NULL, type, format, terminator, enclosure, constant, and last an expression
// text. A part out of order is left unread, and the list in into() then fails on it.
bool
column(P* p)
{
    fldr_parse_ctx* c = p->ctx;
    fldr_load* load = c->cur_load;
    if (!is_name(p->tk)) {
        return syntax(p);
    }
    auto* col = static_cast<fldr_col*>(palloc(p, sizeof(fldr_col)));
    if (col == nullptr || fldr_init_col(c->env, c->heap, col) != 0) {
        p->rc = 2;
        return false;
    }
    // The column joins the list before its name is read, because take_name writes straight into
    // it. After an error the list may therefore end with a half-filled column.
    col->prev = load->last_col;
    if (load->last_col != nullptr) {
        load->last_col->next = col;
    } else {
        load->first_col = col;
    }
    load->last_col = col;
    load->n_cols++;
    c->cur_col = col;
    if (!take_name(p, col->name, "invalid column name length")) {
        return false;
    }
    if (accept(p, K_FILLER)) {
        col->filler = 1;
    }
    if (accept(p, K_POSITION)) {
        if (!expect(p, '(')) {
            return false;
        }
        // POSITION (*) also sets a default type and length, CHAR of 1. The type clause comes later
        // and can replace them: POSITION (*) CHAR (10) ends with length 10.
        if (accept(p, '*')) {
            col->pos_kind = FLDR_POS_AFTER;
            col->type = FLDR_COL_TYPE_CHAR;
            col->len = 1;
        } else {
            if (!take_integer(p, &col->pos_start)) {
                return false;
            }
            advance(p);
            // One number sets only the start; a ':' and a second number turn it into a range.
            // (5:14) gives start 5, end 14 and FLDR_POS_RANGE.
            col->pos_kind = FLDR_POS_START;
            if (accept(p, ':')) {
                if (!take_integer(p, &col->pos_end)) {
                    return false;
                }
                advance(p);
                col->pos_kind = FLDR_POS_RANGE;
            }
        }
        if (!expect(p, ')')) {
            return false;
        }
    } else if (accept(p, K_NULL)) {
        col->null_flag = 1;
    }
    if (accept(p, K_CHAR)) {
        col->type = FLDR_COL_TYPE_CHAR;
        if (accept(p, '(')) {
            int64_t n = 0;
            if (!take_integer(p, &n)) {
                return false;
            }
            // The length must be 1 to 2147483647, which makes the cast to 32 bits lossless. CHAR
            // without parentheses leaves the length as it was.
            if (n <= 0 || n > INT32_MAX) {
                return refuse(p, "invalid parameter length");
            }
            col->len = static_cast<int32_t>(n);
            advance(p);
            if (!expect(p, ')')) {
                return false;
            }
        }
    } else if (accept(p, K_DATE)) {
        col->type = FLDR_COL_TYPE_DATE;
        col->len = 0;
    } else if (accept(p, K_FLOAT)) {
        col->type = FLDR_COL_TYPE_FLOAT;
    }
    // The word FORMAT is optional before the string, but once written it must be followed by one.
    bool fmt = accept(p, K_FORMAT);
    if (fmt || p->tk == FLDR_TK_STRING) {
        if (p->tk != FLDR_TK_STRING) {
            return syntax(p);
        }
        const char* t = p->ctx->str_val;
        size_t n = strlen(t);
        // What the string means depends on the type just read, so the token is examined in place
        // and consumed only after the checks. A string after any other type is refused.
        if (col->type == FLDR_COL_TYPE_DATE) {
            if (n > 49) {
                return refuse(p, "invalid date format length");
            }
            int32_t width = 0;
            if (fldr_calc_date_fmt_len(c->env, c->heap, t, &width) != 0) {
                return refuse(p, "unsupported date format");
            }
            memcpy(col->date_fmt, t, n + 1);
            // The column takes its length from the format's calculated width, in place of the 0
            // set when DATE was read.
            col->len = width;
        } else if (col->type == FLDR_COL_TYPE_FLOAT) {
            if (n > 75) {
                return refuse(p, "invalid float format length");
            }
            memcpy(col->float_fmt, t, n + 1);
        } else {
            return refuse(p, "syntax analysis error");
        }
        advance(p);
    }
    if (accept(p, K_TERMINATED)) {
        accept(p, K_BY);
        fldr_sep_info* s = col->sep;
        // WHITESPACE is stored as a terminator of one blank. Other terminators go through
        // sep_value without the single-byte test, which only the table's FIELDS separator gets.
        if (accept(p, K_WHITESPACE)) {
            copy_sep(s->fld_term, &s->fld_term_len, " ", 1);
        } else if (!sep_value(p, s->fld_term, s->fld_term_hex, &s->fld_term_len,
                              &s->fld_term_is_hex, "invalid terminator", false)) {
            return false;
        }
    }
    if (p->tk == K_OPTIONALLY || p->tk == K_ENCLOSE) {
        if (!enclose_clause(p, col->sep)) {
            return false;
        }
    }
    if (accept(p, K_CONSTANT)) {
        // The constant must be a name token; a quoted string or a number is a syntax error here.
        if (!is_name(p->tk)) {
            return syntax(p);
        }
        const char* t = name_text(p);
        col->constant = mem_heap_strdup(c->env, c->heap, t);
        if (col->constant == nullptr) {
            p->rc = 2;
            return false;
        }
        col->constant_len = static_cast<uint32_t>(strlen(t));
        advance(p);
    }
    // Only an identifier token counts, not a keyword that could be a name. Its text is copied for
    // later use and not parsed in this run.
    if (p->tk == FLDR_TK_IDENT) {
        col->exp_text = mem_heap_strdup(c->env, c->heap, c->name);
        if (col->exp_text == nullptr) {
            p->rc = 2;
            return false;
        }
        advance(p);
    }
    return true;
}

// Reads one INTO TABLE clause into the current load. After the table name come EP, WHEN, FIELDS,
// an enclosure, ESCAPED, trailing nullcols and the column list, each optional but in this order.
bool
into(P* p)
{
    fldr_parse_ctx* c = p->ctx;
    fldr_load* load = c->cur_load;
    if (!expect(p, K_INTO) || !expect(p, K_TABLE)) {
        return false;
    }
    char first[FLDR_NAME_FIELD];
    if (!take_name(p, first, "invalid table name length")) {
        return false;
    }
    if (accept(p, '.')) {
        memcpy(load->sch_name, first, sizeof(first));
        if (!take_name(p, load->tab_name, "invalid table name length")) {
            return false;
        }
    } else {
        memcpy(load->tab_name, first, sizeof(first));
    }
    if (accept(p, K_EP) && !ep_list(p)) {
        return false;
    }
    if (accept(p, K_WHEN)) {
        fldr_bexp* w = nullptr;
        if (!when_condition(p, &w)) {
            return false;
        }
        load->when = w;
    }
    if (accept(p, K_FIELDS)) {
        // Both words may be missing, and so may the value: FIELDS can be followed directly by an
        // enclosure. fld_term_given records that a separator was really written, which its length
        // alone could not show for an empty one.
        accept(p, K_TERMINATED) && accept(p, K_BY);
        if (p->tk == FLDR_TK_STRING || p->tk == K_X) {
            fldr_sep_info* s = load->sep;
            if (!sep_value(p, s->fld_term, s->fld_term_hex, &s->fld_term_len, &s->fld_term_is_hex,
                           "invalid separator", true)) {
                return false;
            }
            s->fld_term_given = 1;
        }
    }
    if (p->tk == K_OPTIONALLY || p->tk == K_ENCLOSE) {
        if (!enclose_clause(p, load->sep)) {
            return false;
        }
    }
    if (accept(p, K_ESCAPED)) {
        accept(p, K_BY);
        fldr_sep_info* s = load->sep;
        if (!sep_value(p, s->escape, s->escape_hex, &s->escape_len, &s->escape_is_hex,
                       "invalid escape", false)) {
            return false;
        }
    }
    if (accept(p, FLDR_TK_TRAILING_NULLCOLS)) {
        load->trailing_nullcols = 1;
    }
    if (accept(p, '(')) {
        do {
            if (!column(p)) {
                return false;
            }
        } while (accept(p, ','));
        return expect(p, ')');
    }
    return true;
}

// Reads one LOAD with its files and one or more INTO clauses. The load record must exist before
// infile and into run, since both work on cur_load.
bool
load_clause(P* p)
{
    if (p->tk != K_LOAD) {
        return syntax(p);
    }
    if (!new_load(p, 0)) {
        return false;
    }
    advance(p);
    accept(p, K_DATA);
    fldr_load* load = p->ctx->cur_load;
    if (!infile(p)) {
        return false;
    }
    if (accept(p, K_BADFILE)) {
        const char* t = nullptr;
        size_t n = 0;
        if (!take_text(p, 0, 256, "invalid file name length", &t, &n)) {
            return false;
        }
        fldr_init_file(&load->bad_file, t);
    }
    fldr_args* a = args_of(p);
    // The index serves twice: REPLACE gives 1, which picks 'R' from "ARI" and also becomes
    // append_option, overriding a value set in OPTIONS. With no method word the index is -1, and
    // both fields keep what they had.
    int32_t method = p->tk == K_APPEND ? 0 : p->tk == K_REPLACE ? 1 : p->tk == K_INSERT ? 2 : -1;
    if (method >= 0) {
        load->method = "ARI"[method];
        if (a != nullptr) {
            a->append_option = method;
        }
        advance(p);
    }
    if (!into(p)) {
        return false;
    }
    // Each further INTO gets a load record of its own, marked as a continuation. The file list,
    // bad file and method just read are not copied into it.
    while (p->tk == K_INTO) {
        if (!new_load(p, 1) || !into(p)) {
            return false;
        }
    }
    return true;
}

/* ---------------------------------------------------------------- column functions */

bool
fun_text_arg(P* p, char* out)
{
    if (accept(p, K_CHR)) {
        int64_t v = 0;
        if (!expect(p, '(') || !take_integer(p, &v)) {
            return false;
        }
        if (v < 0 || v > 0xFFFFFFFFLL) {
            return refuse(p, "invalid parameter length");
        }
        fldr_chr(static_cast<uint32_t>(v), out);
        advance(p);
        return expect(p, ')');
    }
    const char* t = nullptr;
    size_t n = 0;
    if (!take_text(p, 0, 128, "invalid parameter length", &t, &n)) {
        return false;
    }
    memcpy(out, t, n + 1);
    return true;
}

// OPTIONS is an ordinary name elsewhere, but at the start of a text it selects the control-text
// form, so no function may bear it.
bool
is_fun_name(int32_t tk)
{
    return is_name(tk) && tk != K_OPTIONS;
}

bool fun_args(P* p, fldr_fun_arg_list** out);

// Reads the bracketed arguments after a function name that has already been taken. It and fun_args
// call each other, one level for each nested call. depth falls again on the way out, so F(A(),
// B()) never goes beyond 2.
bool
fun_call_rest(P* p, fldr_fun_arg_list** out)
{
    // Nesting is counted so that deep input ends the parse instead of the stack.
    if (++p->depth > FLDR_PARSE_DEPTH_MAX) {
        if (p->rc == 0) {
            fldrerror(p->scanner, p->ctx, "memory exhausted");
            p->rc = 2;
        }
        return false;
    }
    bool ok = expect(p, '(') && fun_args(p, out) && expect(p, ')');
    p->depth--;
    return ok;
}

// Reads arguments up to a token that is not a comma, and leaves the closing bracket to the caller.
// An argument with nothing in it is still recorded, so F(:C1,,'x') has three and F() has one, of
// kind FLDR_ARG_EMPTY.
bool
fun_args(P* p, fldr_fun_arg_list** out)
{
    auto* list = static_cast<fldr_fun_arg_list*>(palloc(p, sizeof(fldr_fun_arg_list)));
    if (list == nullptr) {
        return false;
    }
    *out = list;
    for (;;) {
        auto* arg = static_cast<fldr_fun_arg*>(palloc(p, sizeof(fldr_fun_arg)));
        if (arg == nullptr) {
            return false;
        }
        arg->kind = FLDR_ARG_EMPTY;
        if (accept(p, ':')) {
            arg->kind = FLDR_ARG_COL;
            if (!take_name(p, arg->text, "invalid parameter length")) {
                return false;
            }
        } else if (p->tk == FLDR_TK_STRING || p->tk == K_CHR) {
            arg->kind = FLDR_ARG_TEXT;
            if (!fun_text_arg(p, arg->text)) {
                return false;
            }
        } else if (is_fun_name(p->tk)) {
            arg->kind = FLDR_ARG_CALL;
            // For a nested call text holds the function's name and args its own list; for the
            // other kinds text is the column name or the literal.
            if (!take_name(p, arg->text, "invalid parameter length") ||
                !fun_call_rest(p, &arg->args)) {
                return false;
            }
        }
        if (list->tail != nullptr) {
            list->tail->next = arg;
        } else {
            list->head = arg;
        }
        list->tail = arg;
        list->count++;
        if (!accept(p, ',')) {
            return true;
        }
    }
}

// The sign is a token of its own, so the limit depends on it: -2147483648 is taken, while
// 2147483648 without a sign is refused. Negating in 64 bits keeps the lowest value from
// overflowing.
bool
signed_int(P* p, int32_t* out)
{
    bool neg = accept(p, '-');
    int64_t v = 0;
    if (!take_integer(p, &v)) {
        return false;
    }
    // A start or length is 32-bit: a wider number cut to its low bits would
    // take another part of the value than the one written.
    if (v < 0 || v > (neg ? 2147483648LL : 2147483647LL)) {
        return refuse(p, "invalid parameter value");
    }
    *out = static_cast<int32_t>(neg ? -v : v);
    advance(p);
    return true;
}

// True if there are no brackets at all or an empty pair, so TRIM and TRIM() read alike.
bool
empty_parens(P* p)
{
    return !accept(p, '(') || expect(p, ')');
}

// Reads the function of the current column into col->fun. The kind is set before the arguments are
// read, so after an error the column may hold part of a function; only a successful parse makes it
// valid.
bool
column_function(P* p)
{
    // An empty text is accepted and changes nothing, even when there is no column.
    if (p->tk == 0) {
        return true;
    }
    fldr_col* col = p->ctx->cur_col;
    // No column means the parse was started for a control text, and one that begins with neither
    // OPTIONS nor LOAD is refused here.
    if (col == nullptr) {
        return refuse(p, "syntax analysis error");
    }
    fldr_col_fun_args* f = &col->fun;
    switch (p->tk) {
    case K_TRIM:
    case K_RTRIM:
    case K_LTRIM:
        col->fun_kind = p->tk == K_TRIM    ? FLDR_FUN_TRIM
                        : p->tk == K_RTRIM ? FLDR_FUN_RTRIM
                                           : FLDR_FUN_LTRIM;
        advance(p);
        return empty_parens(p);
    case K_DEFAULT:
        col->fun_kind = FLDR_FUN_DEFAULT;
        advance(p);
        return true;
    case K_SYSDATE:
        col->fun_kind = FLDR_FUN_SYSDATE;
        advance(p);
        if (accept(p, K_FORMAT)) {
            const char* t = nullptr;
            size_t n = 0;
            if (!take_text(p, 0, 128, "invalid parameter length", &t, &n)) {
                return false;
            }
            memcpy(f->fmt, t, n + 1);
        }
        return true;
    case K_REPLACE:
        col->fun_kind = FLDR_FUN_REPLACE;
        advance(p);
        // Only the column's name is known at this point, so its index starts as -1.
        f->src_col = -1;
        return expect(p, '(') && expect(p, ':') &&
               take_name(p, f->col_name, "invalid parameter length") && expect(p, ',') &&
               fun_text_arg(p, f->search) && expect(p, ',') && fun_text_arg(p, f->replace) &&
               expect(p, ')');
    case K_SUBSTR:
    case K_SUBSTRB:
        // SUBSTR and SUBSTRB differ only in the kind stored. SUBSTR(:C1,-3,2) gives sub_start -3
        // and sub_len 2; the sign is kept and not interpreted here.
        col->fun_kind = p->tk == K_SUBSTR ? FLDR_FUN_SUBSTR : FLDR_FUN_SUBSTRB;
        advance(p);
        f->src_col = -1;
        return expect(p, '(') && expect(p, ':') &&
               take_name(p, f->col_name, "invalid parameter length") && expect(p, ',') &&
               signed_int(p, &f->sub_start) && expect(p, ',') && signed_int(p, &f->sub_len) &&
               expect(p, ')');
    default:
        break;
    }
    if (!is_fun_name(p->tk)) {
        return syntax(p);
    }
    // The first name may be a function, a schema or a sequence. The token after it decides: '('
    // makes it a call, '.' a sequence.
    char first[FLDR_NAME_FIELD];
    if (!take_name(p, first, "invalid parameter length")) {
        return false;
    }
    if (p->tk == '(') {
        col->fun_kind = FLDR_FUN_CALL;
        memcpy(f->fun_name, first, sizeof(first));
        fldr_fun_arg_list* list = nullptr;
        if (!fun_call_rest(p, &list)) {
            return false;
        }
        f->args = list;
        f->n_args = list->count;
        return true;
    }
    if (!expect(p, '.')) {
        return false;
    }
    char second[FLDR_NAME_FIELD];
    if (!take_name(p, second, "invalid parameter length")) {
        return false;
    }
    // S.NEXTVAL stores only the sequence S, and A.S.NEXTVAL stores schema A and sequence S. The
    // last part must be NEXTVAL in any letter case.
    col->fun_kind = FLDR_FUN_SEQ;
    if (accept(p, '.')) {
        if (!is_name(p->tk) || strcasecmp(name_text(p), "NEXTVAL") != 0) {
            return refuse(p, "syntax analysis error");
        }
        advance(p);
        memcpy(f->sch_name, first, sizeof(first));
        memcpy(f->seq_name, second, sizeof(second));
        return true;
    }
    if (strcasecmp(second, "NEXTVAL") != 0) {
        return refuse(p, "syntax analysis error");
    }
    memcpy(f->seq_name, first, sizeof(first));
    return true;
}

// The first token chooses the form. A control text is any number of OPTIONS clauses, then any
// number of LOADs; an OPTIONS after a LOAD is an error. Either form must use up the whole input.
bool
start(P* p)
{
    if (p->tk == K_OPTIONS || p->tk == K_LOAD) {
        while (p->tk == K_OPTIONS) {
            if (!options_clause(p)) {
                return false;
            }
        }
        while (p->tk == K_LOAD) {
            if (!load_clause(p)) {
                return false;
            }
        }
        return p->tk == 0 || syntax(p);
    }
    return column_function(p) && (p->tk == 0 || syntax(p));
}

}  // namespace

extern "C" {

// Fills the error record from the scanner's current position and returns -1. It leaves e->code
// alone: fpar_run uses a zero there to replace this record with the scanner's own when a lexical
// error lies behind the failure.
int32_t
fldrerror(void* scanner, fldr_parse_ctx* ctx, const char* msg)
{
    (void)scanner;
    fpar_err* e = ctx->err;
    if (e == nullptr) {
        return -1;
    }
    int32_t line = 0;
    int32_t col = 0;
    const char* text = nullptr;
    flex_get_pos(ctx, &line, &col, &text);
    e->line = line;
    e->column = col;
    // The copy lies in the heap because the record is handed to the caller after the scanner has
    // been taken down.
    e->text = text != nullptr ? mem_heap_strdup(ctx->env, ctx->heap, text) : nullptr;
    snprintf(e->msg, sizeof(e->msg), "%s", msg);
    return -1;
}

// Returns 0 for a complete parse, 1 for a syntax or lexical error, -1 for a refused value, and 2
// for lack of memory or too deep nesting.
int32_t
fldrparse(void* scanner, fldr_parse_ctx* ctx)
{
    P p{ctx, scanner, 0, 0, 0};
    advance(&p);
    if (ctx->err_code != 0) {
        return 1;
    }
    bool ok = start(&p);
    // The productions can succeed on an input cut short by a lexical error, for instance after a
    // complete LOAD, so success alone is not enough.
    if (ctx->err_code != 0 && p.rc == 0) {
        // A lexical error ended the input: the entry reports the scanner's record.
        return 1;
    }
    return ok ? 0 : p.rc;
}

}  // extern "C"
