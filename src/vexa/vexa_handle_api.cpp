// The public handle calls: each writes its ENTER and EXIT trace records around its
// inner function.
#include "vexa_handle.h"
#include "vexa_stmt_int.h"
#include "vexa_trace.h"
#include "xqvexa.h"

// Turns public handle calls into calls on the inner functions, converting the untyped public
// handles to the record types those take. A call's result code is kept in a local so that the EXIT
// record can show it before it is returned unchanged. The allocators write the new handle through
// the caller's pointer, and the EXIT record prints that pointer with the handle behind it. The
// generic allocate and free calls pick a typed call by handle kind, so their trace pair usually
// encloses a second pair from the typed call. Validation and locking are left to the functions
// underneath.
extern "C" int32_t
vexa_alloc_env(vhenv* env)
{
    VEXA_TRACE_CALL("ENTER vexa_alloc_env\n" VEXA_TRC_PAR "vhenv*\t%p\n", static_cast<void*>(env));
    int32_t rc = vexa_alloc_env_inner(reinterpret_cast<vhenv_t**>(env));
    // The handle behind the pointer is read after the inner call, so the record shows the value
    // that call left there. A null env is passed on to the inner function too, so the trace has to
    // test it before reading through it.
    VEXA_TRACE_CALL("EXIT vexa_alloc_env with return code (%d)\n" VEXA_TRC_PAR "vhenv*\t%p(%p)\n",
                    rc, static_cast<void*>(env), env != nullptr ? *env : nullptr);
    return rc;
}

extern "C" int32_t
vexa_alloc_con(vhenv env, vhcon* con)
{
    VEXA_TRACE_CALL("ENTER vexa_alloc_con\n" VEXA_TRC_PAR "vhenv\t%p\n" VEXA_TRC_PAR "vhcon*\t%p\n",
                    env, static_cast<void*>(con));
    // The parent cast is unchecked: a handle of another kind compiles and arrives as a vhenv_t*.
    // Recognising a wrong or dead handle is up to the inner function.
    int32_t rc = vexa_alloc_con_inner(static_cast<vhenv_t*>(env), reinterpret_cast<vhcon_t**>(con));
    VEXA_TRACE_CALL("EXIT vexa_alloc_con with return code (%d)\n" VEXA_TRC_PAR
                    "vhenv\t%p\n" VEXA_TRC_PAR "vhcon*\t%p(%p)\n",
                    rc, env, static_cast<void*>(con), con != nullptr ? *con : nullptr);
    return rc;
}

extern "C" int32_t
vexa_alloc_stmt(vhcon con, vhstmt* stmt)
{
    VEXA_TRACE_CALL("ENTER vexa_alloc_stmt\n" VEXA_TRC_PAR "vhcon\t%p\n" VEXA_TRC_PAR
                    "vhstmt*\t%p\n",
                    con, static_cast<void*>(stmt));
    // The caller's vhstmt variable is itself the output cell. The inner function writes the record
    // pointer straight into it, so no copy back is needed after the call.
    int32_t rc =
        vexa_alloc_stmt_inner(static_cast<vhcon_t*>(con), reinterpret_cast<vhstmt_t**>(stmt));
    VEXA_TRACE_CALL("EXIT vexa_alloc_stmt with return code (%d)\n" VEXA_TRC_PAR
                    "vhcon\t%p\n" VEXA_TRC_PAR "vhstmt*\t%p(%p)\n",
                    rc, con, static_cast<void*>(stmt), stmt != nullptr ? *stmt : nullptr);
    return rc;
}

extern "C" int32_t
vexa_alloc_desc(vhcon con, vhdesc* desc)
{
    VEXA_TRACE_CALL("ENTER vexa_alloc_desc\n" VEXA_TRC_PAR "vhcon\t%p\n" VEXA_TRC_PAR
                    "vhdesc*\t%p\n",
                    con, static_cast<void*>(desc));
    int32_t rc =
        vexa_alloc_desc_inner(static_cast<vhcon_t*>(con), reinterpret_cast<vhdesc_t**>(desc));
    // This record is written for failures as well, so the value in brackets is a usable descriptor
    // only when the return code says so.
    VEXA_TRACE_CALL("EXIT vexa_alloc_desc with return code (%d)\n" VEXA_TRC_PAR
                    "vhcon\t%p\n" VEXA_TRC_PAR "vhdesc*\t%p(%p)\n",
                    rc, con, static_cast<void*>(desc), desc != nullptr ? *desc : nullptr);
    return rc;
}

