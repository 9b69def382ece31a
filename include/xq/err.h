/* The environment record, its error stack, the error catalogue, console output and
 * the fatal stop.
 *
 * An environment (`xqenv`) is one thread's or one session's context: it carries the
 * OS thread id, the error stack that failing infrastructure functions push on, 64
 * attribute slots the host fills (session, VM, tenant overlay, ...) and two flag
 * words. A record belongs to one thread at a time; nothing here locks it.
 *
 * The catalogue is constant data: one row per code with its text in Simplified
 * Chinese (language 0), English (1) and Traditional Chinese (2), UTF-8. Its "loaded"
 * state and the message language and code page are process-wide settings, written at
 * start-up and read without a lock. */
#ifndef XQ_ERR_H
#define XQ_ERR_H

#include "xq/export.h"

#include <stdint.h>
#include <stdio.h>

#include "xq/ini_vm_rec.h"

XQ_EXTERN_C_BEGIN

/* ---------------------------------------------------------------- error stack */

#define XQERR_STK_MAX_ENTS 100 /* entries on one stack */
#define XQERR_STK_POOL_SIZE 16383 /* bytes of entry text, terminators included */
#define XQERR_FUNC_NAME_MAX 127 /* characters of a function name kept per entry */
#define XQERR_MSG_MAX 512 /* bytes of one formatted catalogue message */

/* Source tag of the type, number, date-time, block and cast functions. */
#define XQ_SRC_TAG 5

typedef struct xqerr_stk_ent {
    int32_t code;
    uint8_t src_tag;
    char func[XQERR_FUNC_NAME_MAX + 1]; /* zero-terminated, cut when longer */
    uint32_t text_off; /* text in the pool: offset and length, */
    uint32_t text_len; /* zero-terminated there; 0 for no text */
} xqerr_stk_ent;

/* Entry 0 is the bottom (the deepest failure), entry n_ents - 1 the top. */
typedef struct xqerr_stk {
    uint32_t n_ents;
    uint32_t pool_used;
    xqerr_stk_ent ents[XQERR_STK_MAX_ENTS];
    char pool[XQERR_STK_POOL_SIZE + 1];
} xqerr_stk;

/* ---------------------------------------------------------------- environment */

#define XQENV_N_ATTRS 64

/* Attribute slots with a meaning across the system. */
#define XQENV_ATTR_SESS 0 /* session record (sess4), none in a client */
#define XQENV_ATTR_VM 1 /* running statement's VM record */
#define XQENV_ATTR_FLAG 9 /* the flag word, read as an integer */
#define XQENV_ATTR_LOB_TRACK 28
#define XQENV_ATTR_TENANT_INI 38
#define XQENV_ATTR_UNLOADER 45 /* set only while the data unloader reads */
#define XQENV_ATTR_SESS_EX 46

/* Bits of the flag word (slot 9). */
#define XQENV_FLAG_BLANK_DIFF 0x400u /* equal apart from trailing blanks */
#define XQENV_FLAG_NO_MSG_COMPRESS 0x1000u /* leave messages uncompressed */
#define XQENV_FLAG_CHAR_CONCAT 0x40000000u /* concatenation typing rule */

/* Bit of the second flag word: multibyte comparison compares bytes exactly. */
#define XQENV_FLAG2_EXACT_BYTES 0x400u

typedef struct xqenv {
    int64_t os_id; /* OS thread id, -1 until set */
    void* attrs[XQENV_N_ATTRS];
    uint64_t flag2; /* second flag word, written by the host */
    xqerr_stk err_stk;
} xqenv;

/* Host-owned session record: only its leading fields are read here and by the
 * type, date-time and data layers; the host appends its own. A client process has
 * no session (slot 0 stays null). */
typedef struct sess4 {
    int16_t time_zone; /* minutes east of UTC */
    uint16_t str_case_sensitive; /* 0 the process flag applies, 1 sensitive, else not */
    char nls_decimal_char;
    uint8_t stmt_no_my_fault_tolerant; /* two flags of the statement context that */
    uint8_t stmt_no_my_fault_tolerant2; /* forbid the MySQL fault-tolerant adjustment */
    const uint16_t* tenant_info; /* the session's tenant id; null without a tenant */
    struct ini_info* ini_block; /* the session's parameter values; null: the running set */
} sess4;

