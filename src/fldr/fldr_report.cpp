// The three reports of a load: the options in force before it, the files, table
// and column layout while it runs, and the outcome, counts and time after it.
// Each is one text, printed to standard output and written to the log.
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

#include "fldr_int.h"

namespace {

constexpr size_t kBeforeMax = 2048;
constexpr size_t kAfterMax = 4096;
constexpr int64_t kAllRows = INT64_MAX;
constexpr int32_t kBadDataFail = -10039;
constexpr int32_t kWriteFailed = -65025;

// Appends the report text of id formatted with its arguments.
template <typename... Args>
void
add(std::string& out, int32_t id, Args... args)
{
    char line[1024] = {};
    fldr_mout_lookup(line, sizeof(line), id, static_cast<int32_t>(sizeof...(args)), args...);
    out += line;
}

// A loss of the bad file or the log: recorded and printed (its own line in the
// log counts for no loss), and a load that succeeded does so with a warning.
void
note_loss(fldr_inst* inst, const char* text)
{
    fldr_inst_add_diag(inst, kWriteFailed, text);
    fldr_print_err_what(inst, kWriteFailed, text, FLDR_REC_QUIET);
    fldr_inst_enter(inst);
    if (inst->status == 0) {
        inst->status = 1;
    }
    fldr_inst_exit(inst);
}

// A name as the reports show it (control characters escaped).
std::string
shown(const char* name)
{
    char out[FLDR_SHOWN_SIZE];
    return fldr_show_text(name, out, sizeof(out));
}

// The write failure behind records a file lacks, with the system's reason, noted
// as a loss of the load.
std::string
lacks_text(fldr_inst* inst, const char* path, long long lost, const char* records, int err)
{
    char reason[128] = "?";
    const char* why = err != 0 ? strerror_r(err, reason, sizeof(reason)) : reason;
    char what[FLDR_MSG_MAX + 1];
    const int32_t lang = inst->lang_id == 0 || inst->lang_id == 2 ? inst->lang_id : 1;
    fldr_emsg_text(what, kWriteFailed, lang, inst->opts.local_code);
    char detail[FLDR_MSG_MAX + FLDR_SHOWN_SIZE + 256];
    snprintf(detail, sizeof(detail), "%s: %s lacks %lld %s (%s)", what, shown(path).c_str(), lost,
             records, why);
    note_loss(inst, detail);
    return detail;
}

// Rejected rows that the bad file lacks: a diagnostic and a line of the report,
// and a load that succeeded does so with a warning. Empty when none is lacking.
std::string
bad_file_incomplete(fldr_inst* inst)
{
    fldr_load_rs* rs = &inst->load_rs;
    os_mutex2_enter(&rs->mutex);
    const long long lost = rs->bad_lost;
    const int err = rs->bad_errno;
    const std::string path = rs->bad_path;
    os_mutex2_exit(&rs->mutex);
    if (lost <= 0) {
        return std::string();
    }
    const std::string text = lacks_text(inst, path.c_str(), lost, "rejected rows", err);
    std::string line;
    add(line, kBadDataFail);
    return line + text + "\n";
}

// Message lines the log lacks, as bad_file_incomplete. Empty when none is lacking.
std::string
log_incomplete(fldr_inst* inst)
{
    fldr_load_rs* rs = &inst->load_rs;
    os_mutex2_enter(&rs->mutex);
    const long long lost = rs->log_lost;
    const int err = rs->log_errno;
    os_mutex2_exit(&rs->mutex);
    if (lost <= 0) {
        return std::string();
    }
    return lacks_text(inst, inst->opts.log.path, lost, "lines", err) + "\n";
}

// Rejected rows that the server refused: they are in no bad file, and the line
// says so with the server's reason. Empty when the server refused none.
std::string
server_refused(fldr_inst* inst)
{
    fldr_load_rs* rs = &inst->load_rs;
    os_mutex2_enter(&rs->mutex);
    const long long refused = rs->srv_refused;
    const int32_t code = rs->srv_code;
    const std::string text = rs->srv_text;
    os_mutex2_exit(&rs->mutex);
    if (refused <= 0) {
        return std::string();
    }
    char line[512];
    snprintf(line, sizeof(line), "%lld rows refused by the server, not in the bad file: [%d] %s\n",
             refused, static_cast<int>(code), shown(text.c_str()).c_str());
    return line;
}

std::string
text_of(int32_t id)
{
    std::string s;
    add(s, id);
    return s;
}

const char*
code_name(int32_t code)
{
    switch (code) {
    case 1:
        return "UTF-8";
    case 2:
    case 10:
        return "GBK";
    case 6:
        return "EUC-KR";
    case 9:
        return "SINGLE_BYTE";
    default:
        return "unknown";
    }
}

const char*
yes_no(int32_t v)
{
    return v == 1 ? "Yes" : "No";
}

// How a field terminator shows in the End column.
std::string
term_display(const fldr_sep_info* sep)
{
    if (sep == nullptr || (sep->fld_term_len == 0 && sep->fld_term_hex[0] == '\0')) {
        return "END";
    }
    if (sep->fld_term_len == 1 && sep->fld_term[0] == ' ') {
        return "WHT";
    }
    if (sep->fld_term_is_hex == 1) {
        return std::string("X ") + sep->fld_term_hex;
    }
    return shown(std::string(sep->fld_term, sep->fld_term_len).c_str());
}

std::string
cut(const std::string& s, size_t max)
{
    return s.size() < max ? s : s.substr(0, max - 1);
}

constexpr int32_t kNoMemory = FLDR_E_OUT_OF_MEMORY;

fldr_inst*
main_of(fldr_inst* inst)
{
    return inst->owner != nullptr ? inst->owner : inst;
}

// The names of the reports marked in lost, for the note and the record.
void
lost_names(uint32_t lost, char* out, size_t cap)
{
    static const struct {
        uint32_t bit;
        const char* name;
    } kNames[] = {{FLDR_REPORT_BEFORE, "the before-load report"},
                  {FLDR_REPORT_DURING, "the during-load report"},
                  {FLDR_REPORT_AFTER, "the end-of-load report"}};
    size_t used = 0;
    out[0] = '\0';
    for (const auto& n : kNames) {
        if ((lost & n.bit) != 0 && used < cap) {
            const int w = snprintf(out + used, cap - used, "%s%s", used == 0 ? "" : ", ", n.name);
            used += w > 0 ? static_cast<size_t>(w) : 0;
        }
    }
}

// The text of the note and of the record: "<code's text>: the log lacks <reports>".
void
lost_text(fldr_inst* inst, int32_t code, uint32_t lost, char* out, size_t cap)
{
    char what[FLDR_MSG_MAX + 1];
    const int32_t lang = inst->lang_id == 0 || inst->lang_id == 2 ? inst->lang_id : 1;
    fldr_emsg_text(what, code, lang, inst->opts.local_code);
    char names[128];
    lost_names(lost, names, sizeof(names));
    snprintf(out, cap, "%s: the log lacks %s", what, names);
}

// Marks the report on the load's main instance and notes its absence where the
// user looks: it allocates nothing, as it runs when memory was refused.
void
report_lost(fldr_inst* inst, uint32_t which, int32_t code) noexcept
{
    fldr_inst* m = main_of(inst);
    if (m->reports_lost == 0) {
        m->reports_lost_code = code;
    }
    m->reports_lost |= which;
    try {
        char text[FLDR_MSG_MAX + 256];
        lost_text(inst, code, which, text, sizeof(text));
        fldr_print_err_what(inst, code, text, FLDR_REC_QUIET);
    } catch (...) {
        // The mark stands: the run's record still says what is missing.
    }
}

// fldr_print_inst with its outcome: 0, or the code of what kept the text from
// the log (-65001 for memory, else the log's write code).
int32_t
print_report(fldr_inst* inst, int32_t quiet, const char* text, int32_t len, uint32_t what)
{
    if (quiet == 0) {
        fprintf(stdout, "%s\n", text);
        fflush(stdout);
    }
    const int32_t rc = fldr_fill_log_record(inst, text, len, what);
    return rc == MEM_ERR_OUT_OF_MEMORY ? kNoMemory : rc;
}

}  // namespace

