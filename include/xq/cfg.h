/* Host hooks of the configuration engine, and the cluster-registry lookups that go
 * through them.
 *
 * The configuration engine runs inside the libraries, but some of its steps need
 * services only the server process has (memory accounting, date-time arithmetic,
 * path checks, key decryption, the cluster registry, session and tenant state). The
 * host installs them once, before other threads use the engine, as a table of 51
 * pointer-sized slots (`global_cfg_hook`, filled by `cfg_dll_hook_init`); afterwards
 * the table is only read. A client never installs it: every slot stays null, and
 * every caller tests its slot before calling it. */
#ifndef XQ_CFG_H
#define XQ_CFG_H

#include <stddef.h>
#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;
typedef struct xqtime xqtime;

#define CFG_HOOK_NUM 51

/* A host service is needed but the host has not installed it. */
#define CFG_ERR_NO_HOOK (-859)
/* The node has no database group in the cluster registry. */
#define CFG_ERR_INVALID_EP (-13209)

/* Group kinds of the cluster registry. */
#define CFG_DCR_GRP_ASM 3
#define CFG_DCR_GRP_DB 4

/* Records the registry hooks fill. The host writes at most these many bytes. */
#define CFG_DCR_EP_REC_SIZE 1024u   /* endpoint: host text at 133, 16-bit port at 262 */
#define CFG_DCR_GRP_REC_SIZE 1024u  /* group: bytes 134 and 151 read here */
#define CFG_DCR_EP_HOST_OFF 133u
#define CFG_DCR_EP_HOST_MAX 128u
#define CFG_DCR_EP_PORT_OFF 262u
#define CFG_DCR_GRP_B1_OFF 134u
#define CFG_DCR_GRP_B2_OFF 151u

/* What the registry open hook (slot 42) hands back. */
typedef struct cfg_dcr_open_rec {
    uint8_t data[64];
} cfg_dcr_open_rec;

/* A slot whose call only a later configuration family makes: the family casts it to
 * the call it documents. */
typedef void (*cfg_hook_fn)(void);

/* Date-time services of the timers. Text of len bytes into *out: non-zero on
 * success. */
typedef int32_t (*cfg_dt_from_text_fn)(xqenv* env, const char* text, uint32_t len, xqtime* out);
/* Above 0 when a is later than b, 0 when equal, below 0 when earlier. */
typedef int32_t (*cfg_dt_cmp_fn)(xqtime a, xqtime b);
/* 0 when v is a valid date-time. */
typedef int32_t (*cfg_dt_check_fn)(xqenv* env, xqtime v);
/* The period-end service: start and end of a validity period and a number of days;
 * a result code (0 valid). */
typedef int32_t (*cfg_timer_period_fn)(xqenv* env, xqtime start, xqtime end, double days);
/* A calendar expression with the timer's parse area (NTIMER_AREA_SIZE bytes, may
 * be filled) and the period start: negative when the expression is invalid. */
typedef int32_t (*cfg_timer_repeat_check_fn)(xqenv* env, const char* text, void* area, xqtime start);

typedef void* (*cfg_mem_alloc_fn)(xqenv* env, size_t size, const char* file, int32_t line);
typedef void (*cfg_mem_free_fn)(xqenv* env, void* ptr);
typedef int32_t (*cfg_path_exist_fn)(const char* path);
typedef int32_t (*cfg_int_to_int_fn)(int32_t value);
typedef void (*cfg_int_notify_fn)(int32_t value);
typedef int32_t (*cfg_env_int_fn)(xqenv* env, int32_t value);
typedef void (*cfg_env_notify_fn)(xqenv* env);
typedef int32_t (*cfg_text_to_int64_fn)(xqenv* env, const char* text, uint32_t len, int64_t* out);
typedef int32_t (*cfg_tenant_para_fn)(xqenv* env, uint32_t para_no);
typedef int32_t (*cfg_text_test_fn)(const char* text);
typedef int32_t (*cfg_dcr_ep_get_fn)(int32_t grp_kind, int32_t ep_no, void* ep_rec);
typedef int32_t (*cfg_dcr_grp_exist_fn)(int32_t grp_kind);
typedef cfg_dcr_open_rec (*cfg_dcr_open_fn)(xqenv* env, int32_t a0, int32_t a1, const char* path,
                                            int32_t max_send_wr, int32_t max_recv_wr, int32_t cq_mod,
                                            int32_t max_blk_size, int32_t max_inline_data);
