// What a send thread does with a node besides its insert request: the node's LOB
// values sent as pieces after the insert, and in LOCAL_FILE mode the node's rows
// written to the endpoint's output file instead of to the server.
#include <string.h>

#include "fldr_local_file.h"
#include "fldr_lob_piece.h"
#include "fldr_send.h"
#include "xq/bdta3.h"

namespace {

bool
failed(int32_t rc)
{
    return static_cast<uint32_t>(rc) >= 2;
}

}  // namespace

extern "C" {

int32_t
fldr_lob_send(fldr_inst* inst, fldr_send_ep* ep, fldr_send_node* node, uint16_t set_id)
{
    const bdta3* lobs = node->lob_block;
    if (lobs == nullptr || lobs->n_rows == 0) {
        return 0;
    }
    uint16_t n_lob = node->n_lob;
    const uint16_t* cols = node->lob_cols;
    if (cols == nullptr) {
        const fldr_table* t = &inst->table;
        n_lob = t->n_lob_cols == 0xFFFF ? 0 : t->n_lob_cols;
        cols = t->lob_cols;
    }
    if (n_lob == 0 || cols == nullptr) {
        return 0;
    }
    // The block holds one column per LOB column of the table; a sub-table may use
    // fewer, never more.
    if (n_lob > lobs->n_cols) {
        fldr_inst_add_diag(inst, FLDR_E_INVALID_PARAM, nullptr);
        return FLDR_E_INVALID_PARAM;
    }
    const int32_t rc = fldr_lob_send_block(ep, lobs, lobs->n_rows, n_lob, cols, set_id);
    if (rc == FLDR_E_OUT_OF_MEMORY) {
        fldr_inst_add_diag(inst, rc, nullptr);
    }
    return failed(rc) ? rc : 0;
}

int32_t
fldr_send_ep_local_open(fldr_inst* inst, fldr_send_ep* ep)
{
    auto* out = static_cast<fldr_local_out*>(
        fldr_mem_alloc(fldr_get_env(), ep->mem, sizeof(fldr_local_out), __FILE__, __LINE__));
    if (out == nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        return FLDR_E_OUT_OF_MEMORY;
    }
    ep->local_out = out;
    const int32_t rc = fldr_local_out_open(out, "", inst->table.name, ep->site_no);
    if (rc != 0) {
        char shown[FLDR_SHOWN_SIZE];
        fldr_show_text(out->file.path, shown, sizeof(shown));
        fldr_inst_add_diag(inst, rc, shown);
        fldr_print_err(inst, rc, shown, 0);
    }
    return rc;
}

void
fldr_send_ep_local_close(fldr_send_ep* ep)
{
    auto* out = static_cast<fldr_local_out*>(ep->local_out);
    if (out == nullptr) {
        return;
    }
    fldr_local_out_close(out);
    fldr_mem_free(fldr_get_env(), ep->mem, out);
    ep->local_out = nullptr;
}

int32_t
fldr_write_to_local_file(fldr_inst* inst, fldr_send_ep* ep, fldr_send_node* node)
{
    auto* out = static_cast<fldr_local_out*>(ep->local_out);
    int32_t rc = 0;
    if (node->kind == FLDR_NODE_DATA && node->used > 0) {
        if (out == nullptr) {
            rc = FLDR_E_CREATE_FILE;
            fldr_inst_add_diag(inst, rc, nullptr);
        } else {
            rc = fldr_local_out_write(inst, out, node->msg, node->used, node->n_rows);
            if (rc != 0) {
                char shown[FLDR_SHOWN_SIZE];
                fldr_show_text(out->file.path, shown, sizeof(shown));
                fldr_inst_add_diag(inst, rc, shown);
                fldr_print_err(inst, rc, shown, 0);
            }
        }
    }
    fldr_send_node_free(ep->sys, node);
    return rc;
}

}  // extern "C"
