// Outside model text parsed for every function kind and model kind, under every
// compatibility mode, parse precision and code page. Byte 0 picks the function
// kind (bits 0-2), the model kind (bits 3-5) and the HH setting (bit 6); byte 1 the
// mode (low nibble) and the precision (high nibble, 15 meaning none); byte 2 the
// code page. The rest is the text, copied into a buffer of exactly its length. A
// parsed model is checked for sound separator records, and to_char models are
// written out against their length figure.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "xq/calc.h"
#include "xq/dfm.h"
#include "xq/mbs.h"
#include "xq/mem.h"

namespace {

void
check_split(const dfm_split_info& s)
{
    if (s.whole_len > DFM_TEXT_MAX || s.seg_len > DFM_TEXT_MAX || s.seg_cnt > DFM_TEXT_MAX ||
        s.whole[s.whole_len] != '\0' || s.seg[s.seg_len] != '\0') {
        __builtin_trap();
    }
    uint32_t sum = 0;
    for (int i = 0; i < s.seg_cnt; i++) {
        if (s.segs[i].off != sum || (s.segs[i].kind != 1 && s.segs[i].kind != 2)) {
            __builtin_trap();
        }
        sum += s.segs[i].len;
    }
    if (sum != s.seg_len) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    static const uint8_t kModelKinds[8] = {1, 2, 3, 5, 6, 0, 4, 7};
    static bool inited = [] {
        xqtime_init_date_str();
        return true;
    }();
    (void)inited;
    calc_dll_var saved = global_calc_var;
    int16_t fun = (int16_t)(data[0] & 7);
    uint8_t model_kind = kModelKinds[(data[0] >> 3) & 7];
    global_calc_var.xq6_todate_fmt = (data[0] >> 6) & 1;
    global_calc_var.ora_date_fmt = data[0] >> 7;
    global_calc_var.compatible_mode = (data[1] & 15) % 9;
    int32_t prec = (data[1] >> 4) == 15 ? -1 : (data[1] >> 4);
    global_calc_var.code_page = data[2] % 3;
    xq_init_mb_char_fun_ex();
    std::vector<char> text(data + 3, data + size);
    const char* p = text.empty() ? "" : text.data();
    uint32_t n = (uint32_t)text.size();

    mem_heap* heap =
        mem_heap_create_low(nullptr, nullptr, nullptr, 8096, nullptr, __FILE__, __LINE__, 0);
    dfm* m = nullptr;
    int rc = parse_date_fmt_lang_with_len(nullptr, p, n, heap, data[2] >> 4, 0, prec, '.',
                                          DFM_KINDS(fun, model_kind), &m);
    if (rc == 0) {
        check_split(m->prefix);
        int32_t count = 0;
        for (const dfm_node* node = m->first; node != nullptr; node = node->next, count++) {
            check_split(node->split);
        }
        if (count != m->n_elems) {
            __builtin_trap();
        }
        if (fun == DFM_FUN_TO_CHAR && model_kind == DFM_MODEL_SQL &&
            memchr(p, '\0', n) == nullptr) {
            std::vector<char> z(p, p + n);
            z.push_back('\0');
            uint32_t len = 0;
            if (dfm_char_get_len(nullptr, m->lang, m->charset, prec, '.', z.data(), &len) != 0) {
                __builtin_trap();
            }
            xqtime v;
            xqtime_encode_low(&v, 2024, 12, 31, 23, 59, 59, 987654321, -330);
            xqtime_info info;
            xqtime_info_set(nullptr, &info, XQ_TYPE_DATETIME2_TZ);
            char out[DFM_OUT_MAX];
            if (dfm_char_get(nullptr, &info, &v, m, out) == 0 && strlen(out) > len) {
                __builtin_trap();
            }
        }
    }
    mem_heap_free(nullptr, heap);
    global_calc_var = saved;
    xq_init_mb_char_fun_ex();
    return 0;
}
