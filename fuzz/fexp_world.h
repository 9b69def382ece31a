// An export task system without a server for the export targets: an instance with
// its own memory, a load record whose data file is only a name, and table entries
// of the given server types, each a load column in order, as the description
// leaves them. Made once per process.
#ifndef FUZZ_FEXP_WORLD_H
#define FUZZ_FEXP_WORLD_H

#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "fldr/fexp_int.h"
#include "fldr/fldr_int.h"

namespace {

struct ExportWorld {
    fldr_handle h = nullptr;
    fldr_load load = {};
    fldr_data_file out = {};
    fexp_tsk_sys ts = {};
    bool ok = false;

    fldr_inst* inst() const { return static_cast<fldr_inst*>(h); }

    // data_file names the export's output (side files go beside it); method is the
    // load record's method (0 keeps the default).
    ExportWorld(const std::string& data_file, char method,
                std::initializer_list<std::pair<const char*, uint16_t>> cols)
    {
        fldr_comm_init();
        if (fldr_alloc(&h) != 0) {
            return;
        }
        inst()->opts.silent = 1;
        if (fldr_inst_create_mem(inst()) != 0 ||
            fldr_init_ctl(fldr_get_env(), inst()->heap, &load) != 0) {
            return;
        }
        fldr_init_data_file(&out, data_file.c_str());
        load.first_file = load.last_file = &out;
        if (method != 0) {
            load.method = method;
        }
        if (fexp_init_tsk_sys(&ts, inst(), &load) != 0) {
            return;
        }
        strcpy(ts.table.schema, "SYSDBA");
        strcpy(ts.table.name, "T");
        const size_t n = cols.size();
        ts.table.n_cols = static_cast<uint16_t>(n);
        ts.table.cols = static_cast<fldr_table_col*>(fldr_mem_alloc(
            fldr_get_env(), inst()->mem, sizeof(fldr_table_col) * (n + 1), __FILE__, __LINE__));
        ts.out_cols = static_cast<fldr_col**>(fldr_mem_alloc(
            fldr_get_env(), inst()->mem, sizeof(fldr_col*) * (n + 1), __FILE__, __LINE__));
        if (ts.table.cols == nullptr || ts.out_cols == nullptr) {
            return;
        }
        memset(ts.table.cols, 0, sizeof(fldr_table_col) * (n + 1));
        size_t i = 0;
        for (const auto& [name, type] : cols) {
            fldr_table_col* e = &ts.table.cols[i++];
            snprintf(e->name, sizeof(e->name), "%s", name);
            e->type = type;
            e->prec = 20;
            auto* col = static_cast<fldr_col*>(mem_heap_alloc_low(
                fldr_get_env(), inst()->heap, sizeof(fldr_col), 0, __FILE__, __LINE__));
            if (col == nullptr || fldr_init_col(fldr_get_env(), inst()->heap, col) != 0) {
                return;
            }
            snprintf(col->name, sizeof(col->name), "%s", name);
            col->prev = load.last_col;
            if (load.last_col != nullptr) {
                load.last_col->next = col;
            } else {
                load.first_col = col;
            }
            load.last_col = col;
            load.n_cols++;
            col->tab_col = e;
            ts.out_cols[ts.n_out++] = col;
        }
        ts.out_file = &out;
        ok = true;
    }
    ~ExportWorld()
    {
        ts.nmode = nullptr;
        fexp_deinit_tsk_sys(&ts);
        if (h != nullptr) {
            fldr_free(h);
        }
    }
    ExportWorld(const ExportWorld&) = delete;
    ExportWorld& operator=(const ExportWorld&) = delete;
};

}  // namespace

#endif
