// Tenant parameter overlays and the parameter-file difference. Byte 0 picks:
//   even: a run of overlay changes of one tenant, eight bytes each (change or
//         clear, parameter, kind, value type, 32-bit value; a text value is the
//         value's count of bytes from the rest), checked against a model of the
//         record: counts by kind, the value each node holds, texts over 256
//         characters refused, the copy a change or clear hands back, and a copy of
//         the whole record;
//   odd:  the rest split at the first zero byte into two parameter files; their
//         difference fits its buffer (size from byte 1), ends within it, and a file
//         differs from itself in nothing.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "cfg/ini_tenant_priv.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/mem.h"

#include "../scratch_dir.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

int32_t
tenant_yes(xqenv*, uint32_t)
{
    return 1;
}

struct Value {
    uint16_t type;
    int64_t i;
    double d;
    std::string s;
};

// The value type picks which member is compared: 0 the integer, 1 the double, anything else the
// text. A type mismatch fails before a value is read, so a node is never read through the wrong
// member.
bool
same(const tenant_ini_node* n, const Value& v)
{
    if (n->value_type != v.type) {
        return false;
    }
    switch (v.type) {
    case 0:
        return n->int_value == v.i;
    case 1:
        // NaN is unequal even to itself, so two NaNs are matched by that property instead of by
        // equality.
        return n->dbl_value == v.d || (n->dbl_value != n->dbl_value && v.d != v.d);
    default:
        return strcmp(n->str_value, v.s.c_str()) == 0;
    }
}

// Runs each operation against both the real record and a map keyed by parameter and kind,
// comparing the two after every step. An entry is in the map exactly when a change was accepted
// and not cleared since, so a repeated change of the same key replaces its value and leaves the
// counts alone.
void
overlays(const uint8_t* p, size_t n)
{
    // The mode flags and the tenant hook are process-wide, so they are set once, before the tenant
    // system starts. If that start fails, the result stays false and every later run returns here.
    static bool ready = [] {
        global_ini_info.dpc_mode = 1;
        global_ini_info.dpc_tenancy = 1;
        global_cfg_hook.tenant_para_query = tenant_yes;
        return ini_tenant_sys_init(nullptr) == 0;
    }();
    if (!ready) {
        return;
    }
    xqenv env;
    xqenv_init(&env);
    tenant_ini* rec = ini_tenant_ini_allc(&env, 77);
    if (rec == nullptr) {
        return;
    }
    std::map<std::pair<uint32_t, int32_t>, Value> model;
    size_t at = 0;
    while (at + 8 <= n) {
        const uint8_t* op = p + at;
        at += 8;
        // The remainder keeps the index below INI_DIFF_REC_NUM, and the kind comes out as 1 or 2.
        // Bytes 1 and 2 are read high byte first: 0x01 and 0x02 give 258 before the remainder.
        const uint32_t para = (uint32_t)(op[1] << 8 | op[2]) % INI_DIFF_REC_NUM;
        const int32_t kind = 1 + op[3] % 2;
        const uint16_t type = op[4] % 3;
        int32_t iv;
        // Bytes 4 to 7 serve twice: the value overlaps the type byte and, for a text, the two
        // length bytes.
        memcpy(&iv, op + 4, 4);
        const auto key = std::make_pair(para, kind);
        if ((op[0] & 1) != 0) {
            tenant_ini_node* gone = ini_tenant_clear_ini_mem(&env, para, kind, rec);
            auto it = model.find(key);
            // A clear must hand back a node exactly when the model has the key, so clearing an
            // absent key has to give null.
            check((gone != nullptr) == (it != model.end()));
            if (gone != nullptr) {
                check(same(gone, it->second));
                // The node handed back belongs to the caller and is freed here, once it has been
                // compared.
                ini_tenant_ini_node_free_low(&env, gone);
                model.erase(it);
            }
        } else {
            Value v{type, iv, 0, {}};
            double dv = (double)iv / 7.0;
            const void* arg = &iv;
            if (type == 1) {
                v.d = dv;
                arg = &dv;
            } else if (type == 2) {
                // The range 0 to 299 reaches past the text limit, so refusals are exercised too.
                // With op[5] = 1 and op[6] = 10 the length is 266, cut to what is left of the
                // input.
                const size_t len = (size_t)(op[5] << 8 | op[6]) % 300;
                const size_t take = len < n - at ? len : n - at;
                v.s.assign((const char*)p + at, take);
                // Cuts the text at its first zero byte, so the model holds what a reader of a
                // terminated string sees. The input position still moves on by all the bytes
                // taken.
                v.s = v.s.c_str();
                at += take;
                arg = v.s.c_str();
            }
            tenant_ini_node* got = ini_tenant_mod_ini_mem(&env, para, type, kind, arg, rec);
            if (type == 2 && v.s.size() > INI_TENANT_TEXT_MAX) {
                check(got == nullptr);
            } else if (got != nullptr) {
                check(same(got, v));
                // The model changes only when a node came back. A change answered with null must
                // therefore leave the record's counts as they were, which the check at the end of
                // the loop body enforces.
                model[key] = v;
            }
            if (got != nullptr) {
                ini_tenant_ini_node_free_low(&env, got);
            }
        }
        uint32_t n1 = 0, n2 = 0;
        for (const auto& [k, val] : model) {
            (k.second == 1 ? n1 : n2)++;
        }
        check(rec->n_kind1 == n1 && rec->n_kind2 == n2);
    }
    tenant_ini* cp = ini_tenant_ini_cpy(&env, rec);
    if (cp != nullptr) {
        check(cp->n_kind1 == rec->n_kind1 && cp->n_kind2 == rec->n_kind2);
        // Every entry of the model is looked up in the copy, not in the source record, so a copy
        // with the right counts but wrong values is still caught.
        for (const auto& [k, val] : model) {
            const tenant_ini_node* nd = ini_find_tenant_ini_node_low(&env, k.first, k.second, cp);
            check(nd != nullptr && same(nd, val));
        }
        ini_tenant_ini_free(&env, cp, 1);
    }
    ini_tenant_ini_free(&env, rec, 1);
}