/* The VM object of the running statement (attribute slot 1): the word handed to
 * host hook slot 44, the stamp of the system-level values it last copied and its
 * parameter record (MY_STRICT_TABLES, SORT_FLAG, COMPATIBLE_MODE,
 * ORDER_BY_NULLS_FLAG and the other copies a statement reads; filled by
 * ini_init_vm_para_value, xq/cfg.h). */
/* The statistics context of a statistics-gathering operator (kind 73): registers
 * are fed in state 2; one 256-byte register set per statistics slot, optional row
 * counters by the same slot, and the updated flag. Owned by the server's executor. */
typedef struct xqvm_stat_ctx {
    uint8_t state;
    uint8_t** regs;
    uint64_t* rows;
    int32_t updated;
} xqvm_stat_ctx;
/* The head of the operator running in the session. */
typedef struct xqvm_op_head {
    uint16_t kind;
    xqvm_stat_ctx* stat;
} xqvm_op_head;
#define XQVM_OP_STAT 73

typedef struct xqvm {
    uint32_t hook_word;
    int64_t stamp;
    ini_vm_para para;
    uint16_t stat_slot; /* the session's statistics slot */
    xqvm_op_head* cur_op; /* the running operator, or null */
} xqvm;

/* Initialises env in place: OS id -1, error stack empty, every slot cleared, then
 * slots 8 = 1, 41 = -1 (all ones), 31 = 0, 38 = 0; both flag words 0. Seeds the C
 * generator with the record's address (high 32 bits XORed into the low 32) XORed
 * with the time in seconds. Returns env (null stays null). */
XQ_API xqenv* xqenv_init(xqenv* env);
XQ_API void xqenv_os_id_set(xqenv* env, int64_t os_id);

/* The pointer in a slot; null for a null env or a slot outside 0..63. */
XQ_API void* xqenv_attr_get(const xqenv* env, uint32_t slot);
/* Stores / clears a slot; a null env or a slot outside 0..63 is ignored. */
XQ_API void xqenv_attr_set_ex(xqenv* env, uint32_t slot, void* value);
XQ_API void xqenv_attr_reset(xqenv* env, uint32_t slot);

/* The flag word (slot 9). A null env reads as 0 and ignores writes. */
XQ_API int32_t xqenv_attr_flag_check(const xqenv* env, uint64_t bits); /* 1 if any set */
XQ_API uint64_t xqenv_attr_flag_get(const xqenv* env, uint64_t mask); /* word & mask */
XQ_API void xqenv_attr_flag_set_ex(xqenv* env, uint64_t bits);
XQ_API void xqenv_attr_flag_clear_ex(xqenv* env, uint64_t bits);
/* 1 when the blank-difference bit (0x400) was set, and clears it. */
XQ_API int32_t xqenv_save_and_clear_blank_diff(xqenv* env);
/* Sets the blank-difference bit when saved is 1, else clears it. */
XQ_API void xqenv_restore_blank_diff(xqenv* env, int32_t saved);
/* 1 when the low 32 bits of the second flag word share a bit with mask, else 0. */
XQ_API int32_t xqenv_attr_flag2_check(const xqenv* env, uint32_t mask);

/* Session accessors over slots 0 and 1: null for a null env or an empty slot. */
XQ_API sess4* sess4_get_from_env(const xqenv* env);
XQ_API xqvm* vm_get_from_env(const xqenv* env);
/* The session's NLS decimal character; '.' without a session. */
XQ_API char sess4_env_get_nls_decimal_char(const xqenv* env);

/* ---------------------------------------------------------------- catalogue */

#define XQERR_LANG_CN 0
#define XQERR_LANG_EN 1
#define XQERR_LANG_TW 2

#define XQERR_UNDEFINED (-2) /* row given for an unknown code */
#define XQERR_NO_CONVERTER (-7124) /* text conversion is not set up */

typedef struct xqerr_inf {
    int32_t code;
    const char* text_cn; /* Simplified Chinese, UTF-8 */
    const char* text_en;
    const char* text_tw; /* Traditional Chinese, UTF-8 */
} xqerr_inf;

/* The row of code; the row of -2 ("Undefined exception") for an unknown code. */
XQ_API const xqerr_inf* xqerr_lookup(int32_t code);

/* Marks the catalogue loaded (once; later calls do nothing). flag is 0 in a client;
 * code_page is the encoding id (1 UTF-8 .. 12) the texts of xqerr_get_err_desc are
 * converted to. */
XQ_API void xqerr_sys_init(int32_t flag, int32_t code_page);
XQ_API void xqerr_sys_deinit(void);
XQ_API int32_t xqerr_sys_is_inited(void);

