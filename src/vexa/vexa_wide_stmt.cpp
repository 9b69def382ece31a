// The wide forms of login, of execute-direct and prepare, and of get data.
#include <stdio.h>

#include "vexa_handle.h"
#include "vexa_stmt_int.h"
#include "vexa_wide.h"
#include "vexa_bind_int.h"
#include "vexa_execute_int.h"
#include "vexa_fill_int.h"
#include "vexa_login_int.h"
#include "xqvexa.h"

namespace {

// Each of the three login texts in its own buffer; a null text stays null.
struct LoginText {
    vexa_wide_text t{};
    const char* narrow = nullptr;
    ~LoginText() { vexa_wide_text_free(&t); }
    int32_t take(const void* wide, pg_encoding code)
    {
        if (wide == nullptr) {
            return 0;
        }
        int32_t rc = vexa_wide_to_local(wide, static_cast<uint32_t>(vexa_wide_in_len(wide, -3)),
                                        code, VEXA_WIDE_LOGIN_WORK, &t);
        narrow = t.text;
        return rc;
    }
};

// SQL text to UTF-8 and the narrow call with the statement's SQL code page set to
// UTF-8 for its duration, so that the request is converted from UTF-8.
int32_t
sql_call(vhstmt stmt, const void* sql, int32_t len, int32_t (*narrow)(vhstmt, const char*))
{
    if (vexa_clear_diag_info(VSQL_HANDLE_STMT, stmt) != 0) {
        return -2;
    }
    if (sql == nullptr) {
        return narrow(stmt, nullptr);
    }
    if (len <= 0 && len != VSQL_NTS) {
        vexa_add_diag_info(VSQL_HANDLE_STMT, stmt, VEXA_WIDE_BAD_LENGTH);
        return -1;
    }
    // A text given with its length is taken whole: a zero unit inside it would
    // run the statement cut there.
    if (len > 0) {
        const auto* units = static_cast<const uint8_t*>(sql);
        for (int32_t i = 0; i + 1 < len; i += 2) {
            if (units[i] == 0 && units[i + 1] == 0) {
                vexa_add_diag_info(VSQL_HANDLE_STMT, stmt, VEXA_WIDE_BAD_LENGTH);
                auto* s = static_cast<vhstmt_t*>(stmt);
                char where[96];
                snprintf(where, sizeof(where),
                         "the SQL text holds a NUL at character %d of its given length", i / 2 + 1);
                vexa_diag_append_text(&s->diag, s->diag.count, where);
                return -1;
            }
        }
    }
    vexa_wide_text t;
    if (vexa_wide_text_in(VSQL_HANDLE_STMT, stmt, sql, len, PG_UTF8, VEXA_WIDE_WORK,
                          VEXA_WIDE_BAD_VALUE, &t) != 0) {
        vexa_wide_text_free(&t);
        return -1;
    }
    auto* s = static_cast<vhstmt_t*>(stmt);
    uint32_t saved = s->local_code;
    s->local_code = PG_UTF8;
    int32_t rc = narrow(stmt, t.text);
    s->local_code = saved;
    vexa_wide_text_free(&t);
    return rc;
}

}  // namespace

extern "C" {

// A null text stays null for the narrow login, which judges it (an
// operating-system login has no user or password); the other texts are still
// converted rather than handed on as UTF-16 the narrow login would misread.
int32_t
vexa_loginW(vhcon con, const void* server, const void* user, const void* pwd)
{
    if (vexa_clear_diag_info(VSQL_HANDLE_DBC, con) != 0) {
        return -2;
    }
    pg_encoding code = vexa_get_local_coding(VSQL_HANDLE_DBC, con);
    LoginText texts[3];
    const void* wide[3] = {server, user, pwd};
    for (int i = 0; i < 3; i++) {
        int32_t rc = texts[i].take(wide[i], code);
        if (rc < 0) {
            vexa_add_diag_info(VSQL_HANDLE_DBC, con, rc);
            return -1;
        }
    }
    return vexa_login(con, texts[0].narrow, texts[1].narrow, texts[2].narrow);
}

int32_t
vexa_exec_directW(vhstmt stmt, const void* sql, int32_t len)
{
    vexa_stmt_call call(stmt);
    return sql_call(stmt, sql, len, vexa_exec_direct);
}

int32_t
vexa_prepareW(vhstmt stmt, const void* sql, int32_t len)
{
    vexa_stmt_call call(stmt);
    return sql_call(stmt, sql, len, vexa_prepare);
}

int32_t
vexa_get_dataW(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf, slength buf_len,
               slength* ind)
{
    vexa_stmt_call call(stmt);
    return vexa_get_data_inner(static_cast<vhstmt_t*>(stmt), col, ctype, buf, buf_len, ind, nullptr,
                               1);
}

}  // extern "C"