extern "C" {

void
fldr_print_inst(fldr_inst* inst, int32_t quiet, const char* text, int32_t len)
try {
    print_report(inst, quiet, text, len, FLDR_REC_ITEM);
} catch (const std::bad_alloc&) {
    // The callers that must know use print_report; the load goes on.
}

int32_t
fldr_reports_lost_record(fldr_inst* inst)
{
    uint32_t lost = inst->reports_lost;
    int32_t code = inst->reports_lost_code;
    const fldr_multi_load_set* set = inst->multi_set;
    for (uint32_t i = 1; set != nullptr && i < set->capacity; i++) {
        const fldr_inst* x = set->insts[i];
        if (x != nullptr && x->reports_lost != 0) {
            code = lost == 0 ? x->reports_lost_code : code;
            lost |= x->reports_lost;
        }
    }
    if (lost == 0) {
        return 0;
    }
    char text[FLDR_MSG_MAX + 256];
    lost_text(inst, code, lost, text, sizeof(text));
    fldr_inst_add_diag(inst, code, text);
    return 1;
}

void
fldr_reports_lost_mark(fldr_inst* inst, uint32_t which, int32_t code)
{
    report_lost(inst, which, code);
}

void
fldr_reports_lost_reset(fldr_inst* inst)
{
    inst->reports_lost = 0;
    inst->reports_lost_code = 0;
    const fldr_multi_load_set* set = inst->multi_set;
    for (uint32_t i = 1; set != nullptr && i < set->capacity; i++) {
        if (set->insts[i] != nullptr) {
            set->insts[i]->reports_lost = 0;
            set->insts[i]->reports_lost_code = 0;
        }
    }
}

void
fldr_print_before_load(fldr_inst* inst)
try {
    const fldr_opts* o = &inst->opts;
    if (o->silent == 1) {
        return;
    }
    std::string out;
    const std::string rows =
        o->load == kAllRows ? text_of(-10041) : std::to_string(static_cast<long long>(o->load));
    add(out, -10042, shown(o->control).c_str(), rows.c_str());
    add(out, -10002, static_cast<int32_t>(o->rows));
    add(out, -10003, static_cast<long long>(o->skip));
    add(out, -10004, static_cast<uint32_t>(o->errors));
    add(out, -10005, yes_no(o->direct));
    add(out, -10006, yes_no(o->set_identity));
    add(out, -10007, yes_no(o->sorted));
    add(out, -10008);
    out += code_name(o->character_code);
    out += "\n\n";
    out = cut(out, kBeforeMax);
    const int32_t rc = print_report(inst, 0, out.c_str(), static_cast<int32_t>(out.size()),
                                    FLDR_REC_REPORT(FLDR_REPORT_BEFORE));
    if (rc != 0) {
        report_lost(inst, FLDR_REPORT_BEFORE, rc);
    }
} catch (const std::bad_alloc&) {
    report_lost(inst, FLDR_REPORT_BEFORE, kNoMemory);
}

void
fldr_print_during_load(fldr_load* load, fldr_table* table, fldr_inst* inst)
try {
    const fldr_opts* o = &inst->opts;
    const std::string load_term = term_display(load->sep);
    std::string out;
    if (inst->creator_kind != 2) {
        add(out, -10009, static_cast<int32_t>(load->n_files));
        for (const fldr_data_file* f = load->first_file; f != nullptr; f = f->next) {
            out += shown(std::string(f->file.path).substr(0, 258).c_str()) + "\n";
        }
    }
    out += "\n";
    add(out, -10010,
        shown(load->bad_file.path[0] != '\0' ? load->bad_file.path : o->badfile.path).c_str());
    if (load->sch_name[0] != '\0') {
        add(out, -10012, shown(load->sch_name).c_str(), shown(load->tab_name).c_str());
    } else {
        add(out, -10011, shown(load->tab_name).c_str());
    }
    char line[512];
    snprintf(line, sizeof(line), "\n%-128s", text_of(-10013).c_str());
    out += line;
    snprintf(line, sizeof(line), " %-20s", text_of(-10015).c_str());
    out += line;
    snprintf(line, sizeof(line), " %s\n", text_of(-10014).c_str());
    out += line;
    if (load->first_col != nullptr) {
        for (const fldr_col* col = load->first_col; col != nullptr; col = col->next) {
            snprintf(line, sizeof(line), "%-128s %-20s", shown(col->name).c_str(),
                     col->date_fmt[0] != '\0' ? shown(col->date_fmt).c_str() : "CHARACTER");
            out += line;
            const fldr_sep_info* s = col->sep;
            if (s == nullptr || (s->fld_term_len == 0 && s->fld_term_is_hex != 1)) {
                out += " " + load_term + "\n";
            } else if (s->fld_term[0] == ' ') {
                out += " WHT\n";
            } else if (s->fld_term_is_hex == 1) {
                out += std::string(" X ") + s->fld_term_hex + "\n";
            } else {
                out += " " + shown(std::string(s->fld_term, s->fld_term_len).c_str()) + "\n";
            }
        }
    } else if (table != nullptr && table->cols != nullptr && table->n_cols != 0xFFFF) {
        for (uint16_t i = 0; i < table->n_cols; i++) {
            snprintf(line, sizeof(line), "%-128s %-20s", shown(table->cols[i].name).c_str(),
                     "CHARACTER");
            out += line;
            out += " " + load_term + "\n";
        }
    }
    out += "\n";
    if (o->direct == 1 && o->silent == 0) {
        add(out, -10046, static_cast<int32_t>(inst->row_buffer_count));
        add(out, -10047, static_cast<int32_t>(o->task_thread_number));
    }
    const int32_t rc = print_report(inst, o->silent, out.c_str(), static_cast<int32_t>(out.size()),
                                    FLDR_REC_REPORT(FLDR_REPORT_DURING));
    if (rc != 0) {
        report_lost(inst, FLDR_REPORT_DURING, rc);
    }
} catch (const std::bad_alloc&) {
    report_lost(inst, FLDR_REPORT_DURING, kNoMemory);
}

void
fldr_print_end(fldr_inst* inst, const char* table, const char* schema, int64_t rejected,
               int64_t loaded, int64_t format_errors, int64_t skip, int64_t sent, int64_t read,
               int64_t sends, int64_t start_us, int64_t end_us)
try {
    __atomic_store_n(&inst->report_printed, 1u, __ATOMIC_RELEASE);
    std::string out;
    if (schema != nullptr && schema[0] != '\0') {
        add(out, -10012, shown(schema).c_str(), shown(table).c_str());
    } else {
        add(out, -10011, shown(table).c_str());
    }
    const std::string incomplete = bad_file_incomplete(inst);
    const std::string log_lacks = log_incomplete(inst);
    const std::string refused = server_refused(inst);
    if (!refused.empty()) {
        // Rows neither loaded nor in the bad file: a load that succeeded does so
        // with a warning, as one whose bad file lacks rows.
        fldr_inst_enter(inst);
        if (inst->status == 0) {
            inst->status = 1;
        }
        fldr_inst_exit(inst);
    }
    os_mutex2_enter(&inst->msg_mutex);
    const std::string last = inst->last_msg;
    os_mutex2_exit(&inst->msg_mutex);
    if (inst->status == 0) {
        out += "load success.\n";
        if (!last.empty() && rejected > 0) {
            add(out, -10053, last.c_str());
        }
    } else if (inst->status == 1) {
        out += "load success with warning.\n";
        if (!last.empty()) {
            add(out, -10053, last.c_str());
        }
    } else {
        out += "load failed.\n";
        if (rejected > static_cast<int64_t>(inst->opts.errors)) {
            add(out, -10054, last.c_str());
        } else {
            add(out, -10053, last.c_str());
        }
    }
    add(out, -10018, static_cast<long long>(loaded));
    add(out, -10022, static_cast<long long>(rejected));
    out += refused;
    out += incomplete;
    out += log_lacks;
    if (inst->opts.log_level != 4) {
        add(out, -10020, static_cast<long long>(format_errors));
        add(out, -10024, static_cast<long long>(skip));
        add(out, -10026, static_cast<long long>(read));
        add(out, -10028, static_cast<long long>(rejected));
        if (sends != 0) {
            add(out, -10029, static_cast<int32_t>(sent / sends));
        }
        const int64_t us = end_us > start_us ? end_us - start_us : 0;
        add(out, -10032, static_cast<long>(us / 1000), static_cast<long>(us % 1000));
    }
    out = cut(out, kAfterMax);
    const int32_t rc = print_report(inst, 0, out.c_str(), static_cast<int32_t>(out.size()),
                                    FLDR_REC_REPORT(FLDR_REPORT_AFTER));
    if (rc != 0) {
        report_lost(inst, FLDR_REPORT_AFTER, rc);
    }
} catch (const std::bad_alloc&) {
    report_lost(inst, FLDR_REPORT_AFTER, kNoMemory);
}

void
fldr_print_after_load(fldr_inst* inst, fldr_load_rs* rs, fldr_load* load)
try {
    const char* table = load != nullptr ? load->tab_name : inst->table.name;
    const char* schema = load != nullptr ? load->sch_name : inst->table.schema;
    fldr_print_end(inst, table, schema, rs->rows_error, rs->rows_loaded, rs->counters[0],
                   inst->opts.skip, rs->counters[1], rs->rows_read, rs->counters[2],
                   rs->counters[3], rs->counters[4]);
} catch (const std::bad_alloc&) {
    report_lost(inst, FLDR_REPORT_AFTER, kNoMemory);
}

void
fldr_print_after_load_for_special(fldr_inst* inst, fldr_load_rs* rs, fldr_load* load)
try {
    fldr_print_after_load(inst, rs, load);
} catch (const std::bad_alloc&) {
    report_lost(inst, FLDR_REPORT_AFTER, kNoMemory);
}

void
fldr_print_after_load_for_multi(fldr_inst* inst)
try {
    const fldr_multi_load_set* set = inst->multi_set;
    for (uint32_t i = 0; set != nullptr && i < set->count; i++) {
        fldr_inst* each = set->insts[i];
        if (each == nullptr) {
            continue;
        }
        each->load_rs.counters[3] = inst->load_rs.counters[3];
        each->load_rs.counters[4] = inst->load_rs.counters[4];
        each->load_rs.rows_read = inst->load_rs.rows_read;
        fldr_print_after_load(each, &each->load_rs, set->loads[i]);
    }
} catch (const std::bad_alloc&) {
    report_lost(inst, FLDR_REPORT_AFTER, kNoMemory);
}

}  // extern "C"
