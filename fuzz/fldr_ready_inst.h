// A loader instance as fldr_initialize leaves it, without a server: its own memory
// and a table of the given columns (name, server type). Made once per process by
// the loader targets that fill the instance's buffers.
#ifndef FUZZ_FLDR_READY_INST_H
#define FUZZ_FLDR_READY_INST_H

#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <utility>

#include "fldr/fldr_int.h"
#include "xqfldr.h"

namespace {

// Brings the loader up once per process, however many instances a target makes;
// without it no instance can be had.
inline void
fldr_up()
{
    static const bool up = [] {
        fldr_comm_init();
        return true;
    }();
    (void)up;
}

// An instance of its own for one input, freed with the object; get() is null
// when none could be had.
struct FldrInst {
    fldr_handle h = nullptr;
    FldrInst()
    {
        fldr_up();
        if (fldr_alloc(&h) != 0) {
            h = nullptr;
        }
    }
    ~FldrInst()
    {
        if (h != nullptr) {
            fldr_free(h);
        }
    }
    FldrInst(const FldrInst&) = delete;
    FldrInst& operator=(const FldrInst&) = delete;
    fldr_inst* get() const { return static_cast<fldr_inst*>(h); }
};

// The instance's run memory and its login as SYSDBA to the server on port of
// 127.0.0.1, with the options the caller set before: false when either fails.
inline bool
fldr_peer_login(fldr_inst* inst, uint16_t port)
{
    inst->opts.port = port;
    return fldr_inst_create_mem(inst) == 0 &&
           fldr_connect(inst, "127.0.0.1", "SYSDBA", "secret") == 0;
}

// A table T1 of SYSDBA with the given columns (name, server type) in the
// instance's memory, the instance marked initialized: false when out of memory.
inline bool
fldr_set_table(fldr_inst* in, std::initializer_list<std::pair<const char*, uint16_t>> cols)
{
    fldr_table* t = &in->table;
    t->n_cols = static_cast<uint16_t>(cols.size());
    t->cols = static_cast<fldr_table_col*>(fldr_mem_alloc(
        fldr_get_env(), in->mem, sizeof(fldr_table_col) * cols.size() + 1, __FILE__, __LINE__));
    t->lob_cols = static_cast<uint16_t*>(fldr_mem_alloc(
        fldr_get_env(), in->mem, sizeof(uint16_t) * cols.size() + 1, __FILE__, __LINE__));
    if (t->cols == nullptr || t->lob_cols == nullptr) {
        return false;
    }
    memset(t->cols, 0, sizeof(fldr_table_col) * cols.size());
    uint16_t i = 0;
    for (const auto& [name, type] : cols) {
        snprintf(t->cols[i].name, sizeof(t->cols[i].name), "%s", name);
        t->cols[i].col_id = i;
        t->cols[i].type = type;
        i++;
    }
    strcpy(t->svr_schema, "SYSDBA");
    strcpy(t->svr_name, "T1");
    in->initialized = 1;
    return true;
}

// The instance, or null when it cannot be had.
inline fldr_handle
fldr_ready_inst(std::initializer_list<std::pair<const char*, uint16_t>> cols)
{
    fldr_up();
    fldr_handle h = nullptr;
    if (fldr_alloc(&h) != 0) {
        return nullptr;
    }
    auto* in = static_cast<fldr_inst*>(h);
    in->opts.silent = 1;
    in->mem = rt_memobj_mem2_pool_create_low(fldr_get_env(), "fuzz", nullptr, 1 << 20, 1 << 20, 0,
                                             0, 0, nullptr, __FILE__, __LINE__);
    if (in->mem == nullptr || !fldr_set_table(in, cols)) {
        return nullptr;
    }
    return h;
}

}  // namespace

#endif