int32_t
diff(rt_memobj* obj, const std::string& a, const std::string& b, char* out, uint32_t size)
{
    return ini_diff_ini_file(nullptr, obj, a.c_str(), b.c_str(), out, size);
}

void
difference(const uint8_t* p, size_t n)
{
    const std::string& dir = scratch_dir("ini_tenant_diff");
    if (dir.empty() || n < 1) {
        return;
    }
    static bool ready = [] {
        ini_set_default_value_low(&default_ini_info, 0, 0);
        return true;
    }();
    (void)ready;
    // Gives 1 to 1021 bytes, so the smallest buffer has room for the terminator alone; a byte of 3
    // gives 13.
    const uint32_t size = 1 + p[0] * 4u;
    const char* text = (const char*)p + 1;
    const size_t len = n - 1;
    const char* z = (const char*)memchr(text, '\0', len);
    // Without a zero byte the first file takes all the text and the second is empty. For A=1, a
    // zero byte and A=2, len is 7, la is 3 and the second file gets 7 - 3 - 1 = 3 bytes.
    const size_t la = z != nullptr ? (size_t)(z - text) : len;
    const std::string a = dir + "/a.ini", b = dir + "/b.ini";
    if (!scratch_put(a, text, la) ||
        !scratch_put(b, z != nullptr ? z + 1 : "", z != nullptr ? len - la - 1 : 0)) {
        return;
    }
    mem_heap* heap =
        mem_heap_create_low(nullptr, nullptr, nullptr, 1024, nullptr, __FILE__, __LINE__, 0);
    if (heap == nullptr) {
        return;
    }
    rt_memobj obj{};
    rt_memobj_init(&obj, RT_MEMOBJ_HEAP, heap);
    // The 16 extra bytes are filled with Z and lie past the size given to the call; a changed one
    // shows a write beyond the buffer.
    std::vector<char> out(size + 16, 'Z');
    int32_t rc = diff(&obj, a, b, out.data(), size);
    check(rc <= 0);
    if (rc == 0) {
        check(memchr(out.data(), '\0', size) != nullptr);
        for (size_t k = size; k < out.size(); k++) {
            check(out[k] == 'Z');
        }
    }
    // Starts non-empty, so a successful call has to write the empty result itself; an untouched
    // buffer fails the check.
    char self[64] = "unchanged";
    rc = diff(&obj, a, a, self, sizeof self);
    check(rc != 0 || self[0] == '\0');
    mem_heap_free(nullptr, heap);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool inited = [] {
        xqerr_sys_init(0, 1);
        aq_print_set_enable(0);
        return true;
    }();
    (void)inited;
    if (size < 1 || size > 65536) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        overlays(data + 1, size - 1);
    } else {
        difference(data + 1, size - 1);
    }
    return 0;
}
