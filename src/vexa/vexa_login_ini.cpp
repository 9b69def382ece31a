// Server parameters read after login. Servers below message version 16 do not
// send them in their answers: the connection asks for them with an ordinary
// query on a statement of its own.
#include <string.h>
#include <strings.h>

#include "vexa_diag.h"
#include "vexa_login_int.h"
#include "xq/utl.h"
#include "vexa_attr_int.h"
#include "vexa_execute_int.h"
#include "vexa_fill_int.h"
#include "vexa_stmt_int.h"

namespace {

constexpr uint32_t kIniRows = 4;
constexpr int64_t kNameLen = 129;

const char kIniQuery[] =
    "SELECT PARA_NAME, PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME IN ('MPP_INI', "
    "'MAX_EP_SITES', 'DPC_MODE', 'COMPATIBLE_MODE')";

struct IniValues {
    uint32_t mpp_ini = 0;
    uint32_t max_ep_sites = 1024;
    uint32_t dpc_mode = 0;
    uint32_t compatible_mode = 0;
};

// Runs the query on a fresh statement; whatever fails leaves the defaults.
void
read_ini_rows(vhcon_t* con, IniValues* v)
{
    vhstmt_t* stmt = nullptr;
    if (vexa_alloc_stmt_inner(con, &stmt) != 0 || stmt == nullptr) {
        return;
    }
    char names[kIniRows][kNameLen] = {};
    int32_t values[kIniRows] = {};
    int64_t name_ind[kIniRows] = {};
    int64_t value_ind[kIniRows] = {};
    uint64_t rows = 0;
    bool ok =
        vexa_exec_direct_inner(stmt, kIniQuery, 0, -1, VEXA_ASYNC_NONE) >= 0 &&
        vexa_bind_col_inner(stmt, 1, VSQL_C_NCHAR, names, kNameLen, name_ind, nullptr) >= 0 &&
        vexa_bind_col_inner(stmt, 2, VSQL_C_SLONG, values, 4, value_ind, nullptr) >= 0 &&
        vexa_set_stmt_attr_inner(stmt, VSQL_ATTR_ROW_ARRAY_SIZE,
                                 reinterpret_cast<void*>(static_cast<uintptr_t>(kIniRows)), 0) >= 0;
    int32_t rc = ok ? vexa_fetch_inner(stmt, &rows) : -1;
    if (rc == 0 || rc == 1) {
        for (uint64_t i = 0; i < rows && i < kIniRows; i++) {
            if (name_ind[i] < 0 || value_ind[i] < 0) {
                continue;
            }
            // The name is NUL-terminated within its cell; never read past it.
            names[i][kNameLen - 1] = '\0';
            uint32_t val = static_cast<uint32_t>(values[i]);
            if (strcasecmp(names[i], "MPP_INI") == 0) {
                v->mpp_ini = val;
            } else if (strcasecmp(names[i], "MAX_EP_SITES") == 0) {
                v->max_ep_sites = val;
            } else if (strcasecmp(names[i], "DPC_MODE") == 0) {
                v->dpc_mode = val;
            } else if (strcasecmp(names[i], "COMPATIBLE_MODE") == 0) {
                v->compatible_mode = val;
            }
        }
    }
    if (stmt->cursor_open) {
        vexa_close_cursor_inner(stmt);
    }
    vexa_free_stmt_inner(stmt, 0);
}

}  // namespace

extern "C" int32_t
vexa_get_ini_info(vhcon_t* con)
{
    if (con->msg_ver >= 16) {
        return 0;
    }
    // The statement calls clear the connection's diagnostics: the login's own
    // records (state warnings) are kept aside and put back.
    vexa_diag kept;
    vexa_init_diag(&kept, 0, nullptr);
    vexa_copy_diag_info(&con->diag, &kept);
    uint8_t autocommit = con->autocommit;
    con->autocommit = 1;

    IniValues v;
    read_ini_rows(con, &v);
    if (con->msg_ver < 9) {
        con->rowid_max_hpno = utl_rowid_get_max_hpno_org(v.max_ep_sites, v.mpp_ini, v.dpc_mode);
        con->rowid_n_bits_epno =
            utl_rowid_get_n_bits_for_epno_org(v.max_ep_sites, v.mpp_ini, v.dpc_mode);
        con->rowid_n_bits_real =
            utl_rowid_get_n_bits_for_real_org(v.max_ep_sites, v.mpp_ini, v.dpc_mode);
        con->rowid_max_epno =
            utl_rowid_get_max_epno_org(con->rowid_n_bits_epno, v.mpp_ini, v.dpc_mode);
    }
    con->compatible_mode = v.compatible_mode;

    con->autocommit = autocommit;
    vexa_diag_clear(&con->diag);
    vexa_copy_diag_info(&kept, &con->diag);
    vexa_diag_clear(&kept);
    return 0;
}