typedef void (*cfg_dcr_grp_get_fn)(int32_t grp_no, void* grp_rec);
typedef int32_t (*cfg_dcr_grp_of_node_fn)(int32_t grp_kind, int32_t node_no);

/* The slots in order. Slots marked "later" are called only by configuration
 * families that later build on this table. */
typedef struct cfg_hook {
    cfg_mem_alloc_fn mem_alloc;          /* 0  accounted allocation */
    cfg_mem_free_fn mem_free;            /* 1  release of slot 0 memory */
    void* data2;                         /* 2  kept for the host */
    cfg_hook_fn dt_calc;                 /* 3  later: timer date-time arithmetic */
    cfg_dt_from_text_fn dt_from_text;    /* 4  date-time from text */
    cfg_dt_cmp_fn dt_cmp;                /* 5  compare two date-times */
    cfg_dt_check_fn dt_check;            /* 6  check a date-time */
    cfg_path_exist_fn dir_exist;         /* 7  non-zero when the directory exists */
    cfg_path_exist_fn file_exist;        /* 8  non-zero when the file exists */
    void* data9;                         /* 9  kept for the host */
    cfg_int_to_int_fn sess_value;        /* 10 value derived from the extent size */
    cfg_timer_period_fn timer_time;      /* 11 timer period-end service */
    cfg_hook_fn svr_key_decipher;        /* 12 later: system page keys */
    cfg_hook_fn db_key_decipher;         /* 13 */
    cfg_hook_fn blk_key_decipher;        /* 14 */
    cfg_hook_fn redo_key_decipher;       /* 15 */
    cfg_env_notify_fn rep_off;           /* 16 replication switched off */
    void* data17;                        /* 17 node-list services of the creator */
    void* data18;                        /* 18 */
    cfg_int_notify_fn hj_buf_changed;    /* 19 HJ_BUF_GLOBAL_SIZE changed */
    cfg_int_notify_fn hagr_buf_changed;  /* 20 HAGR_BUF_GLOBAL_SIZE changed */
    cfg_env_int_fn monitor_start;        /* 21 ENABLE_MONITOR became 1 (env, DPC mode) */
    cfg_env_notify_fn monitor_bp_on;     /* 22 ENABLE_MONITOR_BP became 1 */
    cfg_timer_repeat_check_fn timer_check; /* 23 repeat-interval check, may be null */
    cfg_text_to_int64_fn text_to_int64;  /* 24 text to number */
    cfg_int_notify_fn sort_buf_changed;  /* 25 SORT_BUF_GLOBAL_SIZE changed */
    cfg_int_to_int_fn io_page_size_get;  /* 26 */
    cfg_int_notify_fn io_page_size_set;  /* 27 */
    cfg_hook_fn ssc_equal_paras;         /* 28 later: parameters a cluster needs equal */
    cfg_hook_fn sess_para_change;        /* 29 later: session parameter change */
    cfg_hook_fn trx_parallel_query;      /* 30 later: transaction parallelism */
    cfg_hook_fn hmac_key_decipher;       /* 31 later */
    cfg_hook_fn stmt_para_value;         /* 32 later: statement-level value */
    cfg_tenant_para_fn tenant_para_query; /* 33 1 when the value is tenant-specific */
    cfg_int_notify_fn monitor_changed;   /* 34 ENABLE_MONITOR changed */
    cfg_text_test_fn own_addr;           /* 35 non-zero for this host's own address */
    cfg_hook_fn dcr_grp_members;         /* 36 later: registry group members */
    cfg_dcr_ep_get_fn dcr_ep_get;        /* 37 registry endpoint record */
    cfg_hook_fn dcr_ep_grp;              /* 38 later: endpoint's group */
    cfg_hook_fn dcr_grp_eps;             /* 39 later: group's endpoints */
    cfg_hook_fn dcr_inst_grp;            /* 40 later: group of an instance */
    cfg_dcr_grp_exist_fn dcr_grp_exist;  /* 41 non-zero when a group kind is present */
    cfg_dcr_open_fn dcr_open;            /* 42 open the registry */
    cfg_dcr_grp_get_fn dcr_grp_get;      /* 43 group record */
    cfg_dcr_grp_of_node_fn dcr_grp_of_node; /* 44 group of a node, or -1 */
    cfg_text_test_fn dcr_path_check;     /* 45 registry path check */
    cfg_hook_fn dcr_disk_io;             /* 46 later: registry disk I/O */
    cfg_int_to_int_fn dcr_setup_query;   /* 47 */
    cfg_hook_fn dcr_disk_version;        /* 48 later: registry disk version */
    cfg_hook_fn asm_env_setup;           /* 49 later: ASM environment set-up */
    cfg_text_test_fn mal_host_check;     /* 50 non-zero when a site's host is usable */
} cfg_hook;

