// A stand-in of the Oracle client library for the export tests, built as
// libclntsh.so in a directory of its own: the twenty calls the export makes,
// over one canned table (and a view of it), with every call recorded in the file
// FAKE_OCI_LOG names and calls out of order refused (-1, recorded as REFUSED).
// Built with FAKE_OCI_LACKS_LOB_READ it lacks OCILobRead.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// A small state machine over global variables imitates the client library: g_stage records how far
// the caller has come, and most calls check it before they answer. Column data flows from kCols
// through the describe calls to the caller, comes back as quoted names in the SELECT text, and
// becomes g_select and then g_defines. The fetch writes text cells straight into the caller's
// buffers, but for LOB columns it only notes row and column in a locator, from which the LOB calls
// look up the content. The state allows one session at a time, and OCIInitialize starts it over.
struct Col {
    const char* name;
    uint16_t type;
    uint16_t size;
    uint8_t prec;
};

// The order matters: an index into this table is the column number that text_value, lob_value,
// g_select and Locator use. Types 112 and 113 are the ones fetched through locators.
const Col kCols[] = {
    {"C1", 1, 10, 0},     {"C2", 2, 22, 5},     {"C3", 12, 7, 0},
    {"C4", 112, 4000, 0}, {"C5", 113, 4000, 0},
};
constexpr int kNCols = 5;
constexpr int kNRows = 3;

// Row values; null for NULL.
const char*
text_value(int row, int col)
{
    // Holds columns 0 to 2 only; columns 3 and 4 must go to lob_value.
    static const char* kText[kNRows][3] = {
        {"a", "1", "2024-01-02 03:04:05.00000"},
        {nullptr, "2", nullptr},
        {"c", "3", "2024-12-31 23:59:59.00000"},
    };
    return kText[row][col];
}

// Returns false for NULL and leaves out unchanged. A col other than 3 is answered as C5.
bool
lob_value(int row, int col, std::string* out)
{
    if (col == 3) {
        static const char* kClob[kNRows] = {"hello", nullptr, "x"};
        if (kClob[row] == nullptr) {
            return false;
        }
        *out = kClob[row];
        return true;
    }
    // 40000 bytes, so a caller with a smaller buffer has to read the value in several pieces.
    if (row == 0) {
        *out = std::string(40000, 'b');
        return true;
    }
    // An empty value, not NULL: the result is true with zero bytes, so the fetch sets indicator 0
    // and the length is 0.
    if (row == 1) {
        out->clear();
        return true;
    }
    return false;
}

// The -1 values mark a locator that no fetch has filled yet; the LOB calls refuse it.
struct Locator {
    int row = -1;
    int col = -1;
};

// One output column of the caller. col is the index in kCols, not the select position; value, ind
// and len are the caller's arrays with one element per row of a batch.
struct Define {
    int col;
    void* value;
    int32_t size;
    uint16_t type;
    int16_t* ind;
    uint16_t* len;
};

int g_stage = 0;  // 1 init, 2 env, 3 handles, 4 session, 5 described, 6 executed, 7 defined
int g_handles = 0;
int g_attrs = 0;
int g_param_col = 0;
// Next table row to deliver. It runs on across fetch calls, so each batch continues where the last
// one ended.
int g_fetched = 0;
// Rows of the latest fetch alone, not a running total; OCIAttrGet hands it out as attribute 197.
uint32_t g_last_rows = 0;
std::vector<int> g_select;  // table column of each select position
std::vector<Define> g_defines;
// Only the addresses of g_param and g_list are used, as opaque pointers for the caller to pass
// back.
char g_param;
char g_list;
// Owns the locators given out by OCIDescriptorAlloc until a handle of kind 1 is freed.
std::vector<Locator*> g_locators;

// Opens and closes the file for every line, so what was logged is there even if the process ends
// abruptly. Without the variable nothing is logged.
void
record(const std::string& line)
{
    const char* path = getenv("FAKE_OCI_LOG");
    if (path == nullptr) {
        return;
    }
    FILE* f = fopen(path, "a");
    if (f != nullptr) {
        fprintf(f, "%s\n", line.c_str());
        fclose(f);
    }
}

// Callers have usually logged their own name already, so a refused call leaves two lines, the
// second beginning with REFUSED.
int32_t
refuse(const char* name)
{
    record(std::string("REFUSED ") + name);
    return -1;
}

}  // namespace

