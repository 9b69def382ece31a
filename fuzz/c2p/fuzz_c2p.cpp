// Arbitrary statement texts through the constant-to-parameter generator. The first
// byte picks the options (field encryption, rebuild mode, digit-as-number,
// backslash escapes); the rest is the text. A rewritten text holds one
// placeholder per generated parameter, one description and one value each, and
// lexes without error when the input did.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "vexa/vexa_c2p_int.h"
#include "vexa/vexa_handle.h"
#include "xq/clex.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xqvexa.h"

namespace {

char g_block[1 << 20];

void
check(bool ok, const char* why)
{
    if (!ok) {
        fprintf(stderr, "c2p fuzz: %s\n", why);
        abort();
    }
}

vhcon_t*
session()
{
    static vhcon_t* con = [] {
        vhenv env = nullptr;
        vhcon hcon = nullptr;
        if (vexa_alloc_env(&env) != 0 || vexa_alloc_con(env, &hcon) != 0) {
            abort();
        }
        return static_cast<vhcon_t*>(hcon);
    }();
    return con;
}

// Placeholders outside strings and comments, or -1 when the text does not lex.
int64_t
placeholders(const char* sql, int32_t escape)
{
    xqenv env;
    xqenv_init(&env);
    mem_heap* heap = clex_mem_heap_create_fast(&env, sizeof(g_block), g_block);
    if (heap == nullptr) {
        return -1;
    }
    sqlword_lst* lst = nullptr;
    int64_t n = -1;
    if (clex_get_word_lst_without_escape_mark(&env, heap, sql, 0, escape, 0, &lst, nullptr) == 1) {
        n = 0;
        for (sqlword* w = lst->first; w != nullptr; w = w->next) {
            if (w->kind == SQLWORD_WORD) {
                for (uint32_t i = 0; i < w->len; i++) {
                    n += w->text[i] == '?';
                }
            }
        }
    }
    clex_mem_heap_free(&env, heap);
    return n;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t opt = data[0];
    std::string sql(reinterpret_cast<const char*>(data + 1), size - 1);
    sql = sql.c_str();
    vhcon_t* con = session();
    vexa_c2p_info c;
    memset(&c, 0, sizeof(c));
    c.con = con;
    c.fe_mode = opt & 1;
    static const int32_t kModes[] = {-1, 1, 0, -1};
    c.rebuild_mode = kModes[(opt >> 1) & 3];
    c.digit_as_number = (opt >> 3) & 1;
    c.escape = (opt >> 4) & 1;
    vexa_zone_info zi;
    vexa_init_zone_info(&zi, con);
    int32_t rc = vexa_gen_c2p_sql(&c, sql.c_str(), &zi);
    check(rc == 0 || rc == -1 || rc == -2, "result");
    if (rc == 0) {
        check(c.sql != nullptr && strlen(c.sql) == c.sql_len, "text length");
        check(c.desc_len == 13 * c.n_params, "descriptions");
        uint32_t off = 0;
        uint32_t values = 0;
        while (off + 2 <= c.row_len) {
            off += 2u + cpu_read_2bytes(c.row + off);
            values++;
        }
        check(off == c.row_len && values == c.n_params, "values");
        const bool plain = sql.find_first_of("?:") == std::string::npos;
        if (plain && c.rebuild_mode != 0 && placeholders(sql.c_str(), c.escape) >= 0) {
            check(placeholders(c.sql, c.escape) == c.n_params, "placeholders");
        }
    }
    vexa_free_c2p_ptrs(&c);
    return 0;
}
