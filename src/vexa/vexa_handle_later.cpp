// Parts of the statement, LOB, BFILE records that the cursor and LOB work
// completes. Each function keeps its final signature and does what a
// record that has never reached a server needs: set-up, release, and the magic
// word written last and cleared first.
#include <stdio.h>
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_mdl.h"
#include "xq/utl.h"
#include "vexa_pub_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

// ---------------------------------------------------------------- statement

extern "C" void
vexa_create_default_cursorname(vhstmt_t* stmt)
{
    snprintf(stmt->cursor_name, sizeof(stmt->cursor_name), "XQ7CUR%ld",
             static_cast<long>(stmt->stmt_id));
}

// ---------------------------------------------------------------- LOB, BFILE, object

extern "C" void
vexa_init_lob(vhcon_t* con, vhloblctr_t* lob)
{
    lob->con = con;
    lob->svr_side = -1;
    vexa_init_lob_info(&lob->info);
    vexa_init_diag(&lob->diag, VSQL_HANDLE_LOB_LOCATOR, lob);
    hhead_set_magic(lob, VSQL_HANDLE_LOB_LOCATOR);
}

extern "C" void
vexa_init_bfile(vhcon_t* con, vhbfile_t* bfile)
{
    bfile->con = con;
    bfile->svr_side = -1;
    bfile->dir[0] = '\0';
    bfile->file[0] = '\0';
    bfile->state = 0;
    vexa_init_diag(&bfile->diag, VSQL_HANDLE_BFILE, bfile);
    hhead_set_magic(bfile, VSQL_HANDLE_BFILE);
}