/* The process-wide table; all null until the host installs it. */
XQ_API extern cfg_hook global_cfg_hook;

/* Fills the whole table in slot order (a later call replaces it). Called once by
 * the host before other threads use the engine. */
XQ_API void cfg_dll_hook_init(
    cfg_mem_alloc_fn h0, cfg_mem_free_fn h1, void* h2, cfg_hook_fn h3, cfg_dt_from_text_fn h4,
    cfg_dt_cmp_fn h5, cfg_dt_check_fn h6, cfg_path_exist_fn h7, cfg_path_exist_fn h8, void* h9,
    cfg_int_to_int_fn h10, cfg_timer_period_fn h11, cfg_hook_fn h12, cfg_hook_fn h13, cfg_hook_fn h14,
    cfg_hook_fn h15, cfg_env_notify_fn h16, void* h17, void* h18, cfg_int_notify_fn h19,
    cfg_int_notify_fn h20, cfg_env_int_fn h21, cfg_env_notify_fn h22, cfg_timer_repeat_check_fn h23,
    cfg_text_to_int64_fn h24, cfg_int_notify_fn h25, cfg_int_to_int_fn h26,
    cfg_int_notify_fn h27, cfg_hook_fn h28, cfg_hook_fn h29, cfg_hook_fn h30, cfg_hook_fn h31,
    cfg_hook_fn h32, cfg_tenant_para_fn h33, cfg_int_notify_fn h34, cfg_text_test_fn h35,
    cfg_hook_fn h36, cfg_dcr_ep_get_fn h37, cfg_hook_fn h38, cfg_hook_fn h39, cfg_hook_fn h40,
    cfg_dcr_grp_exist_fn h41, cfg_dcr_open_fn h42, cfg_dcr_grp_get_fn h43,
    cfg_dcr_grp_of_node_fn h44, cfg_text_test_fn h45, cfg_hook_fn h46, cfg_int_to_int_fn h47,
    cfg_hook_fn h48, cfg_hook_fn h49, cfg_text_test_fn h50);

/* Host and port of the storage server of endpoint ep_no from the cluster registry.
 * Outputs first: *found 0, host empty, *port -1. Without an ASM group in the
 * registry: one WARNING event-log line, 0 with *found 0. Otherwise *found 1 and the
 * endpoint's host (REQUIRES host of CFG_DCR_EP_HOST_MAX + 1 bytes) and port (the
 * registry file's ASM port, else the endpoint record's). A failing registry call
 * returns its code with the catalogue text in err_buf (REQUIRES err_buf of
 * XQERR_MSG_MAX + 1 bytes; *err_len its length). A missing hook gives
 * CFG_ERR_NO_HOOK. */
XQ_API int32_t cfg_get_asm_host_from_dcr(xqenv* env, const char* caller, int32_t ep_no,
                                         int32_t* found, char* host, int32_t* port,
                                         char* err_buf, uint32_t* err_len);

/* The database group bytes of this node. *b1 1 and *b2 0 first; 0 when the registry
 * configuration is not loaded. Else 0 with the group record's bytes, or -13209 with
 * its text in err_buf (sized as above) when the node has no database group, or
 * CFG_ERR_NO_HOOK. unused is not read. */
XQ_API int32_t cfg_get_db_from_dcr_by_instname(const void* unused, uint8_t* b1, uint8_t* b2,
                                               char* err_buf, uint32_t* err_len);

/* Writes 13 fixed bytes, the same on every call, into buf; returns buf. */
XQ_API uint8_t* cfg_rand_data(uint8_t* buf);
/* Fills len bytes of buf with the fixed pattern of cfg_rand_data. */
XQ_API void ddword_set(uint8_t* buf, uint32_t len);

/* The MPP family's own site number; 0xFFFF on no site (every client). */
XQ_API uint16_t mpp_cfg_get_self_seqno(void);

XQ_EXTERN_C_END

#endif