extern "C" {

// Default visibility exports the function even in a build that hides symbols. This call is
// accepted at any stage and resets the counters and lists, but leaves the locators to
// OCIHandleFree.
__attribute__((visibility("default"))) int32_t
OCIInitialize(uint32_t, void*, void*, void*, void*)
{
    record("OCIInitialize");
    g_stage = 1;
    g_handles = 0;
    g_attrs = 0;
    g_fetched = 0;
    g_defines.clear();
    g_select.clear();
    return 0;
}

__attribute__((visibility("default"))) int32_t
OCIEnvInit(void** envh, uint32_t, size_t, void**)
{
    record("OCIEnvInit");
    if (g_stage != 1) {
        return refuse("OCIEnvInit");
    }
    static char env;
    *envh = &env;
    g_stage = 2;
    return 0;
}

__attribute__((visibility("default"))) int32_t
OCIHandleAlloc(void*, void** h, uint32_t kind, size_t, void**)
{
    record("OCIHandleAlloc " + std::to_string(kind));
    if (g_stage != 2) {
        return refuse("OCIHandleAlloc");
    }
    // Handles are mere addresses: kind 3 gets &handles[3], and two handles of one kind share an
    // address.
    static char handles[16];
    *h = &handles[kind % 16];
    // The sixth handle opens stage 3, after which a seventh is refused.
    if (++g_handles == 6) {
        g_stage = 3;
    }
    return 0;
}

__attribute__((visibility("default"))) int32_t
OCIServerAttach(void*, void*, const char* name, int32_t len, uint32_t)
{
    record("OCIServerAttach " + std::string(name, static_cast<size_t>(len)));
    return g_stage == 3 ? 0 : refuse("OCIServerAttach");
}

__attribute__((visibility("default"))) int32_t
OCIAttrSet(void*, uint32_t kind, void* value, uint32_t len, uint32_t attr, void*)
{
    std::string line = "OCIAttrSet " + std::to_string(kind) + " " + std::to_string(attr);
    // Only attribute 22 has its value logged, cut by len because the text need not end in a zero;
    // for others the log shows just the numbers.
    if (attr == 22) {
        line += " " + std::string(static_cast<const char*>(value), len);
    }
    record(line);
    if (g_stage != 3) {
        return refuse("OCIAttrSet");
    }
    g_attrs++;
    return 0;
}

__attribute__((visibility("default"))) int32_t
OCISessionBegin(void*, void*, void*, uint32_t cred, uint32_t)
{
    record("OCISessionBegin " + std::to_string(cred));
    // Exactly four attributes must have been set; a fifth is refused as much as a missing one.
    if (g_stage != 3 || g_attrs != 4) {
        return refuse("OCISessionBegin");
    }
    g_stage = 4;
    return 0;
}

// Gives the same error whatever failed, since no call stores one, and cuts the text to the
// caller's buffer.
__attribute__((visibility("default"))) int32_t
OCIErrorGet(void*, uint32_t, char*, int32_t* code, char* buf, uint32_t size, uint32_t)
{
    record("OCIErrorGet");
    *code = 942;
    snprintf(buf, size, "%s", "ORA-00942: table or view does not exist");
    return 0;
}

__attribute__((visibility("default"))) int32_t
OCIDescribeAny(void*, void*, void* name, uint32_t len, uint8_t, uint8_t, uint8_t kind, void*)
{
    const std::string n(static_cast<const char*>(name), len);
    record("OCIDescribeAny " + n + " " + std::to_string(kind));
    if (g_stage != 4) {
        return refuse("OCIDescribeAny");
    }
    // The quotes are part of the match, so a name such as "TT" is not taken for "T".
    const bool table = n.find("\"T\"") != std::string::npos;
    const bool view = n.find("\"V\"") != std::string::npos;
    if ((kind == 1 && table) || (kind == 2 && view)) {
        g_stage = 5;
        return 0;
    }
    // An object not found is an ordinary answer, so it is not logged as REFUSED, and the stage
    // stays 4 for another try: "V" fails with kind 1 and then succeeds with kind 2.
    return -1;
}

__attribute__((visibility("default"))) int32_t
OCIParamGet(void*, uint32_t, void*, void** out, uint32_t pos)
{
    record("OCIParamGet " + std::to_string(pos));
    if (g_stage != 5 || pos < 1 || pos > kNCols) {
        return refuse("OCIParamGet");
    }
    // Positions count from 1: pos 2 yields kCols[1], which is C2. OCIAttrGet casts the pointer
    // handed out here back to Col.
    g_param_col = static_cast<int>(pos) - 1;
    *out = const_cast<Col*>(&kCols[pos - 1]);
    return 0;
}

__attribute__((visibility("default"))) int32_t
OCIAttrGet(void* target, uint32_t kind, void* out, uint32_t* size, uint32_t attr, void*)
{
    record("OCIAttrGet " + std::to_string(kind) + " " + std::to_string(attr));
    // Comes before the stage 5 check because it is asked after a fetch, at stage 7.
    if (attr == 197) {
        if (g_stage < 7) {
            return refuse("OCIAttrGet");
        }
        *static_cast<uint32_t*>(out) = g_last_rows;
        return 0;
    }
    if (g_stage != 5) {
        return refuse("OCIAttrGet");
    }
    // These three attributes must be answered before target is cast, since target is not a column
    // here.
    switch (attr) {
    case 124:
        *static_cast<void**>(out) = &g_param;
        return 0;
    case 102:
        *static_cast<uint16_t*>(out) = kNCols;
        return 0;
    case 103:
        *static_cast<void**>(out) = &g_list;
        return 0;
    default:
        break;
    }
    const Col* c = static_cast<const Col*>(target);
    switch (attr) {
    case 4:
        *static_cast<const char**>(out) = c->name;
        *size = static_cast<uint32_t>(strlen(c->name));
        return 0;
    case 32:
        *static_cast<uint8_t*>(out) = c->type == 112 ? 1 : 0;
        return 0;
    case 2:
        *static_cast<uint16_t*>(out) = c->type;
        return 0;
    case 1:
        *static_cast<uint16_t*>(out) = c->size;
        return 0;
    case 5:
        // Precision exists for type 2 only; asking it of another column shows up in the log as a
        // refusal.
        if (c->type != 2) {
            return refuse("OCIAttrGet");
        }
        *static_cast<uint8_t*>(out) = c->prec;
        return 0;
    default:
        return refuse("OCIAttrGet");
    }
}

__attribute__((visibility("default"))) int32_t
OCIStmtPrepare(void*, void*, const char* text, uint32_t len, uint32_t, uint32_t)
{
    const std::string sql(text, len);
    record("OCIStmtPrepare");
    record("SQL " + sql);
    if (g_stage != 5) {
        return refuse("OCIStmtPrepare");
    }
    // The table column of each select position, from the quoted names before FROM.
    g_select.clear();
    // Cut before FROM, or the quoted table name would be read as a column.
    const std::string list = sql.substr(0, sql.find(" FROM "));
    // A list of "C1", "C3" gives g_select {0, 2}. Setting at to the closing quote makes the next
    // search start behind it.
    for (size_t at = list.find('"'); at != std::string::npos; at = list.find('"', at + 1)) {
        const size_t end = list.find('"', at + 1);
        const std::string name = list.substr(at + 1, end - at - 1);
        for (int c = 0; c < kNCols; c++) {
            if (name == kCols[c].name) {
                g_select.push_back(c);
            }
        }
        at = end;
    }
    g_stage = 6;
    return 0;
}

__attribute__((visibility("default"))) int32_t
OCIStmtExecute(void*, void*, void*, uint32_t, uint32_t, void*, void*, uint32_t)
{
    record("OCIStmtExecute");
    // The stage stays 6, because descriptors are accepted only there and the defines come next.
    return g_stage == 6 ? 0 : refuse("OCIStmtExecute");
}

__attribute__((visibility("default"))) int32_t
OCIDescriptorAlloc(void*, void** out, uint32_t kind, size_t, void**)
{
    // Refused once the first define has moved the stage to 7, so all locators have to be allocated
    // before that.
    if (g_stage != 6 || kind != 50) {
        return refuse("OCIDescriptorAlloc");
    }
    g_locators.push_back(new Locator);
    *out = g_locators.back();
    return 0;
}

__attribute__((visibility("default"))) int32_t
OCIDefineByPos(void*, void** def, void*, uint32_t pos, void* value, int32_t size, uint16_t type,
               void* ind, uint16_t* len, uint16_t*, uint32_t)
{
    record("OCIDefineByPos " + std::to_string(pos) + " " + std::to_string(type));
    if (g_stage < 6 || pos < 1 || pos > g_select.size()) {
        return refuse("OCIDefineByPos");
    }
    static char defines[8];
    *def = &defines[0];
    // Translates the position into a table column: with "C3", "C1" selected, position 1 stores col
    // 2.
    Define d{g_select[pos - 1], value, size, type, static_cast<int16_t*>(ind), len};
    // A second define of the same column replaces the buffers, so the number of entries still
    // matches g_select in OCIStmtFetch.
    for (Define& old : g_defines) {
        if (old.col == d.col) {
            old = d;
            g_stage = 7;
            return 0;
        }
    }
    g_defines.push_back(d);
    g_stage = 7;
    return 0;
}

__attribute__((visibility("default"))) int32_t
OCIStmtFetch(void*, void*, uint32_t n, uint16_t orientation, uint32_t)
{
    record("OCIStmtFetch " + std::to_string(n) + " " + std::to_string(orientation));
    if (g_stage != 7 || g_defines.size() != g_select.size()) {
        return refuse("OCIStmtFetch");
    }
    uint32_t rows = 0;
    // rows restarts at 0 in each batch while g_fetched goes on: with n = 2 the first call delivers
    // table rows 0 and 1, the second only row 2.
    for (; g_fetched < kNRows && rows < n; g_fetched++, rows++) {
        for (const Define& d : g_defines) {
            if (d.type == 112 || d.type == 113) {
                // Here value is an array of locator pointers, one per row, and only the position
                // is noted.
                auto* loc = static_cast<Locator**>(d.value)[rows];
                loc->row = g_fetched;
                loc->col = d.col;
                std::string v;
                d.ind[rows] = lob_value(g_fetched, d.col, &v) ? 0 : -1;
                continue;
            }
            const char* v = text_value(g_fetched, d.col);
            // Cells lie size bytes apart, so with size 20 batch row 2 starts at byte 40.
            char* cell = static_cast<char*>(d.value) + static_cast<size_t>(rows) * d.size;
            d.ind[rows] = v == nullptr ? -1 : 0;
            d.len[rows] = static_cast<uint16_t>(v == nullptr ? 0 : strlen(v));
            snprintf(cell, static_cast<size_t>(d.size), "%s", v == nullptr ? "" : v);
        }
    }
    g_last_rows = rows;
    // 100 means no more data, yet such a batch can still hold rows, so the caller has to ask for
    // the row count.
    return rows < n ? 100 : 0;
}

__attribute__((visibility("default"))) int32_t
OCILobGetLength(void*, void*, void* loc, uint32_t* len)
{
    const auto* l = static_cast<const Locator*>(loc);
    record("OCILobGetLength " + std::to_string(l->row) + " " + std::to_string(l->col));
    std::string v;
    // A NULL LOB is refused, so the caller must look at the indicator first.
    if (g_stage != 7 || l->row < 0 || !lob_value(l->row, l->col, &v)) {
        return refuse("OCILobGetLength");
    }
    *len = static_cast<uint32_t>(v.size());
    return 0;
}

#ifndef FAKE_OCI_LACKS_LOB_READ
__attribute__((visibility("default"))) int32_t
OCILobRead(void*, void*, void* loc, uint32_t* amount, uint32_t offset, void* buf, uint32_t size,
           void*, void*, uint16_t, uint8_t form)
{
    const auto* l = static_cast<const Locator*>(loc);
    record("OCILobRead " + std::to_string(offset) + " " + std::to_string(form));
    std::string v;
    if (g_stage != 7 || l->row < 0 || !lob_value(l->row, l->col, &v) || offset < 1 ||
        offset > v.size() + 1) {
        return refuse("OCILobRead");
    }
    // Offsets count from 1. For the 40000 bytes and a buffer of 32000, offset 1 copies 32000 and
    // returns 99 for more to come; offset 32001 copies the other 8000 and returns 0.
    const size_t left = v.size() - (offset - 1);
    const size_t n = left < size ? left : size;
    memcpy(buf, v.data() + offset - 1, n);
    *amount = static_cast<uint32_t>(n);
    return left > n ? 99 : 0;
}
#endif

__attribute__((visibility("default"))) int32_t
OCIHandleFree(void*, uint32_t kind)
{
    record("OCIHandleFree " + std::to_string(kind));
    // Freeing kind 1 ends the run: the locators die with it, and at stage 0 a new OCIInitialize is
    // needed. Other kinds are only logged.
    if (kind == 1) {
        for (Locator* l : g_locators) {
            delete l;
        }
        g_locators.clear();
        g_stage = 0;
    }
    return 0;
}

__attribute__((visibility("default"))) int32_t
OCISessionEnd(void*, void*, void*, uint32_t)
{
    record("OCISessionEnd");
    // Leaves the stage alone, so it is accepted after a failed describe as well as after a full
    // export.
    return g_stage >= 4 ? 0 : refuse("OCISessionEnd");
}

__attribute__((visibility("default"))) int32_t
OCIServerDetach(void*, void*, uint32_t)
{
    record("OCIServerDetach");
    return 0;
}

}  // extern "C"
