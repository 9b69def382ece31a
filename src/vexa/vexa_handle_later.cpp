// Parts of the statement record that the cursor work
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