// Takes a statement as the parent. vexa_alloc_lob_locator2 does the same job from a connection,
// and the two end in different inner functions, so a change to one path does not reach the other.
extern "C" int32_t
vexa_alloc_lob_locator(vhstmt stmt, vhloblctr* lob)
{
    VEXA_TRACE_CALL("ENTER vexa_alloc_lob_locator\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "vhloblctr*\t%p\n",
                    stmt, static_cast<void*>(lob));
    int32_t rc = vexa_alloc_lob_locator_low(static_cast<vhstmt_t*>(stmt),
                                            reinterpret_cast<vhloblctr_t**>(lob));
    VEXA_TRACE_CALL("EXIT vexa_alloc_lob_locator with return code (%d)\n" VEXA_TRC_PAR
                    "vhstmt\t%p\n" VEXA_TRC_PAR "vhloblctr*\t%p(%p)\n",
                    rc, stmt, static_cast<void*>(lob), lob != nullptr ? *lob : nullptr);
    return rc;
}

// The connection-based form. vexa_alloc_handle does not use it: a locator requested there needs a
// statement as its parent.
extern "C" int32_t
vexa_alloc_lob_locator2(vhcon con, vhloblctr* lob)
{
    VEXA_TRACE_CALL("ENTER vexa_alloc_lob_locator\n" VEXA_TRC_PAR "vhcon\t%p\n" VEXA_TRC_PAR
                    "vhloblctr*\t%p\n",
                    con, static_cast<void*>(lob));
    int32_t rc = vexa_alloc_lob_locator_inner(static_cast<vhcon_t*>(con),
                                              reinterpret_cast<vhloblctr_t**>(lob));
    VEXA_TRACE_CALL("EXIT vexa_alloc_lob_locator with return code (%d)\n" VEXA_TRC_PAR
                    "vhcon\t%p\n" VEXA_TRC_PAR "vhloblctr*\t%p(%p)\n",
                    rc, con, static_cast<void*>(lob), lob != nullptr ? *lob : nullptr);
    return rc;
}

extern "C" int32_t
vexa_alloc_bfile(vhcon con, vhbfile* bfile)
{
    VEXA_TRACE_CALL("ENTER vexa_alloc_bfile\n" VEXA_TRC_PAR "vhcon\t%p\n" VEXA_TRC_PAR
                    "vhbfile*\t%p\n",
                    con, static_cast<void*>(bfile));
    // The parent is a connection, unlike vexa_alloc_lob_locator, although both go to a function of
    // the _low family.
    int32_t rc =
        vexa_alloc_bfile_low(static_cast<vhcon_t*>(con), reinterpret_cast<vhbfile_t**>(bfile));
    VEXA_TRACE_CALL("EXIT vexa_alloc_bfile with return code (%d)\n" VEXA_TRC_PAR
                    "vhcon\t%p\n" VEXA_TRC_PAR "vhbfile*\t%p(%p)\n",
                    rc, con, static_cast<void*>(bfile), bfile != nullptr ? *bfile : nullptr);
    return rc;
}

// The free calls take the handle by value, so the caller's variable still holds the old pointer
// afterwards and must not be used again after a successful free.
extern "C" int32_t
vexa_free_env(vhenv env)
{
    VEXA_TRACE_CALL("ENTER vexa_free_env\n" VEXA_TRC_PAR "vhenv\t%p\n", env);
    int32_t rc = vexa_free_env_inner(static_cast<vhenv_t*>(env));
    // After the free, env is printed as a bare pointer value. Nothing may be read through it here,
    // because the record may already be gone.
    VEXA_TRACE_CALL("EXIT vexa_free_env with return code (%d)\n" VEXA_TRC_PAR "vhenv\t%p\n", rc,
                    env);
    return rc;
}

