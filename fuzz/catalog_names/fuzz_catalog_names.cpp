// Arbitrary name bytes into every catalogue builder, in both forms, both quoting
// modes and, where a builder has one, its pattern and identifier variants. The
// statement is lexed as the server would lex it (backslash escapes read in the
// second quoting mode); the words outside string literals must be those built for
// a plain reference name of the same kind (pattern or not), so that no name can
// change the statement outside its literal.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "vexa/vexa_dcatalog_int.h"
#include "xq/clex.h"
#include "xq/err.h"

namespace {

char g_block[1 << 20];

bool
outside_words(const char* sql, int32_t escape, std::vector<std::string>* out)
{
    xqenv env;
    xqenv_init(&env);
    mem_heap* heap = clex_mem_heap_create_fast(&env, sizeof(g_block), g_block);
    if (heap == nullptr) {
        return false;
    }
    sqlword_lst* lst = nullptr;
    bool ok =
        clex_get_word_lst_without_escape_mark(&env, heap, sql, 0, escape, 0, &lst, nullptr) == 1;
    if (ok) {
        for (sqlword* w = lst->first; w != nullptr; w = w->next) {
            if (w->kind != SQLWORD_STR && w->kind != SQLWORD_MARK && w->kind != SQLWORD_BLANK) {
                out->emplace_back(w->text);
            }
        }
    }
    clex_mem_heap_free(&env, heap);
    return ok;
}

struct Names {
    char a[VEXA_DCATA_NAME_SIZE];
    char b[VEXA_DCATA_NAME_SIZE];
    char c[VEXA_DCATA_NAME_SIZE];
};

// Builder k over three names (each builder takes what it needs).
void
build(int k, char* text, size_t size, Names* n, const dcata_opts* o)
{
    static const char kCond[] = "WHERE TYPE$ = 'SCHOBJ' AND (SUBTYPE$ = 'UTAB')";
    switch (k) {
    case 0:
        dcata_construct_sqltables_with_pv(text, size, n->a, n->b, kCond, o);
        break;
    case 1:
        dcata_construct_sqltables_with_id(text, size, n->a, n->b, kCond, o);
        break;
    case 2:
        dcata_construct_columns_with_pv(text, size, n->a, n->b, n->c, o);
        break;
    case 3:
        dcata_construct_columns_with_id(text, size, n->a, n->b, n->c, o);
        break;
    case 4:
        dcata_construct_statistics(text, size, n->a, n->b, 0, o);
        break;
    case 5:
        dcata_construct_specialcolumns_pk(text, size, n->a, n->b, 1, 0, 0, o);
        break;
    case 6:
        dcata_construct_specialcolumns_uk(text, size, n->a, n->b, 1, 1, 1, o);
        break;
    case 7:
        dcata_construct_primarykeys(text, size, n->a, n->b, o);
        break;
    case 8:
        dcata_construct_foreignkeys(text, size, n->a, n->b, n->c, n->a, o);
        break;
    case 9:
        dcata_construct_tablepriv_with_pv(text, size, n->a, n->b, o);
        break;
    case 10:
        dcata_construct_tablepriv_with_id(text, size, n->a, n->b, o);
        break;
    case 11:
        dcata_construct_columnpriv_with_pv(text, size, n->a, n->b, n->c, o);
        break;
    case 12:
        dcata_construct_columnpriv_with_id(text, size, n->a, n->b, n->c, o);
        break;
    case 13:
        dcata_construct_proc_with_pv(text, size, n->a, n->b, o);
        break;
    case 14:
        dcata_construct_proc_with_id(text, size, n->a, n->b, o);
        break;
    case 15:
        dcata_construct_proccols_with_pv(text, size, n->a, n->b, n->c, o);
        break;
    default:
        dcata_construct_proccols_with_id(text, size, n->a, n->b, n->c, o);
        break;
    }
}

// The reference name of the same kind as name: a pattern, "%", or a plain name.
const char*
reference(const char* name)
{
    char copy[VEXA_DCATA_NAME_SIZE];
    strcpy(copy, name);
    if (!dcata_is_func_pv(copy)) {
        return copy[0] == '\0' ? "" : "PLAIN";
    }
    return strcmp(copy, "%") == 0 ? "%" : "PLAIN%";
}

void
set_name(char* out, const uint8_t* data, size_t len)
{
    size_t n = len < VEXA_DCATA_NAME_SIZE - 1 ? len : VEXA_DCATA_NAME_SIZE - 1;
    memcpy(out, data, n);
    out[n] = '\0';
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t sel = data[0];
    data++;
    size--;
    Names in;
    set_name(in.a, data, size);
    const char* raw = in.a;
    strcpy(in.b, raw);
    strcpy(in.c, raw);
    Names ref;
    strcpy(ref.a, reference(raw));
    strcpy(ref.b, ref.a);
    strcpy(ref.c, ref.a);
    dcata_opts o{sel & 1, (sel >> 1) & 1, (sel >> 2) & 1, (sel & 8) ? "8.1" : "7.6"};
    const int k = (sel >> 4) % 17;
    static char text[VEXA_DCATA_TEXT_SIZE];
    static char want_text[VEXA_DCATA_TEXT_SIZE];
    build(k, text, sizeof(text), &in, &o);
    build(k, want_text, sizeof(want_text), &ref, &o);
    std::vector<std::string> got, want;
    bool ok_got = outside_words(text, o.back_slash, &got);
    bool ok_want = outside_words(want_text, o.back_slash, &want);
    if (!ok_want || !ok_got || got != want) {
        __builtin_trap();
    }
    return 0;
}
