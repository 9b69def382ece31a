// WHEN clauses of outside control texts evaluated on outside rows. The control
// text is parsed as the loader parses it; every load's clause is then tested on
// every row, against the load's column list or, without one, the columns of a
// table C1..C4.
//
// Layout: flags, the control text, a NUL, then the rows, each up to and with a
// line feed (the last may lack it).
//   flags bits 0-1  COMPATIBLE_MODE 0, 1, 2 (3: 0)
//         bit 2     PRIORITY_ENCLOSE
//         bit 3     the data file's rows start with "$$" (STARTING BY)
//         bits 4-5  the character code: UTF-8, GBK, GB18030, single byte
//
// A clause keeps a row or not, with a status of 0 or a failure that drops the
// row; it leaves the row as it was, gives the same answer twice, gives the
// answer of its conditions taken in turn up to the first that fails, and a
// condition with its operator turned gives the opposite answer.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "fldr/fldr_ctl.h"
#include "fldr/fldr_int.h"
#include "fldr/fldr_rows.h"

namespace {

constexpr int32_t kCodes[] = {1, 2, 10, 9};

struct Loader {
    fldr_inst* inst = nullptr;

    Loader()
    {
        fldr_comm_init();
        fldr_handle h = nullptr;
        if (fldr_alloc(&h) != 0) {
            abort();
        }
        inst = static_cast<fldr_inst*>(h);
        inst->opts.silent = 1;
        inst->mem = rt_memobj_mem2_pool_create_low(fldr_get_env(), "fuzz", nullptr, 1 << 20,
                                                   1 << 20, 0, 0, 0, nullptr, __FILE__, __LINE__);
        if (inst->mem == nullptr) {
            abort();
        }
        fldr_table* t = &inst->table;
        t->n_cols = 4;
        t->cols = static_cast<fldr_table_col*>(fldr_mem_alloc(
            fldr_get_env(), inst->mem, sizeof(fldr_table_col) * 4, __FILE__, __LINE__));
        t->lob_cols = static_cast<uint16_t*>(
            fldr_mem_alloc(fldr_get_env(), inst->mem, sizeof(uint16_t) * 4, __FILE__, __LINE__));
        if (t->cols == nullptr || t->lob_cols == nullptr) {
            abort();
        }
        memset(t->cols, 0, sizeof(fldr_table_col) * 4);
        for (uint16_t i = 0; i < 4; i++) {
            snprintf(t->cols[i].name, sizeof(t->cols[i].name), "C%u", i + 1u);
            t->cols[i].col_id = i;
            t->cols[i].type = 2;
        }
        strcpy(t->svr_schema, "SYSDBA");
        strcpy(t->svr_name, "T");
        inst->initialized = 1;
    }
};

struct Answer {
    int32_t keep;
    int32_t status;
    bool operator==(const Answer& o) const { return keep == o.keep && status == o.status; }
};

Answer
whole(fldr_inst* inst, const fldr_load* load, const std::string& row, int32_t code,
      const fldr_data_file* file)
{
    std::string seen = row;
    Answer a{0, 1};
    a.keep = fldr_calc_bexp(inst, load, seen.data(), static_cast<int32_t>(seen.size()), code, file,
                            &a.status);
    if (seen != row) {
        __builtin_trap();
    }
    return a;
}

Answer
single(fldr_inst* inst, const fldr_load* load, const fldr_bexp* cond, const std::string& row,
       int32_t code, const fldr_data_file* file)
{
    std::string seen = row;
    Answer a{0, 0};
    a.keep = fldr_calc_bexp_single(inst, load, cond, seen.data(), static_cast<int32_t>(seen.size()),
                                   code, file, &a.status);
    if (seen != row) {
        __builtin_trap();
    }
    return a;
}

void
check(fldr_inst* inst, fldr_load* load, const std::string& row, int32_t code,
      const fldr_data_file* file)
{
    const Answer a = whole(inst, load, row, code, file);
    if ((a.keep != 0 && a.keep != 1) || a.status > 0 || (a.status < 0 && a.keep != 0)) {
        __builtin_trap();
    }
    if (!(whole(inst, load, row, code, file) == a)) {
        __builtin_trap();
    }
    auto* tree = static_cast<fldr_bexp*>(load->when);
    if (tree == nullptr) {
        if (a.keep != 1 || a.status != 0) {
            __builtin_trap();
        }
        return;
    }
    std::vector<fldr_bexp*> conds;
    if (tree->kind == FLDR_BEXP_AND) {
        for (fldr_bexp* c = tree->first; c != nullptr; c = c->next) {
            conds.push_back(c);
        }
    } else {
        conds.push_back(tree);
    }
    Answer expect{1, 0};
    for (fldr_bexp* c : conds) {
        Answer s = single(inst, load, c, row, code, file);
        if (s.status == 0) {
            // The turned operator answers the other way.
            const uint8_t op = c->op;
            c->op = op == FLDR_OP_NE ? FLDR_OP_EQ : FLDR_OP_NE;
            Answer t = single(inst, load, c, row, code, file);
            c->op = op;
            if (t.status != 0 || t.keep != (s.keep != 0 ? 0 : 1)) {
                // A position outside the row holds for neither operator.
                bool outside = (c->operand == nullptr || c->literal == nullptr ||
                                c->operand->kind == FLDR_EXP_POSITION) &&
                               s.keep == 0 && t.keep == 0 && t.status == 0;
                if (!outside) {
                    __builtin_trap();
                }
            }
        }
        expect = Answer{s.keep != 0 && s.status == 0 ? 1 : 0, s.status};
        if (expect.keep == 0) {
            break;
        }
    }
    if (!(expect == a)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Loader loader;
    if (size < 2 || size > 20000) {
        return 0;
    }
    const uint8_t flags = data[0];
    const uint8_t* text = data + 1;
    const size_t rest = size - 1;
    const void* nul = memchr(text, 0, rest);
    if (nul == nullptr) {
        return 0;
    }
    const size_t text_len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - text);
    std::string ctl(reinterpret_cast<const char*>(text), text_len);
    std::vector<std::string> rows;
    size_t at = text_len + 1;
    while (at < rest && rows.size() < 32) {
        const void* lf = memchr(text + at, '\n', rest - at);
        size_t end =
            lf != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - text) + 1 : rest;
        rows.emplace_back(reinterpret_cast<const char*>(text + at), end - at);
        at = end;
    }

