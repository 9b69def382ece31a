// A load column's function text parsed and bound to a table, as the data path maps
// it: the result is one of the mapping's codes; a text that parses gets the code
// its kind and the table call for, with every source column and argument column
// bound to the table column of that name (letter case ignored); and what parsed
// prints back as a text that maps to the same kind, fields and code.
//
// Layout: h0 bit 0 DIRECT, bit 1 DPC mode, bit 2 the column is mapped, bit 3 to a
// partition-key column; h1 bits 0-2 table columns (0 to 7), bits 3-5 the load
// column's name; h2..h8 per table column: name (bits 0-2), type (bits 3-6); then
// the function text (up to its first NUL).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "fldr/fldr_ctl.h"
#include "fldr/fldr_int.h"

namespace {

// A failed check stops through a trap instead of assert, so it stays active in builds with NDEBUG
// and the fuzzer sees a crash.
void
check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

// Eight names and sixteen types, so the 3-bit and 4-bit masks in the entry function can't index
// past either array. Letter case is mixed, and two table columns may get the same name.
const char* const kNames[] = {"A", "b", "Col1", "d_t", "X$Y", "seq", "NEXTVAL", "zz9"};
const uint16_t kTypes[] = {0, 1, 2, 3, 7, 8, 10, 12, 14, 15, 16, 19, 22, 23, 26, 27};

struct Loader {
    Loader() { fldr_comm_init(); }
};

// The first match wins, so with duplicate names the lowest index is the binding expected. A column
// that is not found gives -1, which the checks also expect in col_index and src_col.
int32_t
find(const fldr_table& t, const char* name)
{
    for (int32_t i = 0; i < t.n_cols; i++) {
        if (strcasecmp(t.cols[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

// The code the arguments call for, in written order, nested calls included.
int32_t
args_code(const fldr_table& t, const fldr_fun_arg_list* list)
{
    // A null list counts as having no arguments and gives 0.
    for (const fldr_fun_arg* a = list != nullptr ? list->head : nullptr; a != nullptr;
         a = a->next) {
        int32_t rc = 0;
        if (a->kind == FLDR_ARG_COL) {
            const int32_t i = find(t, a->text);
            // The binding is checked even when the lookup fails: an unknown column must be left at
            // -1.
            check(a->col_index == i);
            rc = i < 0 ? -65032 : 0;
        } else if (a->kind == FLDR_ARG_TEXT) {
            rc = a->text[0] == '\0' ? -65032 : 0;
        } else if (a->kind == FLDR_ARG_CALL) {
            rc = args_code(t, a->args);
        }
        // The first argument with a code decides the result, so the bindings of arguments after it
        // are not checked.
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// Of the types in kTypes, this refuses 0, 3, 7, 8, 10, 12 and 19 as targets for SYSDATE.
bool
date_target(uint16_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        return true;
    default:
        return false;
    }
}

// What mapping a parsed column must give.
int32_t
expected_code(const fldr_inst& inst, const fldr_table& t, const fldr_col& c)
{
    const auto* tc = static_cast<const fldr_table_col*>(c.tab_col);
    // Needs both DIRECT and a mapped partition-key column. An h0 of 13 (bits 0, 2 and 3) with at
    // least one table column gives -65047, while 5 (bits 0 and 2) gives 0.
    const int32_t direct = tc != nullptr && tc->part_key != 0 && inst.opts.direct != 0 ? -65047 : 0;
    const fldr_col_fun_args& f = c.fun;
    switch (c.fun_kind) {
    // The partition-key refusal in direct does not apply to this kind: a found source column gives
    // 0 even under DIRECT.
    case FLDR_FUN_REPLACE: {
        const int32_t i = find(t, f.col_name);
        check(f.src_col == i);
        return i < 0 ? -65029 : 0;
    }
    case FLDR_FUN_SYSDATE: {
        // The target is looked up by the load column's own name, not through tab_col, so the
        // column whose type is tested can differ from the mapped one that decides direct.
        const int32_t i = find(t, c.name);
        return i < 0 || !date_target(t.cols[i].type) ? -65029 : direct;
    }
    case FLDR_FUN_SEQ:
        // The order matters: DPC mode outranks an empty sequence name, and only then does the
        // partition key count.
        return inst.dpc_mode != 0 ? -65064 : f.seq_name[0] == '\0' ? -65047 : direct;
    case FLDR_FUN_SUBSTR:
    case FLDR_FUN_SUBSTRB: {
        // A negative length is refused before the column lookup, so src_col is not checked on this
        // path.
        if (f.sub_len < 0) {
            return -65032;
        }
        const int32_t i = find(t, f.col_name);
        check(f.src_col == i);
        return i < 0 || t.cols[i].type > 2 ? -65029 : direct;
    }
    case FLDR_FUN_CALL: {
        if (f.fun_name[0] == '\0') {
            return -65032;
        }
        const int32_t rc = args_code(t, static_cast<const fldr_fun_arg_list*>(f.args));
        // An argument's code outranks the DIRECT refusal, which here applies whether or not the
        // column is a partition key.
        return rc != 0 ? rc : inst.opts.direct != 0 ? -65047 : 0;
    }
    case FLDR_FUN_DEFAULT:
        return direct;
    default:
        return 0;
    }
}

// Printing back: a name as a bare word, a text as a quoted literal; false when a
// name is not a plain word or a text holds what the column text's own quoting
// changes (a double quote).
bool
put_name(std::string* out, const char* name)
{
    if (name[0] == '\0' || !(isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
        return false;
    }
    for (const char* p = name; *p != '\0'; p++) {
        const auto ch = static_cast<unsigned char>(*p);
        if (!isalnum(ch) && ch != '_' && ch != '$' && ch != '#') {
            return false;
        }
    }
    // A keyword would not be read back as a plain name, so it ends the printing. NEXTVAL is
    // exempt, which keeps the eighth-part table name of that spelling in the round trip.
    if (flex_lookup_keyword(name) >= 0 && strcasecmp(name, "NEXTVAL") != 0) {
        return false;
    }
    *out += name;
    return true;
}

// Quotes and backslashes are doubled, so a'b\c is written as 'a''b\\c'. On false the output is
// left half written and the caller must drop it.
bool
put_text(std::string* out, const char* text)
{
    *out += '\'';
    for (const char* p = text; *p != '\0'; p++) {
        if (*p == '"') {
            return false;
        }
        if (*p == '\'') {
            *out += "''";
        } else if (*p == '\\') {
            *out += "\\\\";
        } else {
            *out += *p;
        }
    }
    *out += '\'';
    return true;
}

// Recurses through put_name and put_args for nested calls. A null or empty list prints as "()",
// and a failure at any depth gives up the whole text.
bool
put_args(std::string* out, const fldr_fun_arg_list* list)
{
    *out += '(';
    bool first = true;
    for (const fldr_fun_arg* a = list != nullptr ? list->head : nullptr; a != nullptr;
         a = a->next) {
        if (!first) {
            *out += ',';
        }
        first = false;
        bool ok = true;
        if (a->kind == FLDR_ARG_COL) {
            *out += ':';
            ok = put_name(out, a->text);
        } else if (a->kind == FLDR_ARG_TEXT) {
            ok = put_text(out, a->text);
        } else if (a->kind == FLDR_ARG_CALL) {
            ok = put_name(out, a->text) && put_args(out, a->args);
        }
        if (!ok) {
            return false;
        }
    }
    *out += ')';
    return true;
}

// Spellings vary in letter case and in having parentheses, yet each must map to the same kind as
// the original. False means only that the column has no printable form, and the round trip is then
// skipped.
bool
print_back(const fldr_col& c, std::string* out)
{
    const fldr_col_fun_args& f = c.fun;
    switch (c.fun_kind) {
    case FLDR_FUN_TRIM:
        *out = "TRIM";
        return true;
    case FLDR_FUN_RTRIM:
        *out = "RTRIM()";
        return true;
    case FLDR_FUN_LTRIM:
        *out = "ltrim";
        return true;
    case FLDR_FUN_DEFAULT:
        *out = "DEFAULT";
        return true;
    case FLDR_FUN_SYSDATE:
        *out = "SYSDATE";
        // The comma operator appends the keyword first and then yields the result of put_text. An
        // empty format prints as SYSDATE alone.
        return f.fmt[0] == '\0' || (*out += " FORMAT ", put_text(out, f.fmt));
    case FLDR_FUN_REPLACE:
        *out = "REPLACE(:";
        return put_name(out, f.col_name) && (*out += ",", put_text(out, f.search)) &&
               (*out += ",", put_text(out, f.replace)) && (*out += ")", true);
    case FLDR_FUN_SUBSTR:
    case FLDR_FUN_SUBSTRB:
        *out = c.fun_kind == FLDR_FUN_SUBSTR ? "SUBSTR(:" : "substrb(:";
        if (!put_name(out, f.col_name)) {
            return false;
        }
        *out += "," + std::to_string(f.sub_start) + ", " + std::to_string(f.sub_len) + ")";
        return true;
    case FLDR_FUN_SEQ:
        out->clear();
        // The schema and its dot are written only when a schema was given; a schema that can't be
        // printed refuses the whole text.
        if (f.sch_name[0] != '\0' && !(put_name(out, f.sch_name) && (*out += ".", true))) {
            return false;
        }
        return put_name(out, f.seq_name) && (*out += ".nextVal", true);
    case FLDR_FUN_CALL:
        out->clear();
        return put_name(out, f.fun_name) &&
               put_args(out, static_cast<const fldr_fun_arg_list*>(f.args));
    default:
        return false;
    }
}

// Two null lists are equal, but a null list and an empty one are not. Column indexes are compared
// too, so both parses must have bound alike.
bool
same_args(const fldr_fun_arg_list* a, const fldr_fun_arg_list* b)
{
    if ((a == nullptr) != (b == nullptr)) {
        return false;
    }
    if (a == nullptr) {
        return true;
    }
    if (a->count != b->count) {
        return false;
    }
    const fldr_fun_arg* x = a->head;
    const fldr_fun_arg* y = b->head;
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
        if (x->kind != y->kind || strcmp(x->text, y->text) != 0 || x->col_index != y->col_index ||
            !same_args(x->args, y->args)) {
            return false;
        }
    }
    // Both walks must end together, which catches a list whose links disagree with its count.
    return x == nullptr && y == nullptr;
}

// Fields the kind does not use are compared as well, so both mappings must leave them in the same
// state. Strings are compared with letter case.
bool
same_fun(const fldr_col& a, const fldr_col& b)
{
    const fldr_col_fun_args& f = a.fun;
    const fldr_col_fun_args& g = b.fun;
    return a.fun_kind == b.fun_kind && f.src_col == g.src_col &&
           strcmp(f.col_name, g.col_name) == 0 && strcmp(f.search, g.search) == 0 &&
           strcmp(f.replace, g.replace) == 0 && strcmp(f.fmt, g.fmt) == 0 &&
           strcmp(f.sch_name, g.sch_name) == 0 && strcmp(f.seq_name, g.seq_name) == 0 &&
           f.sub_start == g.sub_start && f.sub_len == g.sub_len &&
           strcmp(f.fun_name, g.fun_name) == 0 && f.n_args == g.n_args &&
           same_args(static_cast<const fldr_fun_arg_list*>(f.args),
                     static_cast<const fldr_fun_arg_list*>(g.args));
}

// The two integers of a SUBSTR text written plainly (", m, n)" at its end) are its
// start and length: a number out of their range is refused, never taken in part.
void
check_substr_numbers(const std::string& text, const fldr_col& c)
{
    // The search runs backwards from the last ')'. In "SUBSTR(:Col1,2, 3)" it finds close at 17,
    // c2 at 14 and c1 at 12, which delimit "2" and " 3". The test for c2 at 0 keeps c2 - 1 from
    // wrapping round.
    const size_t close = text.rfind(')');
    const size_t c2 = close == std::string::npos ? close : text.rfind(',', close);
    const size_t c1 =
        c2 == std::string::npos || c2 == 0 ? std::string::npos : text.rfind(',', c2 - 1);
    if (c1 == std::string::npos) {
        return;
    }
    auto number = [&](size_t from, size_t to, long long* v) {
        std::string digits = text.substr(from + 1, to - from - 1);
        // If the piece is all blanks, this erase empties it, and the next one wraps npos + 1 to 0
        // and leaves it empty.
        digits.erase(0, digits.find_first_not_of(" \t\n"));
        digits.erase(digits.find_last_not_of(" \t\n") + 1);
        // Eighteen characters always fit a long long, so strtoll can't overflow. Longer numbers
        // are left unjudged.
        if (digits.empty() || digits.size() > 18) {
            return false;
        }
        for (size_t i = digits[0] == '-' ? 1 : 0; i < digits.size(); i++) {
            if (!isdigit(static_cast<unsigned char>(digits[i]))) {
                return false;
            }
        }
        *v = strtoll(digits.c_str(), nullptr, 10);
        return digits != "-";
    };
    long long m = 0, n = 0;
    if (number(c1, c2, &m) && number(c2, close, &n)) {
        // The comparison is made in long long: a parser that kept only the low 32 bits of
        // 4294967299 would store 3 and trap here.
        check(m == c.fun.sub_start && n == c.fun.sub_len);
    }
}

// Sets up a fresh column and maps its text. The column keeps a pointer into the string, so text
// must outlive the mapping. A failed setup returns 1, which the caller does not judge further.
int32_t
map(fldr_inst* inst, const fldr_table& t, fldr_col* col, const char* name, void* tab_col,
    std::string* text, mem_heap* heap)
{
    if (fldr_init_col(fldr_get_env(), heap, col) != 0) {
        return 1;
    }
    snprintf(col->name, sizeof col->name, "%s", name);
    col->exp_text = text->data();
    col->tab_col = tab_col;
    return fldr_map_fun_str(fldr_get_env(), inst, &t, col, heap);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Loader loader;
    // One instance serves all inputs, so direct and dpc_mode must be set again on each run or they
    // would carry over from the last input.
    static fldr_inst* inst = [] {
        fldr_handle h = nullptr;
        if (fldr_alloc(&h) != 0) {
            abort();
        }
        return static_cast<fldr_inst*>(h);
    }();
    if (size < 9 || size > 20000) {
        return 0;
    }
    inst->opts.direct = data[0] & 1;
    inst->dpc_mode = (data[0] >> 1) & 1;
    std::vector<fldr_table_col> cols(8);
    memset(cols.data(), 0, sizeof(fldr_table_col) * cols.size());
    fldr_table t;
    memset(&t, 0, sizeof t);
    t.n_cols = data[1] & 7;
    t.cols = cols.data();
    // All seven header bytes are read whatever n_cols says; find ignores columns past n_cols. A
    // byte of 0x2A gives name 2, "Col1", and type index 5, which is type 8.
    for (int i = 0; i < 7; i++) {
        snprintf(cols[i].name, sizeof cols[i].name, "%s", kNames[data[2 + i] & 7]);
        cols[i].type = kTypes[(data[2 + i] >> 3) & 15];
    }
    void* tab_col = nullptr;
    if ((data[0] & 4) && t.n_cols > 0) {
        cols[0].part_key = (data[0] >> 3) & 1;
        // Only the first table column is ever mapped, and its name need not match the load
        // column's.
        tab_col = &cols[0];
    }
    const char* name = kNames[(data[1] >> 3) & 7];
    std::string text(reinterpret_cast<const char*>(data + 9), size - 9);
    // Cutting at the first NUL makes the string's size agree with what C string code sees.
    text.resize(strnlen(text.c_str(), text.size()));
    const std::string given = text;

    mem_heap* heap =
        mem_heap_create_low(fldr_get_env(), nullptr, nullptr, 8192, nullptr, __FILE__, __LINE__, 0);
    if (heap == nullptr) {
        return 0;
    }
    fldr_col col;
    const int32_t rc = map(inst, t, &col, name, tab_col, &text, heap);
    // The mapping gets a writable pointer to the text and must leave its content as it was.
    check(text == given);
    check(rc == 0 || rc == 1 || rc == -65001 || rc == -65022 || rc == -65029 || rc == -65032 ||
          rc == -65047 || rc == -65064);
    // expected_code describes only columns whose text parsed, so these three codes are left out of
    // the comparison.
    if (rc != 1 && rc != -65001 && rc != -65022) {
        check(rc == expected_code(*inst, t, col));
        if (col.fun_kind == FLDR_FUN_SUBSTR || col.fun_kind == FLDR_FUN_SUBSTRB) {
            check_substr_numbers(given, col);
        }
        std::string again;
        if (!given.empty() && print_back(col, &again)) {
            fldr_col col2;
            // The second mapping uses the same heap, which is freed only after same_fun has walked
            // the argument lists of both columns.
            const int32_t rc2 = map(inst, t, &col2, name, tab_col, &again, heap);
            check(rc2 == rc && same_fun(col, col2));
        }
    }
    mem_heap_free(fldr_get_env(), heap);
    return 0;
}