/* Message language (0, 1, 2; default 1) used by xqerr_get_err_desc and for the texts
 * kept on the stack. Any other value is refused with -1, else 0. */
XQ_API int32_t xqerr_sys_set_lang(int32_t lang);
XQ_API int32_t xqerr_sys_get_lang(void);
/* The code page given to xqerr_sys_init (1, UTF-8, until then). */
XQ_API int32_t xqerr_sys_get_code_page(void);

/* Writes the catalogue message of code, in the current language and converted from
 * UTF-8 to the catalogue's code page through g_ucvt->utf_to_local, into buf and its
 * byte length into *len. The n_args arguments fill the text only when n_args equals
 * the number of conversions of the row; otherwise the text is given unfilled.
 * *len on entry: the capacity of buf in bytes, or 0 for a buffer of at least
 * XQERR_MSG_MAX + 1 bytes; the text is cut to fit and always zero-terminated.
 * A null buf writes nothing (len may then be null too). Returns code, or -7124 (and
 * nothing written) while g_ucvt is unset. */
XQ_API int32_t xqerr_get_err_desc(int32_t code, uint32_t* len, char* buf, int32_t n_args, ...);
/* The same in the given language (0, 1, 2; any other value gives English). */
XQ_API int32_t xqerr_get_err_desc_with_langage(int32_t code, int32_t lang, uint32_t* len, char* buf,
                                               int32_t n_args, ...);

/* Writes value as decimal text into buf (REQUIRES 12 bytes); returns buf. */
XQ_API char* xqerr_set_int(char* buf, int32_t value);

/* Pushes {code, function name, source tag} on env's error stack, with the
 * catalogue text of code when that text takes no arguments. Ignored before
 * xqerr_sys_init, for a null env, and when code and function name (compared
 * without case) equal the top entry. A push onto a full stack replaces the top
 * entry; a text that no longer fits the pool is cut. */
XQ_API void xqerr_stk_push(xqenv* env, int32_t code, const char* func, uint8_t src_tag);
/* Empties env's error stack (a null env is ignored). */
XQ_API void xqerr_stk_clear(xqenv* env);
/* Formats fmt with its arguments (at most XQERR_MSG_MAX bytes) and pushes it with
 * code under func, by the rules of xqerr_stk_push. */
XQ_API void xqerr_report_ex(xqenv* env, uint8_t src_tag, int32_t code, const char* func,
                            const char* fmt, ...) XQ_PRINTF(5, 6);

/* ---------------------------------------------------------------- console */

/* Process-wide switch for standard output and standard error, off at load.
 * aq_fprintf_inner writes to those two streams only while it is on, to any other
 * stream always; both return the count written, 0 when gated, negative on a
 * failed write. */
XQ_API void aq_print_set_enable(int32_t enable);
XQ_API int32_t aq_print_get_enable(void);
XQ_API int32_t aq_printf_inner(const char* fmt, ...) XQ_PRINTF(1, 2);
XQ_API int32_t aq_fprintf_inner(FILE* stream, const char* fmt, ...) XQ_PRINTF(2, 3);

/* ---------------------------------------------------------------- fatal stop */

/* The fatal stop: writes one FATAL event-log line and the same line on standard
 * error (whatever the console switch), then ends the process abnormally. The
 * message is written as text, never used as a format. Does not return. */
XQ_API void xq_sys_halt(const char* msg, int32_t code) __attribute__((noreturn));
/* The worker behind xq_sys_halt: dump_flag asks for the threads' state (recorded
 * in the line), tag names the caller (-1 none). */
XQ_API void xq_sys_halt_low_inner(const char* msg, int32_t code, int32_t dump_flag, int32_t tag)
    __attribute__((noreturn));

/* Reports a failed internal check at src:line with a time stamp, on standard error
 * and in the event log; the caller decides whether to stop. */
XQ_API void err_none_ex(const char* src, int32_t line);

/* The printf conversions of fmt, in order, each as its length modifier and
 * conversion letter ("d", "s", "llu", ...) separated by ','; a '*' width or
 * precision counts as one "*" conversion of its own. seq may be null. Returns the
 * number of arguments the format reads, or -1 for a conversion this code base never
 * lets a stored text hold (%n, an unknown letter, a cut conversion). */
XQ_API int32_t xqerr_fmt_conv_seq(const char* fmt, char* seq, uint32_t seq_size);

XQ_EXTERN_C_END

#endif
