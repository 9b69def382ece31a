/* SQL-log configuration: the process-wide record behind `global_slog_cfg` and its
 * modes, read from "sqllog.ini" (or from server parameters when the file is
 * missing), and the decisions the server's SQL log takes from it.
 *
 * The record is not locked: the host builds a fresh record and installs it with
 * slog_cfg_copy; `version`, raised atomically, is the change counter readers
 * compare. The file mutex guards only the reading of the file's bytes. */
#ifndef XQ_CFG_SLOG_H
#define XQ_CFG_SLOG_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/hash.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

#define SLOG_NAME_SIZE 129u
#define SLOG_PATH_SIZE 257u
#define SLOG_INLINE_SIZE 512u
#define SLOG_BLOCK_SIZE 32768u
#define SLOG_MAX_USERS_LINES 32u
#define SLOG_NAME_ARR_MAX 10u
#define SLOG_NO_THRESHOLD 0x7FFFFFFFFFFFFFFFll

typedef struct slog_mode slog_mode;
struct slog_mode {
    char name[SLOG_NAME_SIZE];
    char file_path[SLOG_PATH_SIZE];
    uint32_t part_stor;
    uint32_t switch_mode;
    uint32_t switch_limit;
    uint32_t file_num;
    uint32_t async_flush;
    char items_text[SLOG_NAME_SIZE];
    uint64_t items;
    char trace_text[SLOG_NAME_SIZE];
    uint32_t trace_a;
    uint32_t trace_b;
    int64_t min_exec_time;
    uint32_t exectime_prec_flag;
    uint32_t user_mode; /* 0 all, 1 only the listed users, 2 all but them */
    char users_inline[SLOG_INLINE_SIZE];
    char* users_block; /* SLOG_BLOCK_SIZE bytes from the shared pool, or null */
    uint32_t users_lines;
    char fuzzy_inline[SLOG_INLINE_SIZE];
    char* fuzzy_block;
    slog_mode* prev;
    slog_mode* next;
};

typedef struct slog_cfg {
    char sess_info[104];
    uint64_t items;
    uint32_t trace_a;
    uint32_t trace_b;
    int64_t min_exec_time;
    uint32_t part_stor;
    uint32_t exectime_prec_flag;
    uint32_t file_name_flag;
    uint32_t params_delay;
    uint32_t params_buf_max;
    uint32_t buf_total_size;
    uint32_t buf_size;
    uint32_t buf_keep_cnt;
    uint32_t close_if_write_error;
    int32_t version;
    int32_t mode_count;
    slog_mode* mode_first;
    slog_mode* mode_last;
    hash_table* user_table;
} slog_cfg;

XQ_API extern slog_cfg* global_slog_cfg;

/* The users / fuzzy-match text of a mode, wherever it is held. */
XQ_API const char* slog_mode_users(const slog_mode* mode);
XQ_API const char* slog_mode_fuzzy(const slog_mode* mode);

/* ---- record and modes */
XQ_API int32_t slog_cfg_init(xqenv* env); /* 0 or -503 */
XQ_API slog_cfg* slog_get_cfg(void);
XQ_API void slog_cfg_deinit(xqenv* env);
XQ_API void slog_cfg_set_default(slog_cfg* cfg);
XQ_API slog_mode* slog_cfg_new_mode(xqenv* env, slog_cfg* cfg);
XQ_API void slog_cfg_mode_set_default(slog_mode* mode);
XQ_API void slog_cfg_mode_clear(xqenv* env, slog_mode* mode);
XQ_API void slog_mode_init_with_public_mode(xqenv* env, slog_mode* mode, const slog_mode* tmpl,
                                            const char* name);
XQ_API void slog_cfg_switch_count_adjust(slog_mode* mode);
XQ_API void slog_decode_trace_mask_inner(uint32_t mask, uint32_t* trace_a, uint32_t* trace_b);
/* names REQUIRES SLOG_NAME_ARR_MAX slots. The count. */
XQ_API uint32_t slog_ini_get_str_arr(const char* text, char (*names)[SLOG_NAME_SIZE], char sep);
XQ_API int32_t slog_mode_name_in_arr(const char* name, char (*names)[SLOG_NAME_SIZE],
                                     uint32_t count);

/* ---- reading "sqllog.ini" (CONFIG_PATH) */
/* 1 read, 0 missing or unreadable (for_server: filled from server parameters),
 * -503, -6124 (the taken names do not fit SVR_LOG_NAME). */