extern "C" int32_t
vexa_free_con(vhcon con)
{
    VEXA_TRACE_CALL("ENTER vexa_free_con\n" VEXA_TRC_PAR "vhcon\t%p\n", con);
    int32_t rc = vexa_free_con_inner(static_cast<vhcon_t*>(con));
    VEXA_TRACE_CALL("EXIT vexa_free_con with return code (%d)\n" VEXA_TRC_PAR "vhcon\t%p\n", rc,
                    con);
    return rc;
}

extern "C" int32_t
vexa_free_stmt(vhstmt stmt)
{
    VEXA_TRACE_CALL("ENTER vexa_free_stmt\n" VEXA_TRC_PAR "vhstmt\t%p\n", stmt);
    // Passes a fixed 1 as the second argument; callers of the public function have no way to
    // choose another value.
    int32_t rc = vexa_free_stmt_inner(static_cast<vhstmt_t*>(stmt), 1);
    VEXA_TRACE_CALL("EXIT vexa_free_stmt with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n", rc,
                    stmt);
    return rc;
}

extern "C" int32_t
vexa_free_desc(vhdesc desc)
{
    VEXA_TRACE_CALL("ENTER vexa_free_desc\n" VEXA_TRC_PAR "vhdesc\t%p\n", desc);
    int32_t rc = vexa_free_desc_inner(static_cast<vhdesc_t*>(desc));
    VEXA_TRACE_CALL("EXIT vexa_free_desc with return code (%d)\n" VEXA_TRC_PAR "vhdesc\t%p\n", rc,
                    desc);
    return rc;
}

extern "C" int32_t
vexa_free_lob_locator(vhloblctr lob)
{
    VEXA_TRACE_CALL("ENTER vexa_free_lob_locator\n" VEXA_TRC_PAR "vhloblctr\t%p\n", lob);
    int32_t rc = vexa_free_lob_locator_low(static_cast<vhloblctr_t*>(lob));
    VEXA_TRACE_CALL("EXIT vexa_free_lob_locator with return code (%d)\n" VEXA_TRC_PAR
                    "vhloblctr\t%p\n",
                    rc, lob);
    return rc;
}

extern "C" int32_t
vexa_free_bfile(vhbfile bfile)
{
    VEXA_TRACE_CALL("ENTER vexa_free_bfile\n" VEXA_TRC_PAR "vhbfile\t%p\n", bfile);
    int32_t rc = vexa_free_bfile_low(static_cast<vhbfile_t*>(bfile));
    VEXA_TRACE_CALL("EXIT vexa_free_bfile with return code (%d)\n" VEXA_TRC_PAR "vhbfile\t%p\n", rc,
                    bfile);
    return rc;
}

extern "C" int32_t
vexa_get_explain(vhstmt stmt)
{
    // Declared before the ENTER record and destroyed on return, so this object's lifetime covers
    // the inner call and both trace records. Moving it below the first trace would shorten that
    // span.
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_get_explain\n" VEXA_TRC_PAR "vhstmt\t%p\n", stmt);
    int32_t rc = vexa_get_explain_inner(static_cast<vhstmt_t*>(stmt));
    VEXA_TRACE_CALL("EXIT vexa_get_explain with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n", rc,
                    stmt);
    return rc;
}

