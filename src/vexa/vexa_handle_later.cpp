// Parts of the LOB, BFILE and object records that the LOB and object work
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

extern "C" int32_t
vexa_alloc_obj(vhcon_t* con, vhobj_t** out)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    vexa_diag_clear(&con->diag);
    if (out == nullptr) {
        vexa_diag_add_rec(&con->diag, VEXA_E_PARAMETER_VALUE, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        return -1;
    }
    *out = nullptr;
    auto* obj = static_cast<vhobj_t*>(vexa_hndl_alloc(sizeof(vhobj_t), __FILE__, __LINE__));
    if (obj == nullptr) {
        vexa_diag_add_rec(&con->diag, VEXA_E_OUT_OF_MEMORY, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        return -1;
    }
    obj->con = con;
    vexa_init_diag(&obj->diag, VSQL_HANDLE_OBJECT, obj);
    hhead_set_magic(obj, VSQL_HANDLE_OBJECT);
    os_mutex2_enter(&con->mutex);
    vexa_lst_append(&con->objs, obj, offsetof(vhobj_t, prev), offsetof(vhobj_t, next));
    os_mutex2_exit(&con->mutex);
    *out = obj;
    return 0;
}

extern "C" int32_t
vexa_free_obj(vhobj_t* obj)
{
    if (!vexa_hndl_valid(obj, VSQL_HANDLE_OBJECT)) {
        return -2;
    }
    vhcon_t* con = obj->con;
    os_mutex2_enter(&con->mutex);
    vexa_lst_unlink(&con->objs, obj, offsetof(vhobj_t, prev), offsetof(vhobj_t, next));
    os_mutex2_exit(&con->mutex);
    vexa_release_diag(&obj->diag);
    vexa_hndl_free(obj);
    return 0;
}
