// The five default NLS date formats, each parsed once per date language into one
// process-wide heap at start-up and shared read-only by every conversion.
#include "xq/mem.h"
#include "xq/xqtime2.h"

extern "C" {

xqtime_nls_fmts global_ora_dfms = {nullptr, {}};
}

namespace {

const char* const kDefaultText[XQTIME_NLS_FMT_COUNT] = {
    "DD-MON-YY",
    "HH12.MI.SS.FF AM",
    "DD-MON-YY HH12.MI.SS.FF AM",
    "DD-MON-YY HH12.MI.SS.FF AM TZH:TZM",
    "HH12.MI.SS.FF AM TZH:TZM",
};

constexpr size_t kHeapFirstBlock = 2048;

}  // namespace

extern "C" const char*
xqtime_fmt_default_text(int32_t idx)
{
    if (idx < 0 || idx >= XQTIME_NLS_FMT_COUNT) {
        return nullptr;
    }
    return kDefaultText[idx];
}

extern "C" int
xqtime_fmt_init(xqenv* env, const char* text, int32_t idx, char radix)
{
    if (idx < 0 || idx >= XQTIME_NLS_FMT_COUNT || global_ora_dfms.heap == nullptr) {
        return XQTIME_ERR_PARAM;
    }
    uint32_t kinds = DFM_KINDS(xqtime_get_fun_type_by_idx(idx), DFM_MODEL_NLS);
    // The process code page names a family; the models take its character-set code.
    int32_t cp = global_calc_var.code_page;
    uint32_t charset = cp == 1 ? DFM_CS_UTF8 : (cp == 0 ? DFM_CS_GB18030 : DFM_CS_EUCKR);
    int rc = 0;
    for (int32_t half = 0; half < 2; half++) {
        dfm* model = nullptr;
        rc = parse_date_fmt_prec_lang(env, text, global_ora_dfms.heap, &model, (uint32_t)half,
                                      charset, -1, radix, kinds);
        global_ora_dfms.fmts[idx + half * XQTIME_NLS_FMT_COUNT] = rc == 0 ? model : nullptr;
    }
    return rc;
}

extern "C" void
xqtime_fmts_deinit(xqenv* env)
{
    if (global_ora_dfms.heap == nullptr) {
        return;
    }
    mem_heap_free(env, global_ora_dfms.heap);
    global_ora_dfms.heap = nullptr;
    for (dfm*& slot : global_ora_dfms.fmts) {
        slot = nullptr;
    }
}

extern "C" int
xqtime_fmts_init(xqenv* env, const char* date_fmt, const char* time_fmt, const char* ts_fmt,
                 const char* tstz_fmt, const char* ttz_fmt, const char* radix)
{
    // A repeated start-up would orphan the earlier heap.
    xqtime_fmts_deinit(env);
    global_ora_dfms.heap =
        mem_heap_create_low(env, nullptr, nullptr, kHeapFirstBlock, nullptr, __FILE__, __LINE__, 0);
    if (global_ora_dfms.heap == nullptr) {
        return -503;
    }
    const char* texts[XQTIME_NLS_FMT_COUNT] = {date_fmt, time_fmt, ts_fmt, tstz_fmt, ttz_fmt};
    char r = (radix != nullptr && radix[0] != '\0') ? radix[0] : '.';
    // The first failure is the one worth reporting: later successes must not hide it.
    int first = 0;
    for (int32_t i = 0; i < XQTIME_NLS_FMT_COUNT; i++) {
        const char* t = (texts[i] == nullptr || texts[i][0] == '\0') ? kDefaultText[i] : texts[i];
        int rc = xqtime_fmt_init(env, t, i, r);
        if (rc != 0 && first == 0) {
            first = rc;
        }
    }
    return first;
}

extern "C" const dfm*
xqtime_fmt_get(int32_t idx, int32_t lang)
{
    if (idx < 0 || idx >= XQTIME_NLS_FMT_COUNT) {
        return nullptr;
    }
    bool english = lang == DFM_LANG_EN || lang == DFM_LANG_AM;
    return global_ora_dfms.fmts[idx + (english ? XQTIME_NLS_FMT_COUNT : 0)];
}