// Generic allocation. The meaning of parent depends on kind: it must be null for an environment,
// and it is an environment for a connection, a statement for a LOB locator and a connection for
// the remaining kinds. The public handle types convert freely to one another, so the compiler does
// not notice a parent passed to the wrong case.
extern "C" int32_t
vexa_alloc_handle(int16_t kind, vhandle parent, vhandle* out)
{
    VEXA_TRACE_CALL("ENTER vexa_alloc_handle\n" VEXA_TRC_PAR "svint2\t%d(%s)\n" VEXA_TRC_PAR
                    "vhandle\t%p\n" VEXA_TRC_PAR "vhandle*\t%p\n",
                    kind, vexa_trc_get_hndl_type(kind), parent, static_cast<void*>(out));
    int32_t rc;
    switch (kind) {
    case VSQL_HANDLE_ENV:
        // An environment has no parent. With a non-null one the result is -2, vexa_alloc_env is
        // not called and *out keeps its old value.
        rc = parent != nullptr ? -2 : vexa_alloc_env(out);
        break;
    case VSQL_HANDLE_DBC:
        rc = vexa_alloc_con(parent, out);
        break;
    case VSQL_HANDLE_STMT:
        rc = vexa_alloc_stmt(parent, out);
        break;
    case VSQL_HANDLE_DESC:
        rc = vexa_alloc_desc(parent, out);
        break;
    case VSQL_HANDLE_LOB_LOCATOR:
        rc = vexa_alloc_lob_locator(parent, out);
        break;
    case VSQL_HANDLE_OBJECT:
        // vexa_alloc_obj writes no trace records of its own, so an object allocation shows up in
        // the trace as the outer pair alone.
        rc = vexa_alloc_obj(parent, out);
        break;
    case VSQL_HANDLE_BFILE:
        rc = vexa_alloc_bfile(parent, out);
        break;
    default:
        // An unknown kind gives -2, the code vexa_alloc_obj also returns for a connection that
        // fails its handle check. No diagnostic record is added, since there is no known handle
        // type to attach it to.
        rc = -2;
        break;
    }
    VEXA_TRACE_CALL("EXIT vexa_alloc_handle with return code (%d)\n" VEXA_TRC_PAR
                    "svint2\t%d(%s)\n" VEXA_TRC_PAR "vhandle\t%p\n" VEXA_TRC_PAR
                    "vhandle*\t%p(%p)\n",
                    rc, kind, vexa_trc_get_hndl_type(kind), parent, static_cast<void*>(out),
                    out != nullptr ? *out : nullptr);
    return rc;
}

// The kind must be the one the handle was allocated with, because it alone selects the typed free
// call and the cast made there.
extern "C" int32_t
vexa_free_handle(int16_t kind, vhandle handle)
{
    VEXA_TRACE_CALL("ENTER vexa_free_handle\n" VEXA_TRC_PAR "svint2\t%d(%s)\n" VEXA_TRC_PAR
                    "vhandle\t%p\n",
                    kind, vexa_trc_get_hndl_type(kind), handle);
    int32_t rc;
    switch (kind) {
    case VSQL_HANDLE_ENV:
        rc = vexa_free_env(handle);
        break;
    case VSQL_HANDLE_DBC:
        rc = vexa_free_con(handle);
        break;
    case VSQL_HANDLE_STMT:
        rc = vexa_free_stmt(handle);
        break;
    case VSQL_HANDLE_DESC:
        rc = vexa_free_desc(handle);
        break;
    case VSQL_HANDLE_LOB_LOCATOR:
        rc = vexa_free_lob_locator(handle);
        break;
    case VSQL_HANDLE_OBJECT:
        rc = vexa_free_obj(handle);
        break;
    case VSQL_HANDLE_BFILE:
        rc = vexa_free_bfile(handle);
        break;
    default:
        // The handle is left untouched for an unknown kind, so the caller still owns it.
        rc = -2;
        break;
    }
    VEXA_TRACE_CALL("EXIT vexa_free_handle with return code (%d)\n" VEXA_TRC_PAR
                    "svint2\t%d(%s)\n" VEXA_TRC_PAR "vhandle\t%p\n",
                    rc, kind, vexa_trc_get_hndl_type(kind), handle);
    return rc;
}

extern "C" int32_t
vexa_end_tran(int16_t kind, vhandle handle, int16_t completion)
{
    VEXA_TRACE_CALL("ENTER vexa_end_tran\n" VEXA_TRC_PAR "svint2\t%d(%s)\n" VEXA_TRC_PAR
                    "vhandle\t%p\n" VEXA_TRC_PAR "svint2\t%d(%s)\n",
                    kind, vexa_trc_get_hndl_type(kind), handle, completion,
                    vexa_trc_get_type(completion));
    // Kind, handle and completion go down unconverted: the handle's type depends on kind, so the
    // cast has to happen in the inner function.
    int32_t rc = vexa_end_tran_inner(kind, handle, completion);
    VEXA_TRACE_CALL("EXIT vexa_end_tran with return code (%d)\n" VEXA_TRC_PAR
                    "svint2\t%d(%s)\n" VEXA_TRC_PAR "vhandle\t%p\n" VEXA_TRC_PAR "svint2\t%d(%s)\n",
                    rc, kind, vexa_trc_get_hndl_type(kind), handle, completion,
                    vexa_trc_get_type(completion));
    return rc;
}
