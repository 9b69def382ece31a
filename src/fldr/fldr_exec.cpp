// Control-file runs: the text read, parsed and merged with the run's argument
// records, every load prepared (POSITION ranges, WHEN operands, separators, row
// terminators), the log file, the login with reconnect attempts, and the loads
// handed to the data path one by one or as multi-table groups.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "fldr_int.h"
#include "xq/nbin.h"
#include "xq/os_safe.h"

namespace {

// The system-wide code of memory that could not be had (the loader's -65001).
constexpr int32_t kNoMemory = -503;

constexpr size_t kExecPool = 65536;
constexpr size_t kExecHeap = 1048576;
constexpr int32_t kSyntaxReport = -10036;
constexpr int32_t kNoTabInfo = -65038;
constexpr int32_t kNoPosition = -65057;
constexpr size_t kSyntaxTextMax = 255;

// Both 0 and 1 count as success; 1 is success with information, as fldr_exec_ctl_low returns when
// a report was lost.
bool
ok(int32_t rc)
{
    return rc == 0 || rc == 1;
}

// Reports a failure twice: as a record the caller can fetch from the diagnostic area, and through
// the loader's error printing.
void
record(fldr_inst* inst, int32_t code, const char* text = nullptr)
{
    fldr_inst_add_diag(inst, code, text);
    fldr_print_err(inst, code, text, 0);
}

// The run's records R and G without an ini-args record: the instance's own, so
// that runs on different instances never share them.
fldr_args*
own_args(fldr_inst* inst, int which)
{
    // The record is allocated on first use and kept for later runs. It comes back uninitialised or
    // with the last run's values, so the caller must set it up; null means memory was short.
    if (inst->run_args[which] == nullptr) {
        inst->run_args[which] = static_cast<fldr_args*>(
            fldr_mem_alloc(fldr_get_env(), nullptr, sizeof(fldr_args), __FILE__, __LINE__));
    }
    return inst->run_args[which];
}

// POSITION(*) ranges follow the previous column; POSITION(s) without a length
// runs to the end of the row.
int32_t
process_position(fldr_load* load)
{
    // Ranges are inclusive and count from 1, with -1 as an open end. Columns are handled in list
    // order because a column placed after another needs the end already worked out for its
    // predecessor. A start of 5 with length 3 ends at 5 + 3 - 1 = 7.
    const fldr_col* prev = nullptr;
    for (fldr_col* col = load->first_col; col != nullptr; prev = col, col = col->next) {
        const int64_t L = col->len;
        if (col->pos_kind == FLDR_POS_START) {
            col->pos_end = L != 0 ? col->pos_start + L - 1 : -1;
        } else if (col->pos_kind == FLDR_POS_RANGE) {
            // A length given along with a range overrides the range's end; with length 0 the
            // stated end stands.
            if (L != 0) {
                col->pos_end = col->pos_start + L - 1;
            }
        } else if (col->pos_kind == FLDR_POS_AFTER) {
            if (col->type == FLDR_COL_TYPE_DATE) {
                return FLDR_E_INVALID_PARAM;
            }
            if (prev == nullptr) {
                col->pos_start = 1;
                col->pos_end = L;
            } else {
                // Nothing can follow a column that runs to the end of the row. Otherwise the range
                // continues from the predecessor: after an end of 7, a length of 4 gives 8 to 11.
                if (prev->pos_end == -1) {
                    return FLDR_E_INVALID_PARAM;
                }
                col->pos_start = prev->pos_end + 1;
                col->pos_end = prev->pos_end + L;
            }
        }
    }
    return 0;
}

// Rewrites one comparison in place so that it can be evaluated on the raw row. It relies on
// process_position having run, since it copies finished column ranges.
int32_t
prepare_cmp(xqenv* env, mem_heap* heap, const fldr_load* load, fldr_bexp* cmp)
{
    fldr_exp* op = cmp->operand;
    if (op != nullptr && op->kind == FLDR_EXP_COLNAME && op->name != nullptr) {
        for (const fldr_col* col = load->first_col; col != nullptr; col = col->next) {
            // Names match without regard to case and the first column with a closed range wins. If
            // there is none, the operand stays a column name.
            if (strcasecmp(col->name, op->name) == 0 && col->pos_start != -1 &&
                col->pos_end != -1) {
                op->kind = FLDR_EXP_POSITION;
                op->start = col->pos_start;
                op->end = col->pos_end;
                break;
            }
        }
    }
    fldr_exp_lt* lit = cmp->literal;
    if (lit != nullptr && lit->type == FLDR_LT_HEX) {
        // The buffer holds a 4-byte length followed by up to 32768 data bytes. It comes from the
        // instance's heap because the literal keeps pointing into it after this function returns.
        auto* rec =
            static_cast<uint8_t*>(mem_heap_alloc_low(env, heap, 4 + 32768, 0, __FILE__, __LINE__));
        if (rec == nullptr) {
            return FLDR_E_OUT_OF_MEMORY;
        }
        if (nbin_from_char_ex(lit->text, lit->len, rec, 0) != 0) {
            return FLDR_E_INVALID_PARAM;
        }
        uint32_t n = 0;
        // The length is copied out with memcpy, as the byte buffer is not accessed as an integer,
        // and the literal then points just past those 4 bytes.
        memcpy(&n, rec, 4);
        lit->text = reinterpret_cast<const char*>(rec + 4);
        // It stays a hexadecimal literal: its bytes are compared with zero bytes
        // as the pad, not blanks.
        lit->len = static_cast<uint16_t>(n);
    }
    return 0;
}

// The condition is either a single comparison or a list of them under first. Each one is prepared
// in place, and the first failure stops the walk. A load without a condition succeeds at once.
int32_t
prepare_when(xqenv* env, mem_heap* heap, const fldr_load* load)
{
    auto* when = static_cast<fldr_bexp*>(load->when);
    if (when == nullptr) {
        return 0;
    }
    if (when->kind == FLDR_BEXP_CMP) {
        return prepare_cmp(env, heap, load, when);
    }
    for (fldr_bexp* e = when->first; e != nullptr; e = e->next) {
        int32_t rc = prepare_cmp(env, heap, load, e);
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// Exactly one form is left in the file record: a hexadecimal terminator wins and empties the plain
// one.
void
take_row_term(fldr_data_file* f, const fldr_args* a)
{
    if (a->row_sep_hex[0] != '\0') {
        snprintf(f->row_term_hex, sizeof(f->row_term_hex), "%s", a->row_sep_hex);
        f->row_term[0] = '\0';
        f->row_term_len = 0;
    } else {
        const uint16_t n = static_cast<uint16_t>(a->row_sep_len);
        // The plain terminator is copied by length rather than as a string, so it may contain zero
        // bytes. It is cut to FLDR_SEP_FIELD - 1 bytes to leave room for the terminating zero.
        memcpy(f->row_term, a->row_sep, n < FLDR_SEP_FIELD ? n : FLDR_SEP_FIELD - 1);
        f->row_term[n < FLDR_SEP_FIELD ? n : FLDR_SEP_FIELD - 1] = '\0';
        f->row_term_len = n < FLDR_SEP_FIELD ? n : FLDR_SEP_FIELD - 1;
    }
    // This mark keeps fldr_load_lst_prepare from replacing the terminator later.
    f->row_term_given = 1;
}

bool
gives_row_sep(const fldr_args* a)
{
    return a != nullptr && (a->row_sep_hex[0] != '\0' || a->row_sep_len > 0);
}

bool
gives_field_sep(const fldr_args* a)
{
    return a != nullptr && (a->field_sep_is_hex == 1 || a->field_sep_len > 0);
}

void
take_field_sep(fldr_sep_info* sep, const fldr_args* a)
{
    sep->fld_term_len = static_cast<uint16_t>(a->field_sep_len);
    sep->fld_term_is_hex = a->field_sep_is_hex;
    snprintf(sep->fld_term, sizeof(sep->fld_term), "%s", a->field_sep);
    snprintf(sep->fld_term_hex, sizeof(sep->fld_term_hex), "%s", a->field_sep_hex);
}

// The file list is shared, not copied: both loads point to the same file records, so a change made
// through one is seen through the other.
void
copy_file_cfg(const fldr_load* from, fldr_load* to)
{
    to->n_files = from->n_files;
    to->first_file = from->first_file;
    to->last_file = from->last_file;
    to->list_flag = from->list_flag;
    to->bad_file = from->bad_file;
}

// An empty schema stands for the login schema, so with login schema S the names T and S.T are the
// same table. The comparison is case-sensitive.
bool
same_table(const fldr_inst* inst, const fldr_load* a, const fldr_load* b)
{
    const char* sa = a->sch_name[0] != '\0' ? a->sch_name : inst->login_schema;
    const char* sb = b->sch_name[0] != '\0' ? b->sch_name : inst->login_schema;
    return strcmp(sa, sb) == 0 && strcmp(a->tab_name, b->tab_name) == 0;
}

// Grows the set to hold n loads: the instances keep their slots, the other
// arrays start afresh. -1 leaves the set as it was.
int32_t
grow_multi_set(fldr_inst* inst, uint32_t n)
{
    xqenv* env = fldr_get_env();
    fldr_multi_load_set* set = inst->multi_set;
    if (set == nullptr) {
        set = static_cast<fldr_multi_load_set*>(
            fldr_mem_alloc(env, inst->mem, sizeof(fldr_multi_load_set), __FILE__, __LINE__));
        if (set == nullptr) {
            return FLDR_ERROR;
        }
        memset(set, 0, sizeof(*set));
        // The set is attached to the instance before its arrays exist, so fldr_multi_load_set_free
        // can still release it if an allocation below fails.
        inst->multi_set = set;
    }
    if (set->capacity >= n) {
        return 0;
    }
    // The capacity is a multiple of 8 and always greater than n: 3 gives 8, while 8 gives 16. It
    // has to fit the set's 16-bit capacity field, hence the limit below.
    const uint32_t cap = (n / 8 + 1) * 8;
    if (cap > UINT16_MAX) {
        return FLDR_ERROR;
    }
    // The zeroing matters for the instance array, where a null slot tells add_one_load that no
    // instance has been made yet.
    auto take = [&](size_t size) {
        void* b = fldr_mem_alloc(env, inst->mem, size * cap, __FILE__, __LINE__);
        if (b != nullptr) {
            memset(b, 0, size * cap);
        }
        return b;
    };
    // All new arrays are obtained before an old one is freed, which is what lets a failure leave
    // the set usable.
    auto* loads = static_cast<fldr_load**>(take(sizeof(fldr_load*)));
    auto* insts = static_cast<fldr_inst**>(take(sizeof(fldr_inst*)));
    auto* words = static_cast<int32_t*>(take(sizeof(int32_t)));
    auto* va = static_cast<int64_t*>(take(sizeof(int64_t)));
    auto* vb = static_cast<int64_t*>(take(sizeof(int64_t)));
    if (loads == nullptr || insts == nullptr || words == nullptr || va == nullptr ||
        vb == nullptr) {
        for (void* b :
             {static_cast<void*>(loads), static_cast<void*>(insts), static_cast<void*>(words),
              static_cast<void*>(va), static_cast<void*>(vb)}) {
            fldr_mem_free(env, inst->mem, b);
        }
        return FLDR_ERROR;
    }
    // Only the old capacity is copied; the added slots remain null.
    if (set->insts != nullptr) {
        memcpy(insts, set->insts, sizeof(fldr_inst*) * set->capacity);
    }
    for (void* b : {static_cast<void*>(set->loads), static_cast<void*>(set->insts),
                    static_cast<void*>(set->words), static_cast<void*>(set->values_a),
                    static_cast<void*>(set->values_b)}) {
        fldr_mem_free(env, inst->mem, b);
    }
    set->loads = loads;
    set->insts = insts;
    set->words = words;
    set->values_a = va;
    set->values_b = vb;
    set->capacity = static_cast<uint16_t>(cap);
    return 0;
}

// Assigns a load to the next slot. Slot 0 is the main instance and later slots hold extra
// instances, made on first need and reused by later groups. grow_multi_set must have made room for
// the slot beforehand.
int32_t
add_one_load(fldr_inst* inst, fldr_load* load)
{
    fldr_multi_load_set* set = inst->multi_set;
    const uint32_t slot = inst->loads_added;
    fldr_inst* target = inst;
    if (slot == 0) {
        set->insts[0] = inst;
        if (set->count < 1) {
            set->count = 1;
        }
    } else {
        target = set->insts[slot];
        if (target == nullptr) {
            fldr_handle h = nullptr;
            if (fldr_alloc(&h) != 0) {
                return FLDR_ERROR;
            }
            target = static_cast<fldr_inst*>(h);
            // The new instance goes into its slot only after it has taken the main one's options.
            // On failure it is freed and the slot stays null, so a later group starts over with a
            // new one.
            if (fldr_exec_inst_set_attr(inst, target) != 0) {
                fldr_free(h);
                return FLDR_ERROR;
            }
            target->owner = inst;
            set->insts[slot] = target;
        }
        // A reused instance counts as well: the last group left the count at 0.
        if (set->count <= slot) {
            set->count = static_cast<uint16_t>(slot + 1);
        }
        // A reused instance was disconnected and its memory freed at the end of
        // the run that made it.
        if (target->hcon == nullptr) {
            if (fldr_inst_create_mem(target) != 0 || !ok(fldr_dll_connect_server(target))) {
                return FLDR_ERROR;
            }
        }
    }
    // The counter moves last, so an instance that could not connect is not counted as holding a
    // load.
    target->cur_load = load;
    set->loads[slot] = load;
    inst->loads_added++;
    return 0;
}

// Logs in, reading the hash settings, with the reconnect attempts the data path
// allows. 0, or the refusal's result.
int32_t
connect_with_retries(fldr_inst* inst)
{
    // The attempt budget is a local copy of the option, so every call starts with the full number
    // and the option itself is not used up.
    int32_t attempts = inst->opts.reconn;
    for (;;) {
        int32_t rc = fldr_dll_connect_server(inst);
        if (ok(rc)) {
            rc = fldr_set_use_new_hash_flag(inst);
        }
        if (ok(rc)) {
            return 0;
        }
        // The login may have worked and only the hash settings failed, so the connection is
        // dropped before another attempt.
        fldr_disconnect_server(inst);
        // A result of 0 means try again; anything else is handed back as the reason for giving up.
        int32_t again = fldr_process_reconn_init(inst, &attempts);
        if (again != 0) {
            return again;
        }
    }
}

// Runs after the options are merged and the instance's memory exists, because it reads the first
// and allocates from the second. An existing buffer is kept for later runs.
int32_t
lob_char_buffer(fldr_inst* inst)
{
    fldr_opts* o = &inst->opts;
    if (o->lob_as_varchar == 0 || inst->lob_char_buf != nullptr) {
        return 0;
    }
    o->client_lob = 1;
    // The size is widened before the multiplication, so a large setting does not wrap at 32 bits.
    const uint64_t size = static_cast<uint64_t>(o->lob_as_varchar_size) * FLDR_MIB;
    // A configured size of 0 leaves the pointer null and is therefore reported as out of memory
    // too.
    inst->lob_char_buf = size == 0 ? nullptr
                                   : static_cast<uint8_t*>(fldr_mem_alloc(
                                         fldr_get_env(), inst->mem, size, __FILE__, __LINE__));
    if (inst->lob_char_buf == nullptr) {
        record(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_E_OUT_OF_MEMORY;
    }
    return 0;
}

}  // namespace

extern "C" {

// Can be called repeatedly: the pool and the heap are tested separately and only what is missing
// is made. If the heap fails, the pool stays and the next call continues from there.
int32_t
fldr_inst_create_mem(fldr_inst* inst)
{
    xqenv* env = fldr_get_env();
    if (inst->mem == nullptr) {
        mem2_pool* pool = mem2_pool_create_low(env, "FLDR_EXEC_CTL", kExecPool, kExecPool, 0, 0, 0,
                                               mem2_share_pool_get(env), __FILE__, __LINE__);
        if (pool == nullptr) {
            fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
            fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, "create inst memobj failed");
            return FLDR_E_OUT_OF_MEMORY;
        }
        // mem points at a record inside the instance itself, so it is valid only as long as the
        // instance stays where it is.
        rt_memobj_init(&inst->memobj_rec, RT_MEMOBJ_POOL, pool);
        inst->mem = &inst->memobj_rec;
    }
    if (inst->heap == nullptr) {
        inst->heap =
            mem_heap_create_low(env, nullptr, nullptr, kExecHeap, nullptr, __FILE__, __LINE__, 0);
        if (inst->heap == nullptr) {
            fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
            fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, "create inst heap failed");
            return FLDR_E_OUT_OF_MEMORY;
        }
    }
    return 0;
}

int32_t
fldr_deal_badfile_path(fldr_inst* inst)
{
    char path[FLDR_PATH_FIELD];
    // The path is taken through a local copy because it lies inside the very record that is being
    // initialised again.
    memcpy(path, inst->opts.badfile.path, sizeof(path));
    fldr_file_init(&inst->opts.badfile, path);
    return 0;
}

namespace {

// The log file made when missing; the reason of a refusal in why and *err.
int32_t
init_log(fldr_inst* inst, int32_t kind, char* why, size_t why_size, int* err)
{
    // A run of kind 5 makes no log file here.
    if (kind == 5) {
        return 0;
    }
    fldr_file* log = &inst->opts.log;
    struct stat st;
    int32_t rc = 0;
    // errno is cleared first and saved right after a refusal, before closing the file can change
    // it.
    errno = 0;
    if (log->path[0] != '\0' && stat(log->path, &st) != 0 &&
        fldr_create_file_private_why(log, why, why_size) != 0) {
        *err = errno;
        rc = FLDR_ERROR;
    }
    // The file is closed on either outcome; this step only makes sure that it exists. An empty
    // path asks for no log and succeeds.
    fldr_file_close(log);
    return rc;
}

}  // namespace

// The same step for callers that need only the result; the reason of a refusal is discarded.
int32_t
fldr_exec_ctl_init_log(fldr_inst* inst, int32_t kind)
{
    char why[OS_SAFE_WHY_SIZE] = "";
    int err = 0;
    return init_log(inst, kind, why, sizeof(why), &err);
}

// Returns 1 when neither the main instance nor an extra one has a failure status. All slots are
// examined, even those the last group did not use, which works because fldr_exec_ctl_low clears
// their status when a run starts.
int32_t
fldr_status_success(fldr_inst* inst)
{
    if (inst->status != 0) {
        return 0;
    }
    const fldr_multi_load_set* set = inst->multi_set;
    for (uint32_t i = 1; set != nullptr && i < set->capacity; i++) {
        if (set->insts[i] != nullptr && set->insts[i]->status != 0) {
            return 0;
        }
    }
    return 1;
}

// Releases what a run holds on the server, and the working memory of the extra instances. The
// extras themselves stay allocated: add_one_load finds them without a connection and gives them
// memory and a login again.
void
fldr_exec_ctl_complete(fldr_inst* inst)
{
    fldr_disconnect_server(inst);
    fldr_multi_load_set* set = inst->multi_set;
    // A finished group leaves the set's count at 0 while its extra instances stay
    // in their slots for the next group, so the slots are walked, not the count.
    for (uint32_t i = 1; set != nullptr && i < set->capacity; i++) {
        fldr_inst* extra = set->insts[i];
        if (extra != nullptr) {
            fldr_disconnect_server(extra);
            // The index entries live in the memory about to go.
            fldr_index_info_clear(extra, &extra->index_info);
            fldr_inst_free_args(extra);
            fldr_inst_free_mem(extra);
            fldr_init_table_info(&extra->table);
        }
    }
}

// The blocks came from the instance's memory object, so this must run while inst->mem is still
// alive. The extra instances are not freed here; dropping the array loses the pointers to them, so
// they must be dealt with first.
void
fldr_multi_load_set_free(fldr_inst* inst)
{
    fldr_multi_load_set* set = inst->multi_set;
    if (set == nullptr) {
        return;
    }
    xqenv* env = fldr_get_env();
    for (void* b : {static_cast<void*>(set->loads), static_cast<void*>(set->insts),
                    static_cast<void*>(set->words), static_cast<void*>(set->values_a),
                    static_cast<void*>(set->values_b)}) {
        fldr_mem_free(env, inst->mem, b);
    }
    fldr_mem_free(env, inst->mem, set);
    inst->multi_set = nullptr;
}

namespace {

// A copy of n bytes of src from the loader pool into *dst (nullptr for none);
// false when memory is short.
bool
dup_bytes(xqenv* env, uint8_t** dst, const uint8_t* src, size_t n)
{
    *dst = nullptr;
    // A missing source counts as success with a null copy. Otherwise one byte more than n is
    // allocated for a closing zero, so even an empty source gives a valid empty text.
    if (src == nullptr) {
        return true;
    }
    *dst = static_cast<uint8_t*>(fldr_mem_alloc(env, nullptr, n + 1, __FILE__, __LINE__));
    if (*dst == nullptr) {
        return false;
    }
    memcpy(*dst, src, n);
    (*dst)[n] = 0;
    return true;
}

}  // namespace

int32_t
fldr_exec_inst_set_attr(const fldr_inst* m, fldr_inst* x)
{
    // One control file's options hold for every table it loads: the extra
    // instance takes the main one's whole set (NULL_STR, SEDF, SEDT, ESCAPE,
    // LOCAL_CODE, FLUSH_FLAG, EP, WIDTH and the login's included, which a list of
    // chosen fields left out, so the second table stored what the first refused
    // or translated). Only what belongs to the instance itself stays its own: its
    // table and statement texts, its file records, its road and its threads.
    const fldr_opts* a = &m->opts;
    fldr_opts* b = &x->opts;
    // The texts x already owns are released before the whole-struct assignment overwrites the
    // pointers to them. The table name and the statement file are saved for the same reason and
    // put back afterwards.
    fldr_opts_free_texts(x);
    char table[sizeof(b->table)];
    char sqlfile[sizeof(b->sqlfile)];
    memcpy(table, b->table, sizeof(table));
    memcpy(sqlfile, b->sqlfile, sizeof(sqlfile));
    *b = *a;
    memcpy(b->table, table, sizeof(table));
    memcpy(b->sqlfile, sqlfile, sizeof(sqlfile));
    // The assignment left x pointing at the main instance's statement text; clearing the pointer
    // keeps that text with the main instance.
    b->sql = nullptr;
    xqenv* env = fldr_get_env();
    // The escape's text is kept terminated (the argument record reads it so).
    const size_t esc_len =
        a->escape_buf != nullptr ? strlen(reinterpret_cast<const char*>(a->escape_buf)) : 0;
    const bool copied = dup_bytes(env, &b->sedf, a->sedf, a->sedf_len) &&
                        dup_bytes(env, &b->sedt, a->sedt, a->sedt_len) &&
                        dup_bytes(env, &b->escape_buf, a->escape_buf, esc_len);
    // The file records are initialised from their paths, so x does not go on using the open-file
    // state copied from the main instance.
    fldr_file_init(&b->badfile, a->badfile.path);
    fldr_file_init(&b->log, a->log.path);
    fldr_file_init(&b->plog, a->plog.path);
    memcpy(x->login_schema, m->login_schema, sizeof(x->login_schema));
    x->run_kind = m->run_kind;
    // Only the pointer is taken: the buffer itself was allocated from the main instance's memory.
    x->lob_char_buf = m->lob_char_buf;
    b->direct = 1;
    // sysconf gives -1 when the number is unknown. The thread count falls back to 1 and the row
    // buffers never go below 2: 1 processor gives 1 thread and 2 buffers, 8 give 8 of each.
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    b->task_thread_number = cpus > 0 ? static_cast<uint32_t>(cpus) : 1;
    x->row_buffer_count = cpus > 1 ? static_cast<uint32_t>(cpus) : 2;
    b->control[0] = '\0';
    if (!copied) {
        // What was copied goes with the instance; nothing is shared with the main.
        fldr_opts_free_texts(x);
        return FLDR_E_OUT_OF_MEMORY;
    }
    return 0;
}

// Completes the parsed loads. The order of steps counts: positions come before conditions, which
// copy them, and a borrowed field separator is filled in before the separators are preprocessed.
int32_t
fldr_load_lst_prepare(fldr_inst* inst, fpar_result* result, fldr_args* run_args)
{
    xqenv* env = fldr_get_env();
    const auto* gbl = static_cast<const fldr_args*>(inst->gbl_args);
    for (fpar_load_node* node = result->first; node != nullptr; node = node->next) {
        fldr_load* load = node->load;
        int32_t rc = process_position(load);
        if (rc == 0) {
            rc = prepare_when(env, inst->heap, load);
        }
        if (rc != 0) {
            return rc;
        }
        // The run's separator is a fallback, taken only by a load whose control file gave none in
        // plain or hexadecimal form.
        if (gives_field_sep(run_args) && load->sep != nullptr && load->sep->fld_term_given == 0 &&
            load->sep->fld_term_len == 0 && load->sep->fld_term_is_hex == 0) {
            take_field_sep(load->sep, run_args);
        }
        rc = fldr_preprocess_load_sep_info(load);
        if (rc != 0) {
            return rc;
        }
        // The global record is asked first and the run's record second. With neither, the loop
        // below does not start and the files keep what they have.
        const fldr_args* rows_from = gives_row_sep(gbl)        ? gbl
                                     : gives_row_sep(run_args) ? run_args
                                                               : nullptr;
        for (fldr_data_file* f = load->first_file; rows_from != nullptr && f != nullptr;
             f = f->next) {
            // A terminator written for the file itself in the control file takes precedence over
            // both records.
            if (f->row_term_given == 0) {
                take_row_term(f, rows_from);
            }
        }
    }
    return 0;
}

// Parses the text and merges its options into run_args, then prepares the loads and sets the
// instance up. The parsed loads and ctl live in the instance's heap and are not freed one by one,
// so inst->ctl_result depends on that heap.
int32_t
fldr_exec_ctl_parse(fldr_inst* inst, const char* text, fldr_args* run_args)
{
    xqenv* env = fldr_get_env();
    if (fldr_inst_create_mem(inst) != 0) {
        return FLDR_ERROR;
    }
    auto* ctl = static_cast<fldr_args*>(
        mem_heap_alloc_low(env, inst->heap, sizeof(fldr_args), 0, __FILE__, __LINE__));
    if (ctl == nullptr) {
        record(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_ERROR;
    }
    fldr_init_ctrl_args(ctl);
    fpar_result* result = nullptr;
    fpar_err* err = nullptr;
    int32_t rc = fpar_main(env, text, &result, &err, ctl, inst->heap);
    // Memory shortage is separated from other parser failures, which are all reported as syntax
    // errors with the line and text the parser supplies.
    if (rc == MEM_ERR_OUT_OF_MEMORY) {
        record(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_ERROR;
    }
    if (rc != 0) {
        char msg[kSyntaxTextMax + 1] = {};
        fldr_mout_lookup(msg, sizeof(msg), kSyntaxReport, 2, err != nullptr ? err->line : 0, "");
        size_t used = strlen(msg);
        // The text in error follows on the same line.
        if (used > 0 && msg[used - 1] == '\n') {
            msg[--used] = '\0';
        }
        // The text is appended within what is left of the 256-byte buffer: after 40 bytes of
        // message, 215 more fit before the terminator. A missing error record simply leaves the
        // message without it.
        if (err != nullptr && err->text != nullptr) {
            snprintf(msg + used, sizeof(msg) - used, "%s", err->text);
        }
        fldr_inst_add_diag(inst, kSyntaxReport, msg);
        fldr_print_err(inst, kSyntaxReport, msg, 0);
        // The parser's own explanation is printed as a second message but does not get a
        // diagnostic record.
        if (err != nullptr && err->msg[0] != '\0') {
            fldr_print_err(inst, kSyntaxReport, err->msg, 0);
        }
        return FLDR_ERROR;
    }
    fldr_cover_args(ctl, run_args);
    const auto* gbl = static_cast<const fldr_args*>(inst->gbl_args);
    // The control file's options are merged first and the global record's second. The test avoids
    // merging a record into itself when both pointers name the same one.
    if (gbl != nullptr && gbl != run_args) {
        fldr_cover_args(gbl, run_args);
    }
    rc = fldr_load_lst_prepare(inst, result, run_args);
    if (rc != 0) {
        record(inst, rc);
        return FLDR_ERROR;
    }
    // No record is added at this point; under fldr_exec_ctl, fldr_api_finish supplies one if the
    // failing step left none.
    if (fldr_set_args_info(run_args, inst) != 0) {
        return FLDR_ERROR;
    }
    // A data file named "*" stands for the one file the caller's record names.
    if (result->first != nullptr && gbl != nullptr && gbl->data_file_count == 1 &&
        gbl->data_files_first != nullptr) {
        for (fpar_load_node* node = result->first; node != nullptr; node = node->next) {
            fldr_load* load = node->load;
            if (load->n_files == 1 && load->first_file != nullptr &&
                load->first_file->file.path[0] == '*') {
                fldr_path_copy(&load->first_file->file, gbl->data_files_first->name);
            }
        }
    }
    // The result is published last, so the load loop in fldr_exec_ctl_low gets loads that are
    // fully prepared.
    inst->ctl_result = result;
    return 0;
}

// Returns how many loads starting at node can run as one group, and sets next to the first load
// outside it. For tables A, B, A, the last two marked as continuations and direct set, the first
// call returns 2 and the call for the third load returns 1.
int32_t
fldr_check_multi_load(fldr_inst* inst, fpar_load_node* node, fpar_load_node** next)
{
    int32_t count = 1;
    fpar_load_node* n = node->next;
    for (; n != nullptr && n->load->cont != 0; n = n->next) {
        fldr_load* load = n->load;
        // A continuation needs a closed range on its first column, since the -1 that
        // process_position stores for an open end is refused as well.
        if (load->first_col == nullptr || load->first_col->pos_start == -1 ||
            load->first_col->pos_end == -1) {
            record(inst, kNoPosition);
            *next = nullptr;
            return FLDR_ERROR;
        }
        // The files are copied before it is known whether the load joins the group. A load that is
        // turned away below thus still has its files when it starts a group of its own.
        copy_file_cfg(node->load, load);
        // With direct 0 every load runs alone. Otherwise the group ends at a load whose table is
        // already in it, so no two instances of a group load the same table.
        bool ends = inst->opts.direct == 0;
        for (fpar_load_node* e = node; !ends && e != n; e = e->next) {
            ends = same_table(inst, e->load, load);
        }
        if (ends) {
            break;
        }
        count++;
    }
    *next = n;
    return count;
}

// Gives each load of the group its instance. The slot counter restarts at 0 for every group, so
// the main instance takes the first load and the extras are reused in order.
int32_t
fldr_prepare_for_multi_load(fldr_inst* inst, fpar_load_node* node, int32_t n)
{
    if (n < 1 || grow_multi_set(inst, static_cast<uint32_t>(n)) != 0) {
        return FLDR_ERROR;
    }
    inst->loads_added = 0;
    for (fpar_load_node* e = node; e != nullptr && static_cast<int32_t>(inst->loads_added) < n;
         e = e->next) {
        // The count alone should end the walk; this also stops it at a load that does not continue
        // the group.
        if (e != node && e->load->cont == 0) {
            break;
        }
        if (add_one_load(inst, e->load) != 0) {
            return FLDR_ERROR;
        }
    }
    inst->multi_load = 1;
    return 0;
}

// Runs a whole control text: it resets results, merges arguments, prepares the log and login,
// processes the loads in order and releases everything. Returns 0, 1 when a report was lost, or
// FLDR_ERROR. rows may be null and is not written when the run stops before the load loop has
// finished.
int32_t
fldr_exec_ctl_low(fldr_inst* inst, const char* text, int32_t kind, int64_t* rows)
{
    // A run starts from a clean result: the state a failed run left would fail
    // every later run on the instance.
    inst->status = 0;
    inst->warn_flag = 0;
    fldr_reports_lost_reset(inst);
    fldr_deinit_load_rs(&inst->load_rs);
    // Every slot: the count of the group that ran last is 0 again.
    const fldr_multi_load_set* set = inst->multi_set;
    for (uint32_t i = 1; set != nullptr && i < set->capacity; i++) {
        if (set->insts[i] != nullptr) {
            set->insts[i]->status = 0;
            set->insts[i]->warn_flag = 0;
            fldr_deinit_load_rs(&set->insts[i]->load_rs);
        }
    }
    os_mutex2_enter(&inst->diag.mutex);
    // Taken so that a failing load can be checked further down for having left a record of its
    // own.
    const uint32_t diags = inst->diag.count;
    os_mutex2_exit(&inst->diag.mutex);
    inst->run_kind = static_cast<uint32_t>(kind);
    fldr_args* run_args = static_cast<fldr_args*>(inst->ini_args);
    // A run of kind 5, or one on an instance without argument records, works from the instance's
    // own two records, with the current settings copied into the global one so that the merge
    // takes them into account.
    if (kind == 5 || run_args == nullptr) {
        run_args = own_args(inst, 0);
        fldr_args* gbl = own_args(inst, 1);
        if (run_args == nullptr || gbl == nullptr) {
            record(inst, FLDR_E_OUT_OF_MEMORY);
            return FLDR_ERROR;
        }
        // The defaults leave some fields as they are: start from not-given marks.
        fldr_init_ctrl_args(run_args);
        fldr_init_args(run_args);
        fldr_init_ctrl_args(gbl);
        fldr_init_args(gbl);
        fldr_cp_args_from_inst(inst, gbl);
        inst->gbl_args = gbl;
    }
    // Kind 5 relies on a connection that already exists. Without one the run continues as kind 8,
    // so it makes the log file and logs in below, and it does not set completed at the end.
    if (kind == 5 && inst->hcon == nullptr) {
        kind = 8;
        inst->run_kind = 8;
    }
    // Parsing comes first because it creates the instance's memory and settles the options that
    // the buffer, the bad file and the log depend on.
    if (fldr_exec_ctl_parse(inst, text, run_args) < 0 || lob_char_buffer(inst) != 0) {
        return FLDR_ERROR;
    }
    inst->table.n_lob_cols = 0;
    fldr_deal_badfile_path(inst);
    char why[OS_SAFE_WHY_SIZE] = "";
    int err = 0;
    if (init_log(inst, kind, why, sizeof(why), &err) != 0) {
        fldr_inst_add_diag(inst, kSyntaxReport, "");
        fldr_report_file_failure(inst, FLDR_E_CREATE_FILE, inst->opts.log.path, why, err);
        return FLDR_ERROR;
    }
    // Mode 3 needs no login, and kind 5 uses the connection the instance already has.
    if (inst->opts.mode != 3 && kind != 5 && connect_with_retries(inst) != 0) {
        // Cleanup runs even though the main instance is not logged in, so that extra instances
        // left from earlier groups are released too.
        fldr_exec_ctl_complete(inst);
        return FLDR_ERROR;
    }
    if (fldr_start_session(inst) < 0) {
        fldr_exec_ctl_complete(inst);
        return FLDR_ERROR;
    }
    // The loop has no step of its own: node moves to next at the end of the body, which skips all
    // the loads of a finished group.
    for (fpar_load_node* node = inst->ctl_result->first; node != nullptr;) {
        fpar_load_node* next = nullptr;
        int32_t n = fldr_check_multi_load(inst, node, &next);
        int32_t rc;
        if (n == FLDR_ERROR) {
            // The audit entry is ended and the connections released before the
            // failure goes back.
            record(inst, kNoTabInfo);
            fldr_end_session(inst);
            fldr_exec_ctl_complete(inst);
            return FLDR_ERROR;
        }
        if (n == 1) {
            inst->multi_load = 0;
            inst->cur_load = node->load;
            rc = fldr_process_single_load(inst, node->load);
        } else {
            // A failed preparation leaves rc negative and takes the same path as a failed load.
            rc = fldr_prepare_for_multi_load(inst, node, n);
            if (rc >= 0) {
                rc = fldr_process_multi_load(inst);
            }
        }
        if (rc < 0) {
            // The first failure ends the run and later loads are not started. The session end and
            // cleanup below still take place, and this status makes the final result a failure.
            inst->status = FLDR_ERROR;
            // A load that ended with its own code and no record of it (memory
            // the load's systems could not have) is reported by that code.
            os_mutex2_enter(&inst->diag.mutex);
            const bool unrecorded = inst->diag.count == diags;
            os_mutex2_exit(&inst->diag.mutex);
            // A plain FLDR_ERROR says nothing specific, so it is not recorded here;
            // fldr_api_finish can still add a record from the last error code.
            if (unrecorded && rc != FLDR_ERROR) {
                fldr_inst_add_diag(inst, rc == kNoMemory ? FLDR_E_OUT_OF_MEMORY : rc, nullptr);
            }
            break;
        }
        // The next load uses the same statement handle, so the cursor and the parameter bindings
        // of this one must not carry over.
        if (inst->hstmt != nullptr) {
            vexa_close_cursor(inst->hstmt);
            vexa_unbind_params(inst->hstmt);
        }
        node = next;
    }
    if (rows != nullptr) {
        *rows = inst->load_rs.rows_loaded;
    }
    // The session is ended while the connection still exists; fldr_exec_ctl_complete then closes
    // it.
    fldr_end_session(inst);
    fldr_exec_ctl_complete(inst);
    if (kind == 5) {
        inst->completed = 1;
    }
    // The status is read after cleanup, which leaves the status fields as they are. A lost report
    // turns a success into 1 but never hides a failure.
    const int32_t rc = fldr_status_success(inst) == 1 ? 0 : FLDR_ERROR;
    // A load whose report is missing from the log succeeded with information.
    return fldr_reports_lost_record(inst) == 1 && rc == 0 ? 1 : rc;
}

// The function-level try keeps exceptions from crossing the C interface. handle may be used in the
// handler because parameters are still in scope there, unlike the locals of the body.
static int32_t
fldr_exec_ctl_guarded(fldr_handle handle, const char* path)
try {
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    xqenv* env = fldr_get_env();
    char* text = nullptr;
    int32_t rc = fldr_get_ctl_content(env, inst, path, &text, nullptr);
    if (!ok(rc)) {
        // The read printed its report text; the record names the failure.
        fldr_inst_add_diag(inst, rc, nullptr);
        return FLDR_ERROR;
    }
    rc = fldr_exec_ctl_low(inst, text, 8, nullptr);
    fldr_mem_free(env, nullptr, text);
    return rc;
} catch (...) {
    return fldr_api_caught(handle);
}

// The area is cleared before fldr_api_start takes its count, as a count taken earlier would no
// longer match and a failure without a record could go unnoticed.
int32_t
fldr_exec_ctl(fldr_handle handle, const char* path)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    auto* inst = static_cast<fldr_inst*>(handle);
    // The records describe this run only.
    fldr_clear_diag(&inst->diag);
    const uint32_t diags = fldr_api_start(inst);
    return fldr_api_finish(inst, diags, fldr_exec_ctl_guarded(handle, path));
}

// Builds one load from the argument records instead of a control text, then runs it through the
// same login, session and cleanup steps.
static int32_t
fldr_exec_without_ctl_guarded(fldr_handle handle)
try {
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    auto* run_args = static_cast<fldr_args*>(inst->ini_args);
    if (run_args == nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_NULL_POINTER, nullptr);
        return FLDR_ERROR;
    }
    const auto* gbl = static_cast<const fldr_args*>(inst->gbl_args);
    if (gbl != nullptr && gbl != run_args) {
        fldr_cover_args(gbl, run_args);
    }
    xqenv* env = fldr_get_env();
    inst->run_kind = 8;
    fldr_reports_lost_reset(inst);
    int32_t rc = fldr_inst_create_mem(inst);
    fldr_load* load = nullptr;
    if (rc == 0) {
        load = static_cast<fldr_load*>(
            mem_heap_alloc_low(env, inst->heap, sizeof(fldr_load), 0, __FILE__, __LINE__));
        rc = load == nullptr ? MEM_ERR_OUT_OF_MEMORY : fldr_init_ctl(env, inst->heap, load);
    }
    if (rc == 0) {
        inst->cur_load = load;
        // With creator_kind 2 the target table is already described in the instance, so
        // separators, files and arguments are not read from the record.
        if (inst->creator_kind == 2) {
            memcpy(load->sch_name, inst->table.schema, sizeof(load->sch_name));
            memcpy(load->tab_name, inst->table.name, sizeof(load->tab_name));
        } else {
            // An explicit wish for no separator wins over a separator that is also given. One that
            // is given must be preprocessed here, as fldr_load_lst_prepare is not part of this
            // path.
            if (run_args->no_field_sep == 1) {
                load->sep->fld_term_len = 0;
                load->sep->fld_term[0] = '\0';
                load->sep->fld_term_is_hex = 0;
            } else if (gives_field_sep(run_args)) {
                take_field_sep(load->sep, run_args);
                rc = fldr_preprocess_sep_info_single(load->sep);
                if (rc != 0) {
                    fldr_print_err(inst, rc, nullptr, 0);
                }
            }
            if (rc == 0 && run_args->data_files_first == nullptr) {
                inst->arg_type_err = 43;
                rc = FLDR_E_INVALID_PARAM;
            }
            if (rc == 0) {
                load->list_flag = run_args->data_file_kind == 1 ? 1 : 0;
                load->dir_flag = run_args->data_file_kind == 2 ? 1 : 0;
                // Files are added at the tail, so they stay in the order in which the arguments
                // name them. A shortage of memory sets rc and ends the building.
                for (const fldr_args_file* a = run_args->data_files_first; a != nullptr && rc == 0;
                     a = a->next) {
                    auto* f = static_cast<fldr_data_file*>(mem_heap_alloc_low(
                        env, inst->heap, sizeof(fldr_data_file), 0, __FILE__, __LINE__));
                    if (f == nullptr) {
                        rc = MEM_ERR_OUT_OF_MEMORY;
                        break;
                    }
                    fldr_init_data_file(f, a->name);
                    if (gives_row_sep(run_args)) {
                        take_row_term(f, run_args);
                    }
                    f->prev = load->last_file;
                    if (load->last_file != nullptr) {
                        load->last_file->next = f;
                    } else {
                        load->first_file = f;
                    }
                    load->last_file = f;
                    load->n_files++;
                }
            }
            if (rc == 0 && run_args->schema[0] != '\0') {
                memcpy(load->sch_name, run_args->schema, sizeof(load->sch_name));
            }
            if (rc == 0) {
                // A target is required: a table name, a statement or a statement file. If there is
                // none, arg_type_err is set next to the error result.
                if (run_args->table[0] == '\0' && run_args->sql == nullptr &&
                    run_args->sqlfile[0] == '\0') {
                    inst->arg_type_err = 5;
                    rc = FLDR_ERROR;
                } else {
                    memcpy(load->tab_name, run_args->table, sizeof(load->tab_name));
                    rc = fldr_set_args_info(run_args, inst);
                }
            }
        }
    }
    if (ok(rc)) {
        fldr_deal_badfile_path(inst);
        rc = lob_char_buffer(inst);
    }
    char why[OS_SAFE_WHY_SIZE] = "";
    int err = 0;
    if (ok(rc) && init_log(inst, 8, why, sizeof(why), &err) != 0) {
        fldr_report_file_failure(inst, FLDR_E_CREATE_FILE, inst->opts.log.path, why, err);
        rc = FLDR_ERROR;
    }
    // Every failure up to this point happens before the login, so it returns without the cleanup
    // that later failures need.
    if (!ok(rc)) {
        return rc;
    }
    if (inst->opts.mode != 3) {
        int32_t refused = connect_with_retries(inst);
        if (refused != 0) {
            fldr_exec_ctl_complete(inst);
            return refused;
        }
    }
    int32_t run = fldr_start_session(inst);
    // A session is ended only if it started, whereas the cleanup after this block runs either way.
    if (run >= 0) {
        inst->cur_load = load;
        run = fldr_process_single_load(inst, load);
        if (run < 0) {
            inst->status = FLDR_ERROR;
        }
        fldr_end_session(inst);
    }
    fldr_exec_ctl_complete(inst);
    // Asked before the failure return, so that lost reports are recorded for a failed load as
    // well.
    const int32_t lost = fldr_reports_lost_record(inst);
    if (run < 0) {
        return run;
    }
    return fldr_status_success(inst) == 1 ? lost : FLDR_ERROR;
} catch (...) {
    return fldr_api_caught(handle);
}

// Unlike fldr_exec_ctl this does not clear the area: earlier records stay, and the count taken
// here separates them from those of this call.
int32_t
fldr_exec_without_ctl(fldr_handle handle)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    auto* inst = static_cast<fldr_inst*>(handle);
    const uint32_t diags = fldr_api_start(inst);
    return fldr_api_finish(inst, diags, fldr_exec_without_ctl_guarded(handle));
}

// Gives three figures of the last run, chosen by mode. A mode other than 1, 2 and 3 yields -1 in
// all three, and modes 2 and 3 report 0 as the third. An output the caller does not want may be
// null.
int32_t
fldr_get_statistic(fldr_handle handle, int64_t* out1, int64_t* out2, int64_t* out3)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    const fldr_inst* inst = static_cast<const fldr_inst*>(handle);
    const fldr_load_rs* rs = &inst->load_rs;
    int64_t v[3] = {-1, -1, -1};
    if (inst->opts.mode == 1) {
        v[0] = rs->rows_loaded;
        v[1] = rs->stat12;
        v[2] = rs->rows_error;
    } else if (inst->opts.mode == 2 || inst->opts.mode == 3) {
        v[0] = rs->counters[5];
        v[1] = rs->counters[6];
        v[2] = 0;
    }
    int64_t* outs[3] = {out1, out2, out3};
    for (int i = 0; i < 3; i++) {
        if (outs[i] != nullptr) {
            *outs[i] = v[i];
        }
    }
    return 0;
}

}  // extern "C"
