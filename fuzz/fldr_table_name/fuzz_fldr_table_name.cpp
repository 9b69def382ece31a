// Outside table texts split into schema and table: whatever the text, both names
// stay terminated within their fields, and a text that names a table gives a
// non-empty table name.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fldr/fldr_int.h"

namespace {

struct Loader {
    Loader() { fldr_comm_init(); }
    ~Loader() { fldr_comm_deinit(nullptr); }
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Loader loader;
    if (size > 4096) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // the call takes a terminated text
    fldr_handle h = nullptr;
    if (fldr_alloc(&h) != 0) {
        return 0;
    }
    auto* inst = static_cast<fldr_inst*>(h);
    int32_t ok = fldr_analyze_table_info(inst, text.c_str());
    const fldr_table& t = inst->table;
    if (memchr(t.schema, 0, sizeof(t.schema)) == nullptr ||
        memchr(t.name, 0, sizeof(t.name)) == nullptr || (ok == 1 && t.name[0] == '\0')) {
        abort();
    }
    fldr_free(h);
    return 0;
}
