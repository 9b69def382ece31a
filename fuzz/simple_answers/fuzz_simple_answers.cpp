// Random short answers of a session: statement allocation (also on the standby of
// a read/write split), commit, rollback, the read/write synchronisation and the
// switch-over answer of a standby session. The first input byte picks the answer
// (its low three bits) and the message version (bits 4-5); the rest is the answer
// as received. Each parser gives a code (0 or -1 with a diagnostic record for the
// session answers), ends every text it copies inside its field, and a statement
// allocated takes the answer's statement id.
#include <stdint.h>
#include <string.h>

#include "../vexa_world.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_msg.h"
#include "vexa/vexa_msg_codes.h"
#include "vexa/vexa_msg_int.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VexaAnswerWorld& w = vexa_world<VexaAnswerWorld>();
    if (!w.load(data, size)) {
        return 0;
    }
    static const uint16_t kVersions[] = {8, 12, 18, 20};
    const uint8_t mode = data[0];
    w.con->msg_ver = kVersions[(mode >> 4) & 3];
    w.buf->stmt = w.stmt;
    w.buf->svr_side = 0;
    char err[NMSG_ERR_OUT_MAX + 1];
    memset(err, 'Z', sizeof(err));
    const int32_t before = w.con->diag.count;
    int32_t rc = 0;
    switch (mode & 7) {
    case 0:
        rc = vexa_resp_alloc_stmt(w.stmt, w.buf.get(), err);
        // The server's text ends inside the caller's buffer; the statement id is
        // the answer's.
        if (memchr(err, '\0', sizeof(err)) == nullptr ||
            (rc == VEXA_SUCCESS &&
             vexa_stmt_get_stmtid(w.stmt, 0) != nmsg_res_get_stmtid(w.buf->recv)) ||
            (rc != VEXA_SUCCESS && rc >= 0)) {
            __builtin_trap();
        }
        break;
    case 1:
        rc = vexa_resp_alloc_stmt_for_rwseparate(w.stmt, w.buf.get());
        break;
    case 2:
        rc = vexa_resp_commit(w.con, w.buf.get());
        break;
    case 3:
        rc = vexa_resp_rollback(w.con, w.buf.get());
        break;
    case 4: {
        vexa_con_svr_info* svr = w.con->svr[0];
        rc = vexa_resp_syn_rw(w.stmt, w.buf.get());
        if (rc != 0 && rc != -1) {
            __builtin_trap();
        }
        if (svr != nullptr &&
            memchr(svr->key.cur_schema, '\0', sizeof(svr->key.cur_schema)) == nullptr) {
            __builtin_trap();
        }
        break;
    }
    default:
        rc = vexa_resp_nsimple_for_vorn(w.con, w.buf.get());
        break;
    }
    // The session answers succeed with 0 or fail with -1 and a record saying why.
    if ((mode & 7) != 0 && (mode & 7) != 4 &&
        (rc < -1 || rc > 0 || (rc == -1 && w.con->diag.count <= before))) {
        __builtin_trap();
    }
    vexa_diag_clear(&w.stmt->diag);
    vexa_diag_clear(&w.con->diag);
    return 0;
}