    xqenv* env = fldr_get_env();
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 8192, nullptr, __FILE__, __LINE__, 0);
    if (heap == nullptr) {
        return 0;
    }
    std::unique_ptr<fldr_args> args(new fldr_args());
    fldr_init_args(args.get());
    fpar_result* r = nullptr;
    fpar_err* e = nullptr;
    if (fpar_main(env, ctl.c_str(), &r, &e, args.get(), heap) == 0 && r != nullptr) {
        fldr_inst* inst = loader.inst;
        inst->opts.compatible_mode = (flags & 3) == 3 ? 0 : flags & 3;
        inst->opts.priority_enclose = (flags >> 2) & 1;
        const int32_t code = kCodes[(flags >> 4) & 3];
        fldr_data_file file{};
        fldr_init_data_file(&file, "when.txt");
        if ((flags & 8) != 0) {
            memcpy(file.prefix, "$$", 3);
            file.prefix_len = 2;
        }
        int n = 0;
        for (fpar_load_node* node = r->first; node != nullptr && n < 4; node = node->next, n++) {
            fldr_load* load = node->load;
            if (load == nullptr || load->sep == nullptr) {
                continue;
            }
            inst->cur_load = load;
            for (const std::string& row : rows) {
                check(inst, load, row, code, &file);
            }
        }
        inst->cur_load = nullptr;
    }
    mem_heap_free(env, heap);
    return 0;
}
