// Parse entries: a control text into the argument record and the load list, a
// column function into its column, and the stand-alone form for other programs.
#include <setjmp.h>
#include <string.h>

#include "fldr_ctl.h"
#include "fldr_int.h"

namespace {

int32_t
fpar_lpca_init_low(xqenv* env, fldr_parse_ctx* ctx, mem_heap* heap, int32_t upper)
{
    ctx->env = env;
    ctx->heap = heap;
    ctx->err = static_cast<fpar_err*>(
        mem_heap_alloc_low(env, heap, sizeof(fpar_err), 0, __FILE__, __LINE__));
    ctx->result = static_cast<fpar_result*>(
        mem_heap_alloc_low(env, heap, sizeof(fpar_result), 0, __FILE__, __LINE__));
    if (ctx->err == nullptr || ctx->result == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    memset(ctx->err, 0, sizeof(fpar_err));
    memset(ctx->result, 0, sizeof(fpar_result));
    ctx->backslash_mode = 1;
    ctx->upper_mode = upper;
    return 0;
}

}  // namespace

// The parse context of a control text: its records, and the argument record the
// parse fills.
extern "C" int32_t
fpar_lpca_init(xqenv* env, fldr_parse_ctx* ctx, mem_heap* heap, int32_t upper, fldr_args* args)
{
    int32_t rc = fpar_lpca_init_low(env, ctx, heap, upper);
    if (rc == 0) {
        ctx->result->args = args;
    }
    return rc;
}

// The parse context of a column function: its records and the column it is about.
extern "C" int32_t
fpar_lpca_init_ex(xqenv* env, fldr_parse_ctx* ctx, mem_heap* heap, int32_t upper, fldr_col* col)
{
    int32_t rc = fpar_lpca_init_low(env, ctx, heap, upper);
    if (rc == 0) {
        ctx->cur_col = col;
    }
    return rc;
}

namespace {

// The common road of both entries; ctx is cleared and its records are made.
int32_t
fpar_run(const char* text, fpar_result** result, fpar_err** err, fldr_parse_ctx* ctx, bool copy_msg)
{
    void* scanner = nullptr;
    int32_t rc = flex_scanner_init(text, ctx, &scanner);
    if (rc < 0) {
        return rc;
    }
    int32_t prc = fldrparse(scanner, ctx);
    *result = ctx->result;
    *err = ctx->err;
    if (ctx->err_code == MEM_ERR_OUT_OF_MEMORY) {
        flex_scanner_deinit(ctx, scanner);
        return MEM_ERR_OUT_OF_MEMORY;
    }
    if (ctx->err_code != 0 && ctx->err->code == 0) {
        ctx->err->code = ctx->err_code;
        ctx->err->line = ctx->err_line;
        ctx->err->text = ctx->err_text;
        if (copy_msg) {
            memcpy(ctx->err->msg, ctx->err_msg, sizeof(ctx->err->msg));
        }
        prc = 1;
    }
    ctx->result->text = text;
    ctx->result->line_comment = ctx->line_comment;
    flex_scanner_deinit(ctx, scanner);
    return prc == 0 ? 0 : FPAR_E_SYNTAX;
}

// Runs one parse with the heap's recovery point set; exhaustion anywhere in the
// scanner or the grammar comes back here as -503.
int32_t
fpar_guarded(xqenv* env, const char* text, fpar_result** result, fpar_err** err, fldr_args* args,
             fldr_col* col, mem_heap* heap)
{
    *result = nullptr;
    *err = nullptr;
    if (heap == nullptr || text == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    auto* ctx = static_cast<fldr_parse_ctx*>(
        mem_heap_alloc_low(env, heap, sizeof(fldr_parse_ctx), 0, __FILE__, __LINE__));
    if (ctx == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    memset(ctx, 0, sizeof(*ctx));
    jmp_buf jb;
    jmp_buf* volatile saved = heap->oom_jmp;
    if (setjmp(jb) != 0) {
        heap->oom_jmp = saved;
        return MEM_ERR_OUT_OF_MEMORY;
    }
    heap->oom_jmp = &jb;
    int32_t rc = col != nullptr ? fpar_lpca_init_ex(env, ctx, heap, 1, col)
                                : fpar_lpca_init(env, ctx, heap, 1, args);
    if (rc == 0) {
        rc = fpar_run(text, result, err, ctx, col == nullptr);
    }
    heap->oom_jmp = saved;
    return rc;
}

}  // namespace

extern "C" {

int32_t
fpar_main(xqenv* env, const char* text, fpar_result** result, fpar_err** err, fldr_args* args,
          mem_heap* heap)
{
    return fpar_guarded(env, text, result, err, args, nullptr, heap);
}

int32_t
fpar_main_ex(xqenv* env, const char* text, fpar_result** result, fpar_err** err, fldr_col* col,
             mem_heap* heap)
{
    return fpar_guarded(env, text, result, err, nullptr, col, heap);
}

int32_t
fldr_par_main(xqenv* env, const char* text, fpar_result** result, fpar_err** err, fldr_args* args)
{
    *result = nullptr;
    *err = nullptr;
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 8192, nullptr, __FILE__, __LINE__, 0);
    if (heap == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    fldr_init_args(args);
    args->field_sep[0] = '\0';
    args->field_sep_hex[0] = '\0';
    args->field_sep_len = 0;
    args->field_sep_is_hex = 0;
    args->row_sep[0] = '\0';
    args->row_sep_len = 0;
    args->row_sep_hex[0] = '\0';
    args->skip = -1;
    args->errors = -1;
    args->null_str[0] = '\0';
    args->log[0] = '\0';
    args->badfile[0] = '\0';
    args->sqlfile[0] = '\0';
    args->sql = nullptr;
    int32_t rc = fpar_main(env, text, result, err, args, heap);
    // A text without a load, or a load without a data file, leaves the fields cleared.
    if (rc == 0 && *result != nullptr && (*result)->first != nullptr) {
        const fldr_load* load = (*result)->first->load;
        const fldr_data_file* f = load->first_file;
        if (f != nullptr) {
            fldr_path_copy_file(args->first_data_file, f->file.path);
            if (f->row_term_hex[0] != '\0') {
                memcpy(args->row_sep_hex, f->row_term_hex, sizeof(f->row_term_hex));
                args->row_sep_len = static_cast<int16_t>(f->row_term_len);
            } else {
                memcpy(args->row_sep, f->row_term, sizeof(f->row_term));
                args->row_sep_len = static_cast<int16_t>(f->row_term_len);
            }
        }
        const fldr_sep_info* s = load->sep;
        if (s->fld_term_len != 0) {
            if (s->fld_term_is_hex) {
                memcpy(args->field_sep_hex, s->fld_term_hex, sizeof(s->fld_term_hex));
            } else {
                memcpy(args->field_sep, s->fld_term, sizeof(s->fld_term));
            }
            args->field_sep_len = static_cast<int16_t>(s->fld_term_len);
            args->field_sep_is_hex = s->fld_term_is_hex;
        }
    }
    mem_heap_free(env, heap);
    *result = nullptr;
    *err = nullptr;
    return rc;
}

}  // extern "C"