XQ_API int32_t slog_cfg_load_info(xqenv* env, slog_cfg* cfg, int32_t for_server, slog_mode* mode);
XQ_API int32_t slog_cfg_use_xq_cfg(xqenv* env, slog_cfg* cfg);
/* key and value REQUIRE INI_LINE_BUF bytes. */
XQ_API int32_t slog_cfg_global_info_decode_line(const char* line, char* key, char* value,
                                                slog_cfg* cfg);
XQ_API int32_t slog_ini_decode_line_to_str(xqenv* env, const char* line, char* key, char* value,
                                           slog_mode* mode);
XQ_API int32_t slog_ini_decode_users_line(const char* line, char* key, char* value);
XQ_API void sqllog_ini_mutex_create(void);
XQ_API void sqllog_ini_mutex_free(void);
XQ_API void sqllog_ini_enter(void);
XQ_API void sqllog_ini_exit(void);

/* ---- decisions and life cycle */
XQ_API int32_t slog_need_write_item_inner(uint32_t item, uint64_t items);
XQ_API int32_t slog_need_write_item(uint32_t item);
XQ_API int64_t slog_get_min_exec_time(void);
XQ_API void slog_build_nsess_log_infos(xqenv* env, slog_cfg* cfg);
XQ_API void slog_cfg_add_user(xqenv* env, slog_cfg* cfg);
XQ_API int32_t slog_cfg_user_need_record(const slog_cfg* cfg, const slog_mode* mode,
                                         const char* user);
XQ_API void slog_cfg_del_user_tbl(xqenv* env, slog_cfg* cfg);
XQ_API void slog_cfg_free(xqenv* env, slog_cfg* cfg);
XQ_API void slog_cfg_close(xqenv* env, slog_cfg* cfg);
XQ_API void slog_cfg_copy(xqenv* env, slog_cfg* cfg, slog_cfg* fresh);

/* ---- editing "sqllog.ini" as text
 * The file read into texts without interpreting them: each text a copy in the
 * shared pool, null when the key was not given. A mode named "<DEFAULT>" stands for
 * the lines before the first section. */
#define SLOG_INI_GLOBALS 7
#define SLOG_INI_MODE_KEYS 13
typedef struct slog_ini_mode {
    char name[SLOG_NAME_SIZE];
    /* SQL_TRACE_MASK, ITEMS, USERS, FILE_PATH, FILE_NUM, SWITCH_MODE, SWITCH_LIMIT,
     * MIN_EXEC_TIME, PART_STOR, USER_MODE, ASYNC_FLUSH, EXECTIME_PREC_FLAG, FUZZY_MATCH */
    char* texts[SLOG_INI_MODE_KEYS];
    struct slog_ini_mode* prev;
    struct slog_ini_mode* next;
} slog_ini_mode;
typedef struct slog_ini_model {
    /* BUF_TOTAL_SIZE, BUF_SIZE, BUF_KEEP_CNT, PARAMS_DELAY, PARAMS_BUF_MAX,
     * CLOSE_IF_WRITE_ERROR, FILE_NAME_FLAG */
    char* globals[SLOG_INI_GLOBALS];
    int32_t mode_count;
    slog_ini_mode* mode_first;
    slog_ini_mode* mode_last;
} slog_ini_model;

/* op 1 merges text (a SQLLOG_CONFIG text) into the file, any other op deletes the
 * mode named text. The file mutex is held from reading to writing. name and key
 * (SLOG_NAME_SIZE bytes each) receive the mode and key of an invalid item (-6859).
 * 0, -6844, -6849, -6859, -503, -6124, -9728, -140, -4548. */
XQ_API int32_t slog_set_sqllog_ini(xqenv* env, int32_t op, const char* text, char* name, char* key);
XQ_API int32_t slog_decode_sqllog_ini(xqenv* env, const char* path, slog_ini_model* model);
XQ_API int32_t slog_decode_sqllog_cfg(xqenv* env, slog_ini_model* model, const char* text,
                                      char* name, char* key);
XQ_API int32_t slog_decode_sqllog_ini_inner(xqenv* env, slog_ini_model* model, const char* bytes,
                                            uint32_t len, int32_t strict, char* name, char* key);
XQ_API int32_t slog_add_sqllog_ini(xqenv* env, slog_ini_mode* mode, const char* key,
                                   const char* value, char* out_name, char* out_key);
XQ_API int32_t slog_add_sqllog_ini_inner(xqenv* env, char** text, const char* value);
/* Replaces path with the model's text: 0, -6124, -9728, -140, -4548. */
XQ_API int32_t slog_write_sqllog_ini(xqenv* env, const char* path, const slog_ini_model* model);
XQ_API void slog_sqllog_mode_free(xqenv* env, slog_ini_mode* mode);
XQ_API void slog_sqllog_ini_free(xqenv* env, slog_ini_model* model);

XQ_EXTERN_C_END

#endif
