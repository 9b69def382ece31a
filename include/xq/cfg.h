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

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>

#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_vm_rec.h"
#include "xq/os.h"
#include "xq/xqstr.h"
#include "xq/xqtime.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;
typedef struct xqtime xqtime;

#define CFG_HOOK_NUM 51

/* A host service is needed but the host has not installed it. */
#define CFG_ERR_NO_HOOK (-859)
/* The node has no database group in the cluster registry. */
#define CFG_ERR_INVALID_EP (-13209)
/* The registry answered a node list longer than a group holds. */
#define CFG_ERR_TOO_MANY_EP (-1502)

/* Group kinds of the cluster registry. */
#define CFG_DCR_GRP_ASM 3
#define CFG_DCR_GRP_DB 4

/* Records the registry hooks fill. The host writes at most these many bytes. An
 * endpoint record holds the instance name at 5, the host text at 133 and the 16-bit
 * port at 262. */
#define CFG_DCR_EP_REC_SIZE 1024u
#define CFG_DCR_GRP_REC_SIZE 1024u /* group: bytes 134 and 151 read here */
#define CFG_DCR_EP_INST_OFF 5u
#define CFG_DCR_EP_INST_MAX 128u /* a name of 128 bytes needs no terminator */
#define CFG_DCR_EP_HOST_OFF 133u
#define CFG_DCR_EP_HOST_MAX 128u
/* Endpoints a group's node list holds at most. */
#define CFG_DCR_GRP_EP_MAX 16u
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
typedef int32_t (*cfg_timer_repeat_check_fn)(xqenv* env, const char* text, void* area,
                                             xqtime start);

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
                                            int32_t max_send_wr, int32_t max_recv_wr,
                                            int32_t cq_mod, int32_t max_blk_size,
                                            int32_t max_inline_data);
typedef void (*cfg_dcr_grp_get_fn)(int32_t grp_no, void* grp_rec);
/* The registry lookups of the archive family's check of the other cluster nodes.
 * Slot 40: finds instance inst_name (zero-terminated) among the registry groups of
 * kind grp_kind; its node sequence number into *seqno and its group into *grp
 * (reserved is 0). 0, or a negative code: the registry cannot answer or holds no
 * such instance. */
typedef int32_t (*cfg_dcr_inst_grp_fn)(int32_t grp_kind, const char* inst_name, int32_t reserved,
                                       uint8_t* seqno, int32_t* grp);
/* Slots 36 (the group's member list) and 39 (the group's second node list): the
 * endpoint numbers of group grp's list, at most cap of them into eps, and their
 * number into *count. 0, or a negative code. A count above cap is a fault of the
 * registry, refused by the caller. */
typedef int32_t (*cfg_dcr_grp_list_fn)(int32_t grp, uint32_t* count, uint8_t* eps, uint32_t cap);
/* Slot 38: the endpoint's place in its group: the node sequence number of endpoint
 * ep_no of those lists, the number slot 37 takes for the endpoint's record. */
typedef uint8_t (*cfg_dcr_ep_grp_fn)(uint8_t ep_no);
typedef int32_t (*cfg_dcr_grp_of_node_fn)(int32_t grp_kind, int32_t node_no);
/* The registry body offset on each of the n opened disks (offsets[i] for
 * handles[i]) and, through *disk_ver (may be null), the registry disks' version;
 * negative on failure. The zero arguments are reserved; flag 1 asks for one disk. */
typedef int32_t (*cfg_dcr_offsets_fn)(int32_t n, const int32_t* handles, uint64_t* offsets,
                                      int32_t a3, int32_t a4, uint32_t* disk_ver, int32_t a6,
                                      int32_t flag, int32_t a8);
/* The database creator's option record (an init_ctl_opt of xq/cfg_small.h), and
 * the creator's handling of one option text "KEY=value": 0 or a negative code. */
typedef void* (*cfg_creator_opt_fn)(void);
typedef int32_t (*cfg_creator_apply_fn)(xqenv* env, const char* text);
/* The disk version word of the registry disk in use (0x1004: shifted by 1 MiB). */
typedef int32_t (*cfg_disk_version_fn)(void);
/* Opens the cluster registry of the process at path (a0 0, a1 0xFFFF): 0 or a
 * negative code with its text in err_buf and the length in *err_len. */
typedef int32_t (*cfg_dcr_reg_open_fn)(xqenv* env, const char* path, int32_t a0, int32_t a1,
                                       char* err_buf, uint32_t* err_len);

/* Key hooks of the system information page: each deciphers one storage key from
 * the page (CFG_KEY_MAX bytes at most; the HMAC key CFG_HMAC_KEY_MAX) into out with
 * its length in *out_len, and answers non-zero on success. */
#define CFG_KEY_MAX 128u
#define CFG_HMAC_KEY_MAX 64u
typedef int32_t (*cfg_svr_key_fn)(xqenv* env, const uint8_t* page, uint8_t* out,
                                  const uint8_t* key_file, uint32_t key_file_len,
                                  uint32_t* out_len);
typedef int32_t (*cfg_db_key_fn)(xqenv* env, const uint8_t* page, const uint8_t* svr_key,
                                 uint32_t svr_key_len, const uint8_t* svr_key2,
                                 uint32_t svr_key2_len, uint8_t* out, uint32_t* out_len);
/* Slot 29: a session parameter is about to change (session record, name, value);
 * negative refuses it. Slot 30: the transaction-parallelism query, 1 when the
 * running transaction may not run in parallel. */
typedef int32_t (*cfg_sess_para_fn)(void* sess, const char* name, int64_t value);
typedef int32_t (*cfg_trx_pll_fn)(xqenv* env);
/* Slot 28: the parameters the shared-storage cluster requires equal, *count of them
 * (the list stays the host's). */
typedef const int32_t* (*cfg_ssc_paras_fn)(uint32_t* count);
typedef int32_t (*cfg_sub_key_fn)(xqenv* env, const uint8_t* page, const uint8_t* db_key,
                                  uint32_t db_key_len, uint8_t* out, uint32_t* out_len);

/* The slots in order. Slots marked "later" are called only by configuration
 * families that later build on this table. */
typedef struct cfg_hook {
    cfg_mem_alloc_fn mem_alloc; /* 0  accounted allocation */
    cfg_mem_free_fn mem_free; /* 1  release of slot 0 memory */
    void* data2; /* 2  kept for the host */
    cfg_hook_fn dt_calc; /* 3  later: timer date-time arithmetic */
    cfg_dt_from_text_fn dt_from_text; /* 4  date-time from text */
    cfg_dt_cmp_fn dt_cmp; /* 5  compare two date-times */
    cfg_dt_check_fn dt_check; /* 6  check a date-time */
    cfg_path_exist_fn dir_exist; /* 7  non-zero when the directory exists */
    cfg_path_exist_fn file_exist; /* 8  non-zero when the file exists */
    void* data9; /* 9  kept for the host */
    cfg_int_to_int_fn sess_value; /* 10 value derived from the extent size */
    cfg_timer_period_fn timer_time; /* 11 timer period-end service */
    cfg_svr_key_fn svr_key_decipher; /* 12 system page: server key */
    cfg_db_key_fn db_key_decipher; /* 13 database key */
    cfg_sub_key_fn blk_key_decipher; /* 14 block key */
    cfg_sub_key_fn redo_key_decipher; /* 15 redo key */
    cfg_env_notify_fn rep_off; /* 16 replication switched off */
    cfg_creator_opt_fn creator_opt; /* 17 the database creator's option record */
    cfg_creator_apply_fn creator_apply; /* 18 hands one option text to the creator */
    cfg_int_notify_fn hj_buf_changed; /* 19 HJ_BUF_GLOBAL_SIZE changed */
    cfg_int_notify_fn hagr_buf_changed; /* 20 HAGR_BUF_GLOBAL_SIZE changed */
    cfg_env_int_fn monitor_start; /* 21 ENABLE_MONITOR became 1 (env, DPC mode) */
    cfg_env_notify_fn monitor_bp_on; /* 22 ENABLE_MONITOR_BP became 1 */
    cfg_timer_repeat_check_fn timer_check; /* 23 repeat-interval check, may be null */
    cfg_text_to_int64_fn text_to_int64; /* 24 text to number */
    cfg_int_notify_fn sort_buf_changed; /* 25 SORT_BUF_GLOBAL_SIZE changed */
    cfg_int_to_int_fn io_page_size_get; /* 26 */
    cfg_int_notify_fn io_page_size_set; /* 27 */
    cfg_ssc_paras_fn ssc_equal_paras; /* 28 parameters a cluster needs equal */
    cfg_sess_para_fn sess_para_change; /* 29 session parameter change */
    cfg_trx_pll_fn trx_parallel_query; /* 30 transaction parallelism */
    cfg_sub_key_fn hmac_key_decipher; /* 31 HMAC key */
    cfg_hook_fn stmt_para_value; /* 32 later: statement-level value */
    cfg_tenant_para_fn tenant_para_query; /* 33 1 when the value is tenant-specific */
    cfg_int_notify_fn monitor_changed; /* 34 ENABLE_MONITOR changed */
    cfg_text_test_fn own_addr; /* 35 non-zero for this host's own address */
    cfg_dcr_grp_list_fn dcr_grp_members; /* 36 registry group members */
    cfg_dcr_ep_get_fn dcr_ep_get; /* 37 registry endpoint record */
    cfg_dcr_ep_grp_fn dcr_ep_grp; /* 38 endpoint's sequence number in its group */
    cfg_dcr_grp_list_fn dcr_grp_eps; /* 39 group's second node list */
    cfg_dcr_inst_grp_fn dcr_inst_grp; /* 40 group of an instance */
    cfg_dcr_grp_exist_fn dcr_grp_exist; /* 41 non-zero when a group kind is present */
    cfg_dcr_open_fn dcr_open; /* 42 open the registry */
    cfg_dcr_grp_get_fn dcr_grp_get; /* 43 group record */
    cfg_dcr_grp_of_node_fn dcr_grp_of_node; /* 44 group of a node, or -1 */
    cfg_text_test_fn dcr_path_check; /* 45 registry path check */
    cfg_dcr_offsets_fn dcr_offsets; /* 46 registry body offsets of opened disks */
    cfg_int_to_int_fn dcr_setup_query; /* 47 second registry header offset by disk version */
    cfg_disk_version_fn dcr_disk_version; /* 48 registry disk version */
    cfg_dcr_reg_open_fn dcr_reg_open; /* 49 open the cluster registry */
    cfg_text_test_fn mal_host_check; /* 50 non-zero when a site's host is usable */
} cfg_hook;

/* The process-wide table; all null until the host installs it. */
XQ_API extern cfg_hook global_cfg_hook;

/* Fills the whole table in slot order (a later call replaces it). Called once by
 * the host before other threads use the engine. */
XQ_API void cfg_dll_hook_init(
    cfg_mem_alloc_fn h0, cfg_mem_free_fn h1, void* h2, cfg_hook_fn h3, cfg_dt_from_text_fn h4,
    cfg_dt_cmp_fn h5, cfg_dt_check_fn h6, cfg_path_exist_fn h7, cfg_path_exist_fn h8, void* h9,
    cfg_int_to_int_fn h10, cfg_timer_period_fn h11, cfg_svr_key_fn h12, cfg_db_key_fn h13,
    cfg_sub_key_fn h14, cfg_sub_key_fn h15, cfg_env_notify_fn h16, cfg_creator_opt_fn h17,
    cfg_creator_apply_fn h18, cfg_int_notify_fn h19, cfg_int_notify_fn h20, cfg_env_int_fn h21,
    cfg_env_notify_fn h22, cfg_timer_repeat_check_fn h23, cfg_text_to_int64_fn h24,
    cfg_int_notify_fn h25, cfg_int_to_int_fn h26, cfg_int_notify_fn h27, cfg_ssc_paras_fn h28,
    cfg_sess_para_fn h29, cfg_trx_pll_fn h30, cfg_sub_key_fn h31, cfg_hook_fn h32,
    cfg_tenant_para_fn h33, cfg_int_notify_fn h34, cfg_text_test_fn h35, cfg_dcr_grp_list_fn h36,
    cfg_dcr_ep_get_fn h37, cfg_dcr_ep_grp_fn h38, cfg_dcr_grp_list_fn h39, cfg_dcr_inst_grp_fn h40,
    cfg_dcr_grp_exist_fn h41, cfg_dcr_open_fn h42, cfg_dcr_grp_get_fn h43,
    cfg_dcr_grp_of_node_fn h44, cfg_text_test_fn h45, cfg_dcr_offsets_fn h46, cfg_int_to_int_fn h47,
    cfg_disk_version_fn h48, cfg_dcr_reg_open_fn h49, cfg_text_test_fn h50);

/* Host and port of the storage server of endpoint ep_no from the cluster registry.
 * Outputs first: *found 0, host empty, *port -1. Without an ASM group in the
 * registry: one WARNING event-log line, 0 with *found 0. Otherwise *found 1 and the
 * endpoint's host (REQUIRES host of CFG_DCR_EP_HOST_MAX + 1 bytes) and port (the
 * registry file's ASM port, else the endpoint record's). A failing registry call
 * returns its code with the catalogue text in err_buf (REQUIRES err_buf of
 * XQERR_MSG_MAX + 1 bytes; *err_len its length). A missing hook gives
 * CFG_ERR_NO_HOOK. */
XQ_API int32_t cfg_get_asm_host_from_dcr(xqenv* env, const char* caller, int32_t ep_no,
                                         int32_t* found, char* host, int32_t* port, char* err_buf,
                                         uint32_t* err_len);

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

/* ================================================================ control file
 *
 * The control file "xq.ctl" (CTL_PATH) is the binary catalogue of the server's
 * storage: tablespaces with their data files, mirror paths and huge-data paths,
 * huge tablespaces with their directories, and the database-wide values. File
 * layout: a 2048-byte header and a body of six sections (tablespaces, huge
 * tablespaces, mirror paths, record times, further huge-tablespace paths, zero
 * padding); the header carries the body length, three section offsets and a
 * one-byte XOR checksum of the body; the total length is a multiple of 512. All
 * integers are little-endian at explicit offsets.
 *
 * In memory a file is one `ctl_info` record (owner of its tablespace and huge-
 * tablespace lists). Every change runs one cycle: get (the control-file mutex is
 * taken and the file read), record operations, flush (written to every registered
 * path), destroy (record freed, mutex released). Records are never kept between
 * cycles. The temporary control file "xqtemp.ctl" has the same format, its own
 * path list and its own mutex; no operation holds both mutexes.
 *
 * Locking: the two path lists with their mutexes are process-wide; the mutexes are
 * created on first use, so a path may be registered before ctl_sys_init. Record
 * operations expect the caller to hold the mutex of the get that produced the
 * record. ctl_read_from_file, ctl_write_to_file and the backup functions take no
 * lock. Server-side only: a client never registers a control file.
 *
 * Stops: a file that cannot be opened under strict 1, a checksum that never
 * matches under strict 1, a read-back that differs after a write, a get that fails
 * six times and a flush that writes no file end the process (xq_sys_halt). */

#define CTL_HEAD_LEN 2048u
#define CTL_BODY_MAX 67108864u
#define CTL_TS_REC_LEN 288u
#define CTL_FIL_REC_LEN 284u
#define CTL_HPATH_REC_LEN 268u
#define CTL_NAME_MAX 128u /* characters of a name */
#define CTL_PATH_MAX 256u /* characters of a path */
#define CTL_KEY_MAX 148u /* bytes of a tablespace key */
#define CTL_TIME_FLAG 0xAAu /* header byte 161: section 4 present */
#define CTL_MPATH_FLAG 31u /* header byte 265: section 5 present */
#define CTL_TSID_SYS 2u /* the per-node tablespace */
#define CTL_TSID_NODE_BASE 65518u /* ids from here name tablespace 2 of a node */
#define CTL_TSID_MIN 5u /* lowest id the free-id search hands out */
#define CTL_HTS_FREE_SLOTS 127u /* path slots of a huge tablespace made without a path */

/* Results. */
#define CTL_ERR_DAMAGED (-105) /* no registered path read; damaged file */
#define CTL_ERR_NO_MEM (-503)
#define CTL_ERR_OPEN (-2191) /* opening or creating the file failed */
#define CTL_ERR_TS_EXIST (-3401)
#define CTL_ERR_HALT_OPEN (-4546) /* halt code of an open failure under strict 1 */
#define CTL_ERR_WRITE (-4548)
#define CTL_ERR_PATH_LONG (-4552) /* backup or safety-copy path over 256 characters */
#define CTL_ERR_NO_TS (-4564) /* no such tablespace; no valid free id */
#define CTL_ERR_TOO_LONG (-6108) /* name, path or key longer than its field */
#define CTL_ERR_NO_TS_STATE (-8250)
#define CTL_NO_BAK_DIR 100 /* backup directory missing (collecting) */

typedef struct ctl_fil {
    uint32_t id;
    char path[CTL_PATH_MAX + 1];
    char mirror[CTL_PATH_MAX + 1]; /* empty: no mirror */
    uint32_t fil_param1; /* the file keeps the low byte */
    uint32_t fil_param2;
    uint32_t fil_param3;
    uint32_t fil_param4; /* the file keeps bit 0 */
    uint32_t fil_param5;
    xqtime ctime;
    xqtime mtime;
    struct ctl_fil* prev;
    struct ctl_fil* next;
} ctl_fil;

typedef struct ctl_huge_path {
    char path[CTL_PATH_MAX + 1];
    xqtime ctime;
    xqtime mtime;
    struct ctl_huge_path* prev;
    struct ctl_huge_path* next;
} ctl_huge_path;

typedef struct ctl_ts {
    uint16_t id; /* 0 is SYSTEM */
    uint16_t state;
    char name[CTL_NAME_MAX + 1];
    char name2[CTL_NAME_MAX + 1];
    char cipher_name[CTL_NAME_MAX + 1]; /* empty for a plain tablespace */
    uint8_t key[CTL_KEY_MAX]; /* stored as given; never logged */
    uint32_t key_len;
    uint16_t seqno; /* node of a per-node tablespace 2 */
    xqtime ctime;
    xqtime mtime;
    uint16_t ts_param1;
    uint32_t ts_param2; /* the file keeps the low byte */
    uint32_t huge_flag; /* the file keeps the low byte */
    uint16_t ts_param3;
    uint16_t ts_param4; /* the file keeps the low byte */
    uint32_t n_fil;
    ctl_fil* fil_first;
    ctl_fil* fil_last;
    uint32_t n_huge_path; /* at most 255 in a file */
    ctl_huge_path* hp_first;
    ctl_huge_path* hp_last;
    struct ctl_ts* prev;
    struct ctl_ts* next;
} ctl_ts;

typedef struct ctl_hts {
    char name[CTL_NAME_MAX + 1];
    uint16_t id;
    uint16_t n_path;
    uint16_t path_cap; /* slots of the path table */
    char** paths; /* path_cap pointers, then path_cap slots of 257 bytes (one block) */
    uint32_t hts_flag; /* the file keeps the low byte */
    xqtime ctime;
    xqtime mtime;
    uint16_t hts_param1;
    uint32_t hts_param2;
    struct ctl_hts* prev;
    struct ctl_hts* next;
} ctl_hts;

typedef struct ctl_info {
    char name[CTL_NAME_MAX + 1];
    uint32_t svr_mode;
    uint32_t oguid;
    uint32_t global_version;
    uint32_t aux_version;
    uint32_t rpkg_version;
    uint32_t db_version;
    uint32_t pseg_version;
    uint32_t sguid;
    uint16_t next_tsid;
    uint16_t next_hts_id;
    uint32_t n_hts;
    ctl_hts* hts_first;
    ctl_hts* hts_last;
    uint32_t n_ts;
    ctl_ts* ts_first;
    ctl_ts* ts_last;
    uint32_t n_node;
    uint16_t max_tsid; /* largest id below 65518 seen by the last read */
    uint16_t max_n_fil; /* largest data-file count of one tablespace, last read */
    uint8_t time_flag;
    uint8_t mpath_flag;
    uint64_t startup_cnt;
    xqtime last_startup_time;
    uint8_t n_copy; /* stored copies on the storage server; 1 otherwise */
    uint8_t db_role;
} ctl_info;

/* A list of control-file paths with its mutex (lock-order level -51) and the free
 * tablespace-id cursor (5 after initialisation). */
typedef struct ctl_path_node {
    char* path;
    struct ctl_path_node* prev;
    struct ctl_path_node* next;
} ctl_path_node;

typedef struct ctl_sys {
    os_mutex2 mutex;
    uint32_t count;
    ctl_path_node* head;
    ctl_path_node* tail;
    uint16_t tsid_cursor;
} ctl_sys;

/* ---- format */

/* XOR of len bytes of buf into start; the low byte. */
XQ_API uint8_t ctl_calc_chksum(uint8_t start, const uint8_t* buf, uint32_t len);
/* Bytes a file of info needs at most, a multiple of 512 (never below the written
 * length). */
XQ_API uint32_t ctl_info_len_calc(const ctl_info* info);
/* The file image of info into buf (cap bytes, REQUIRES cap >= ctl_info_len_calc);
 * sets info's time_flag and mpath_flag. 0 with *len the padded total, or
 * CTL_ERR_TOO_LONG when a count does not fit its field. */
XQ_API int32_t ctl_info_build_image(ctl_info* info, uint8_t* buf, uint32_t cap, uint32_t* len);
/* A record from a header (2048 bytes) and a body of body_len bytes (checked header
 * and checksum are the caller's), records without times taking now. Every count,
 * length and offset is checked against body_len. 0 with *out (free with
 * ctl_info_destory_low), CTL_ERR_DAMAGED (the reason logged with path) or
 * CTL_ERR_NO_MEM. */
XQ_API int32_t ctl_info_parse_image(const uint8_t* head, const uint8_t* body, uint32_t body_len,
                                    const xqtime* now, uint8_t n_copy, const char* path,
                                    ctl_info** out);

/* ---- the main path list, reading, writing, backups */

/* Without effect when DPC_MODE is 3; else the mutex (level -51), an empty list and
 * cursor 5. */
XQ_API void ctl_sys_init(void);
/* Frees every path node (the mutex lives for the process); nothing on DPC_MODE 3. */
XQ_API void ctl_sys_destory(void);
/* The list, or null when DPC_MODE is 3. */
XQ_API ctl_sys* ctl_sys_get(void);
XQ_API void ctl_sys_enter(void);
XQ_API void ctl_sys_exit(void);
/* 1 when path is registered (byte for byte), else 0. */
XQ_API int32_t ctl_sys_file_exist(const char* path);
/* Registers path: a normal path must exist unless force is not 0; once a path is
 * registered any further one is ignored (the list holds at most one). */
XQ_API void ctl_sys_add_file(const char* path, int32_t force);

/* Reads one file into a new record (*out; null on failure). 0, CTL_ERR_OPEN or
 * CTL_ERR_DAMAGED; strict 1 stops the process on an open failure and after four
 * checksum passes. Copies of a storage-server file are tried in turn. No lock. */
XQ_API int32_t ctl_read_from_file(xqenv* env, const char* path, ctl_info** out, int32_t strict);
/* Writes info to path with a safety copy beside it, truncation, a read-back check
 * (a mismatch stops the process) and a timed backup into CTL_BAK_PATH. file and
 * line name the caller in log lines. 0, CTL_ERR_PATH_LONG, CTL_ERR_OPEN,
 * CTL_ERR_WRITE or -1. */
XQ_API int32_t ctl_write_to_file(xqenv* env, const char* path, const char* file, int32_t line,
                                 ctl_info* info);

/* Takes the mutex and reads the registered paths until one reads: 0 with *out and
 * the mutex held, or CTL_ERR_DAMAGED with the mutex released. */
XQ_API int32_t ctl_info_get_low(xqenv* env, ctl_info** out, int32_t strict);
/* ctl_info_get_low, retried every 500 ms; the sixth failure stops the process.
 * Returns 0 with the mutex held. */
XQ_API int32_t ctl_info_get(xqenv* env, ctl_info** out);
/* The get before a backup: waits a little for a missing file; 0 with the mutex
 * held, or CTL_ERR_DAMAGED. */
XQ_API int32_t ctl_info_get_for_backup(xqenv* env, ctl_info** out);
/* Frees info and releases the mutex. */
XQ_API void ctl_info_destory(ctl_info* info);
/* Publishes the start-up values and writes info to every registered path; a path
 * that fails is dropped. 0 when one write succeeded (or none is registered), else
 * the last failure. */
XQ_API int32_t ctl_info_flush_low(xqenv* env, const char* file, int32_t line, ctl_info* info);
/* ctl_info_flush_low; a failure stops the process. */
XQ_API int32_t ctl_info_flush_inner(xqenv* env, const char* file, int32_t line, ctl_info* info);

/* Local time now as "%04d%02d%02d%02d%02d%02d_%06d" (21 characters) into out
 * (REQUIRES 22 bytes); returns out. */
XQ_API char* ctl_get_local_time_str(xqenv* env, char* out);
/* A timed backup "dir/xq_<stamp>.ctl" of the image buf; never for "xqtemp*" files
 * or an empty directory. 0, CTL_ERR_PATH_LONG or -1. */
XQ_API int32_t ctl_backup(xqenv* env, const char* ctl_path, const char* bak_dir, int32_t n_copy,
                          const uint8_t* buf, uint32_t len);

typedef struct ctl_bak_node {
    char* name;
    struct ctl_bak_node* prev;
    struct ctl_bak_node* next;
} ctl_bak_node;
typedef struct ctl_bak_lst {
    uint32_t count;
    ctl_bak_node* head;
    ctl_bak_node* tail;
} ctl_bak_lst;
/* The names of readable control files "*.ctl" in dir, ascending without regard to
 * case; 0, or CTL_NO_BAK_DIR when dir does not exist. */
XQ_API int32_t ctl_collect_bak_files(xqenv* env, const char* dir, ctl_bak_lst* lst);
XQ_API void ctl_free_bak_files(ctl_bak_lst* lst);
/* Deletes the oldest backups in dir down to CTL_BAK_NUM; 0 or the collect result. */
XQ_API int32_t ctl_del_bak_files_if_necessary(xqenv* env, const char* dir);

/* The start-up counter and time of the last flushed record (process-wide). */
XQ_API void ctl_set_database_startup_info(uint64_t cnt, const xqtime* time);
XQ_API void ctl_get_database_startup_info(uint64_t* cnt, xqtime* time);

/* ---- record operations (caller holds the record and its mutex) */

XQ_API void* ctl_mem_alloc(size_t size); /* null for 0 bytes */
XQ_API void ctl_mem_free(void* ptr);

/* A zeroed record with empty lists and n_copy 1, or null. */
XQ_API ctl_info* ctl_info_create(void);
/* Frees every list of info and info (no file is deleted); null is ignored. */
XQ_API void ctl_info_destory_low(ctl_info* info);

XQ_API ctl_ts* ctl_find_ts_by_id_low(ctl_info* info, uint16_t id, uint16_t seqno);
/* Ids 65518 and above name tablespace 2 of node 65534 - id. */
XQ_API ctl_ts* ctl_find_ts_by_id(ctl_info* info, uint32_t id);
XQ_API ctl_fil* ctl_ts_find_file_by_id_low(ctl_ts* ts, uint32_t file_id);
XQ_API ctl_fil* ctl_find_file_by_id_low(ctl_info* info, uint16_t ts_id, uint16_t seqno,
                                        uint32_t file_id);
XQ_API ctl_fil* ctl_find_file_by_id(ctl_info* info, uint16_t ts_id, uint32_t file_id);
XQ_API ctl_fil* ctl_find_file_by_name(ctl_info* info, uint16_t ts_id, uint16_t seqno,
                                      const char* path);

/* Insert in id order. 0, CTL_ERR_TS_EXIST, CTL_ERR_TOO_LONG (name, name2 or
 * cipher name over 128, key over 148 bytes; nothing changed) or CTL_ERR_NO_MEM. */
XQ_API int32_t ctl_add_table_space_low(ctl_info* info, uint16_t id, uint16_t seqno,
                                       uint16_t ts_param3, uint16_t state, const char* name,
                                       const char* name2, const char* cipher_name,
                                       const uint8_t* key, uint32_t key_len, const xqtime* ctime,
                                       const xqtime* mtime, uint16_t ts_param4);
XQ_API int32_t ctl_add_table_space_ex_low(ctl_info* info, uint16_t id, uint16_t seqno,
                                          uint16_t ts_param3, uint16_t state, const char* name,
                                          const char* name2, const char* cipher_name,
                                          const uint8_t* key, uint32_t key_len, const xqtime* ctime,
                                          const xqtime* mtime, uint16_t ts_param1,
                                          uint32_t ts_param2, uint16_t ts_param4);
XQ_API int32_t ctl_add_table_space(xqenv* env, ctl_info* info, uint16_t id, uint16_t state,
                                   const char* name, const char* name2, const char* cipher_name,
                                   const uint8_t* key, uint32_t key_len, uint16_t ts_param4);
XQ_API int32_t ctl_add_table_space_ex(xqenv* env, ctl_info* info, uint16_t id, uint16_t state,
                                      const char* name, const char* name2, const char* cipher_name,
                                      const uint8_t* key, uint32_t key_len, uint16_t ts_param1,
                                      uint32_t ts_param2, uint16_t ts_param4);
XQ_API int32_t ctl_reset_ts(ctl_ts* ts, uint16_t ts_param3, uint16_t state, const char* name,
                            const char* name2, const char* cipher_name, const uint8_t* key,
                            uint32_t key_len, const xqtime* mtime, uint16_t ts_param4);
XQ_API int32_t ctl_reset_ts_ex(ctl_ts* ts, uint16_t ts_param3, uint16_t state, const char* name,
                               const char* name2, const char* cipher_name, const uint8_t* key,
                               uint32_t key_len, uint16_t ts_param1, uint32_t ts_param2,
                               const xqtime* mtime, uint16_t ts_param4);
XQ_API int32_t ctl_del_table_space_low(ctl_info* info, uint16_t id, uint16_t seqno,
                                       int32_t del_files, int32_t del_dirs);
XQ_API int32_t ctl_del_table_space(ctl_info* info, uint32_t id);

/* Appends a data file (mirror may be null). 0, CTL_ERR_NO_TS, CTL_ERR_TOO_LONG or
 * CTL_ERR_NO_MEM. */
XQ_API int32_t ctl_add_file_low(ctl_info* info, uint16_t ts_id, uint16_t seqno, uint32_t file_id,
                                const char* path, const char* mirror, uint32_t fil_param1,
                                uint32_t fil_param2, uint32_t fil_param3, const xqtime* ctime,
                                const xqtime* mtime, uint32_t fil_param4);
/* ctl_add_file_low with seqno KLT_SEQNO and both times now. */
XQ_API int32_t ctl_add_file(xqenv* env, ctl_info* info, uint16_t ts_id, uint32_t file_id,
                            const char* path, const char* mirror, uint32_t fil_param1,
                            uint32_t fil_param2, uint32_t fil_param3, uint32_t fil_param4);
XQ_API int32_t ctl_reset_file(ctl_info* info, uint16_t ts_id, ctl_fil* fil, const char* path,
                              const char* mirror, uint32_t fil_param1, uint32_t fil_param2,
                              uint32_t fil_param3, const xqtime* mtime);
XQ_API int32_t ctl_del_file_low(ctl_info* info, uint16_t ts_id, uint16_t seqno, uint32_t file_id,
                                int32_t del_file, const xqtime* mtime);
XQ_API int32_t ctl_del_file(ctl_info* info, uint16_t ts_id, uint32_t file_id, const xqtime* mtime);
XQ_API int32_t ctl_rename_ts_name_low(ctl_info* info, uint16_t id, uint16_t seqno, const char* name,
                                      const xqtime* mtime);
XQ_API int32_t ctl_rename_ts_name(ctl_info* info, uint16_t id, const char* name,
                                  const xqtime* mtime);

/* Huge-data paths. */
XQ_API int32_t ctl_check_huge_size_flag(xqenv* env, ctl_info* info, uint16_t id, uint16_t seqno,
                                        int32_t* flag);
XQ_API int32_t ctl_ts_add_huge_path_low(ctl_info* info, uint16_t id, uint16_t seqno,
                                        const char* path, uint32_t flag, const xqtime* ctime,
                                        const xqtime* mtime);
XQ_API int32_t ctl_ts_add_huge_path(xqenv* env, ctl_info* info, uint16_t id, const char* path,
                                    uint32_t flag);
XQ_API int32_t ctl_ts_reset_huge_path(ctl_ts* ts, const char* const* paths, uint16_t count,
                                      uint32_t flag, const xqtime* time);
XQ_API int32_t ctl_drop_ts_huge_path(xqenv* env, ctl_info* info, uint16_t id);
XQ_API uint32_t ctl_calc_ts_with_huge_path(const ctl_info* info);

/* Huge tablespaces. */
XQ_API int32_t ctl_add_huge_table_space_low(ctl_info* info, uint16_t id, const char* name,
                                            const char* path, uint32_t hts_flag,
                                            const xqtime* ctime, const xqtime* mtime,
                                            uint16_t hts_param1, uint32_t hts_param2);
XQ_API int32_t ctl_add_hts_path(ctl_info* info, uint16_t id, const char* path, int32_t grow,
                                const xqtime* mtime);
XQ_API ctl_hts* ctl_find_hts_by_id(ctl_info* info, uint16_t id);
XQ_API int32_t ctl_path_create_for_hts(const char* dir, const char* base_path);

XQ_API void ctl_fil_destory(ctl_fil* fil, int32_t del);
XQ_API void ctl_huge_path_destory(ctl_huge_path* hp, int32_t del);
XQ_API void ctl_ts_destory(ctl_ts* ts, int32_t del_files, int32_t del_dirs);

/* ---- self-contained operations (each runs get, change, flush, destroy) */

XQ_API int32_t ctl_get_next_tsid(xqenv* env, uint16_t* id);
XQ_API uint16_t ctl_get_next_tsid_with_check(xqenv* env, ctl_info* info);
XQ_API uint16_t ctl_read_next_tsid(xqenv* env);
XQ_API int32_t ctl_adjust_next_tsid(xqenv* env, uint16_t id);
XQ_API int32_t ctl_rename_file_name_low(xqenv* env, uint16_t ts_id, uint16_t seqno,
                                        uint32_t file_id, const char* old_path,
                                        const char* new_path, const xqtime* mtime);
XQ_API int32_t ctl_rename_file_name(xqenv* env, uint16_t ts_id, uint32_t file_id,
                                    const char* old_path, const char* new_path,
                                    const xqtime* mtime);
XQ_API int32_t ctl_get_svr_mode(xqenv* env);
XQ_API int32_t ctl_set_svr_mode(xqenv* env, uint32_t mode);
XQ_API int32_t ctl_set_db_role(xqenv* env, uint8_t role);
XQ_API int32_t ctl_info_get_db_role(xqenv* env, uint8_t* role);
XQ_API int32_t ctl_get_oguid(xqenv* env);
XQ_API int32_t ctl_set_oguid(xqenv* env, uint32_t value);
XQ_API int32_t ctl_get_sguid(xqenv* env);
XQ_API int32_t ctl_get_n_copy(xqenv* env);
XQ_API int32_t ctl_file_exist(xqenv* env, const char* path);
XQ_API int32_t ctl_info_disable_mirror_file(xqenv* env, uint16_t ts_id, uint32_t file_id,
                                            const xqtime* time);
XQ_API int32_t ctl_update_ts_state(xqenv* env, uint32_t ts_id, uint16_t state, const xqtime* time);

/* ---- the temporary control file: its own list and mutex, same format */

XQ_API void temp_ctl_sys_init(void);
XQ_API void temp_ctl_sys_destory(void);
XQ_API ctl_sys* temp_ctl_sys_get(void);
XQ_API void temp_ctl_sys_enter(void);
XQ_API void temp_ctl_sys_exit(void);
XQ_API int32_t temp_ctl_sys_file_exist(const char* path);
XQ_API void temp_ctl_sys_add_file(const char* path, int32_t force);
/* As ctl_info_get_low: a missing file is skipped unless strict. */
XQ_API int32_t temp_ctl_info_get_low(xqenv* env, ctl_info** out, int32_t strict);
/* Retried every 500 ms; the sixth failure stops the process. */
XQ_API int32_t temp_ctl_info_get(xqenv* env, ctl_info** out);
/* Null does nothing (and releases nothing); else frees and releases the mutex. */
XQ_API int32_t temp_ctl_info_destory(ctl_info* info);
/* Writes to every registered path, dropping a failing one; no write at all stops
 * the process. */
XQ_API int32_t temp_ctl_info_flush_low(xqenv* env, ctl_info* info);
XQ_API int32_t temp_ctl_file_exist(const char* path, ctl_info* info);
XQ_API int32_t temp_ctl_add_file_low(ctl_info* info, uint16_t ts_id, uint16_t seqno,
                                     uint32_t file_id, const char* path, const char* mirror,
                                     uint32_t fil_param1, uint32_t fil_param2, uint32_t fil_param3,
                                     const xqtime* ctime, const xqtime* mtime, uint32_t fil_param4,
                                     uint32_t fil_param5);
/* Renames each registered path to "<dir>/xqtemp<KLT_SEQNO>.ctl"; 0. */
XQ_API int32_t temp_ctl_path_adjust_for_klt(xqenv* env);

/* ================================================================ system information page
 *
 * Page 4 of the SYSTEM tablespace's first data file (tablespace 0, file 0, found
 * through the control file) and its optional mirror hold the settings fixed when
 * the database was created. The start-up read probes the page size from the file
 * header (page 0: page size at 132, extent size at 136, log page size at 138),
 * verifies page 4 (main copy, else mirror), may upgrade and rewrite it on the
 * writable path, fills an `ini_sysinfo` record (keys deciphered through the host's
 * key hooks 12-15 and 31) and applies it to the running set. Runs single-threaded
 * at server start. A client never calls it.
 *
 * Check words (policy = PAGE_CHKSUM_POLICY of the running set; DFS_INI 1 accepts
 * every page): policy 0 and every 4096-byte page keep one CRC-32 word at 24 over the
 * page without its last 8 bytes, computed with the word itself zero (a stored 0 is
 * accepted); policy 1 keeps one word at the end of every 4096-byte slice, the bytes
 * it replaced in a table before the final word at page size - 12. Verifying under
 * policy 1 restores those bytes in the buffer. */

#define INI_ERR_SYS_IO (-122) /* open or read failure */
#define INI_ERR_SYS_MISSING (-124) /* file missing, or no SYSTEM file in the control file */
#define INI_ERR_SYS_INVALID (-128) /* invalid page or header, key failure */
#define INI_ERR_SYS_COPY (-8136) /* no copy passes, or policy mismatch */

#define INI_SYSINFO_CRYPTO_NAME_MAX 131u
#define INI_SYSINFO_KEPT_MAX 132u

typedef struct ini_sys_file_info {
    uint32_t page_size;
    uint16_t extent_size;
    uint16_t log_page_size;
} ini_sys_file_info;

/* The page as read; key members hold deciphered keys and must be wiped by their
 * owner (ini_sysinfo_wipe_keys). */
typedef struct ini_sysinfo {
    uint32_t case_sensitive;
    uint32_t charset;
    uint32_t usbkey_flag;
    uint32_t external_cipher_id;
    uint32_t external_hash_id;
    char external_crypto_name[INI_SYSINFO_CRYPTO_NAME_MAX + 1];
    uint32_t priv_flag;
    uint32_t page_check;
    uint32_t blank_pad_mode;
    uint32_t char_fix_storage;
    uint32_t sql_log_forbid;
    uint32_t secur_flag;
    uint32_t page_check_id;
    uint32_t enc_extend_size;
    uint32_t check_hash_size;
    uint32_t page_tail_size;
    uint32_t pmnt_magic;
    uint32_t db_magic;
    uint8_t svr_key[CFG_KEY_MAX];
    uint32_t svr_key_len;
    uint8_t db_key[CFG_KEY_MAX];
    uint32_t db_key_len;
    uint8_t rlog_key[CFG_KEY_MAX];
    uint32_t rlog_key_len;
    uint32_t rlog_cipher_id;
    uint8_t block_key[CFG_KEY_MAX];
    uint32_t block_key_len;
    uint32_t block_cipher_id;
    uint32_t slice_size;
    uint32_t kept_372;
    uint32_t kept_376;
    char kept_text[INI_SYSINFO_KEPT_MAX + 1];
    uint32_t kept_509;
    int16_t time_zone;
    uint32_t restrict_dba;
    uint32_t length_in_char;
    uint32_t use_new_hash;
    uint8_t env_label;
    uint8_t enable_audit;
    uint8_t huge_with_delta;
    uint8_t rlog_gen_for_huge;
    uint8_t pseg_mgr;
    uint8_t cur_format;
    uint8_t sec_2378[4]; /* bytes 2378 to 2381 */
    uint8_t sec_2383[6]; /* bytes 2383 to 2388 */
    uint8_t dpc_mode;
    uint32_t dpc_magic;
    uint8_t svi;
    uint8_t raft_shadow;
    uint8_t pwd_verification;
    uint8_t hmac_key[CFG_HMAC_KEY_MAX];
    uint32_t hmac_key_len;
    uint8_t enable_mac;
    uint8_t restrict_localhost;
    uint8_t tenancy;
    uint16_t chksum_policy;
    uint8_t lockid_mode;
    uint16_t kept_3317;
    uint8_t kept_3323;
} ini_sysinfo;

/* 1 for 4096, 8192, 16384 and 32768. */
XQ_API int32_t ini_page_size_is_valid(uint32_t size);
/* 1 when the page's check words are right (may restore slice bytes), else 0. */
XQ_API int32_t ini_check_code(uint8_t* page, uint32_t page_size);
/* Writes the check words of the page. */
XQ_API void ini_set_check_code(uint8_t* page, uint32_t page_size);
/* Page size from the header of the file at path: 0, INI_ERR_SYS_IO or
 * INI_ERR_SYS_MISSING (text on standard error and in the event log). */
XQ_API int32_t ini_get_sys_page_size(xqenv* env, const char* path, uint32_t* page_size);
/* The start-up read: control file, page, record (rec may be null: a local one whose
 * keys are wiped), running set. writable 1 may rewrite the page. 0 or a code. */
XQ_API int32_t ini_sysinfo_read_and_check(xqenv* env, int32_t writable, ini_sysinfo* rec);
/* The buffer-pool node's read-only path (page size, magics and a few bytes). */
XQ_API int32_t ini_sysinfo_read_for_bp(xqenv* env, uint32_t page_size, uint32_t* pmnt_magic,
                                       uint32_t* db_magic, uint8_t* dpc_mode, uint8_t* huge_delta,
                                       uint8_t* huge_redo, uint8_t* page_check,
                                       uint32_t* hdr_page_size, uint16_t* extent_size,
                                       uint16_t* log_page_size, int32_t mode, int32_t hdr_flag);
/* The record from a page image of at least 3324 bytes (REQUIRES). 0 or
 * INI_ERR_SYS_INVALID (a length byte larger than its field, a key failure, a page
 * check id without check kind 2). */
XQ_API int32_t ini_fill_sysinfo2(xqenv* env, ini_sysinfo* rec, const uint8_t* page);
XQ_API int32_t ini_fill_sysinfo2_low(xqenv* env, ini_sysinfo* rec, const uint8_t* page,
                                     const uint8_t* key_file, uint32_t key_file_len);
XQ_API void ini_sysinfo_wipe_keys(ini_sysinfo* rec);
XQ_API int32_t ini_sysinfo_get_system_path(xqenv* env, ctl_info* ctl, char* path, char* mirror);
XQ_API int32_t ini_sysinfo_open_file(xqenv* env, const char* path, const char* mirror, int32_t* h,
                                     int32_t* mh);
XQ_API int32_t ini_page_read(xqenv* env, int32_t h, int32_t mh, uint32_t len, int64_t off,
                             uint8_t* buf, uint8_t* mbuf, int32_t* ok, int32_t* mok);
XQ_API int32_t ini_sysinfo_page_read(xqenv* env, int32_t h, int32_t mh, uint32_t page_size,
                                     int32_t* used, uint8_t* buf, uint8_t* mbuf);
XQ_API int32_t ini_sysinfo_read(xqenv* env, const char* path, const char* mirror,
                                ini_sys_file_info* geo, ini_sysinfo* rec, int32_t writable,
                                uint32_t rpkg_version, uint32_t db_version);
XQ_API int32_t ini_sysinfo_adjust_global_ini(xqenv* env, const ini_sys_file_info* geo,
                                             const ini_sysinfo* rec, uint32_t global_version,
                                             uint32_t db_version, uint32_t pseg_version,
                                             uint32_t n_node, uint32_t aux_version,
                                             uint32_t rpkg_version, int32_t writable);
XQ_API int32_t ini_other_init_after_sysinfo_read(void);
XQ_API int32_t ini_pre_check_db_first_startup(uint32_t db_version, const uint8_t* page);
XQ_API void ini_sysinfo_modify_if_neccessary(uint8_t* page);
XQ_API int32_t ini_sysinfo_modify_for_rpkg_upgrade(xqenv* env, int32_t h, int32_t mh, uint8_t* page,
                                                   uint32_t page_size, uint32_t rpkg_version,
                                                   int32_t used);
XQ_API void ini_sysinfo_modify_for_secini(uint8_t* page);
XQ_API int32_t ini_sysinfo_bp_size_read(xqenv* env, const char* path, const char* mirror,
                                        uint32_t* page_size, uint16_t* extent_size,
                                        uint16_t* log_page_size);
XQ_API int32_t ini_sysinfo_bp_magic_read(xqenv* env, const char* path, const char* mirror,
                                         uint32_t page_size, uint32_t* pmnt_magic,
                                         uint32_t* db_magic, uint8_t* dpc_mode, uint8_t* huge_delta,
                                         uint8_t* huge_redo, uint8_t* page_check);
XQ_API void ini_set_dpc_switch_flag(uint32_t value);
XQ_API void ini_set_dpc_magic(uint32_t value);
XQ_API void sys_set_global_pseg_recv_times(int32_t count);
XQ_API void ini_set_sysinfo_load(void);
/* Stores value as running and file value of n when within the row's bounds. */
XQ_API void ini_set_secini(uint32_t n, int32_t value);
/* Key files of SYSTEM_PATH: 1 when read (len in: room, out: bytes), else 0. */
XQ_API int32_t ini_get_dbctrl_svr_key_file_cipher(xqenv* env, uint8_t* buf, uint32_t* len,
                                                  uint8_t* n_copy, int32_t copy);
XQ_API int32_t ini_get_dbctrl_svr_key_external_cipher(xqenv* env, uint8_t* buf, uint32_t* len);
XQ_API int32_t ini_sysinfo_get_svrkey_file_for_sbpc(xqenv* env, uint8_t* buf, uint32_t* len);

/* ================================================================ derived values
 *
 * Accessors over the running set; no lock. In a process that read no parameter
 * file every input is 0: the page-size formulas then work on 0 (unsigned), the
 * checkpoint values answer -2, the real redo parallel number 1, the asynchronous
 * suspend time-out 15, the backup cipher 2052 and hash 4608, every predicate 0.
 * ini_get_global_version_str copies at most size characters and a terminator
 * (REQUIRES size + 1 bytes). ini_get_instance_addr fills an empty INSTANCE_ADDR with
 * the first non-loopback local IPv4 address. ini_ctl_update_db_version records a
 * new database version in the control file (failures only logged; answers 0).
 * The MySQL predicates: COMPATIBLE_MODE 4 and the strict bit (2, 4, 8, 16) clear in
 * the statement's strict word, else MY_STRICT_TABLES; the tenant form reads both
 * through the overlay-aware getter. */
XQ_API uint32_t ini_get_global_version(void);
XQ_API uint32_t ini_get_db_version(void);
XQ_API uint32_t ini_get_pseg_version(void);
XQ_API uint32_t ini_get_db_magic(void);
XQ_API uint32_t ini_get_pmnt_magic(void);
XQ_API char* ini_get_global_version_str(char* buf, uint32_t size);
XQ_API void ini_set_db_version_ddl_lock(int32_t value);
XQ_API int32_t ini_get_db_version_ddl_lock(void);
XQ_API int32_t ini_ctl_update_db_version(xqenv* env, uint32_t version);
XQ_API const char* ini_get_instance_name(void);
XQ_API int32_t ini_get_instance_port(void);
XQ_API const char* ini_get_instance_addr(void);
XQ_API int32_t ini_get_global_page_tail_size(void);
XQ_API void ini_set_global_page_size(int32_t size);
XQ_API int64_t ini_get_page_free_size(void);
XQ_API uint32_t ini_get_max_rec_len(void);
XQ_API uint32_t ini_get_max_data_len(void);
XQ_API uint32_t ini_get_max_innr_data_len(void);
XQ_API uint16_t ini_get_global_extent_size(void);
XQ_API uint16_t ini_get_global_log_page_size(void);
XQ_API uint32_t ini_calc_page_tail_size(uint32_t base);
XQ_API int32_t ini_check_global_page_enc_slice_size(uint32_t value);
XQ_API int64_t ini_get_cur_time(void);
XQ_API int32_t ini_get_timer_flag(void);
XQ_API char* ini_get_svr_log_name(void);
XQ_API int32_t ini_get_svr_log_switch_count(void);
XQ_API int32_t ini_commit_batch_get(void);
XQ_API int32_t ini_commit_batch_timeout_get(void);
XQ_API int32_t ini_get_ckpt_interval(void);
XQ_API int32_t ini_get_utl_file_ora(void);
XQ_API int32_t is_raft_shadow(void);
XQ_API int32_t ini_get_dpc_mode(void);
XQ_API int32_t ini_get_dpc_log_interval(void);
XQ_API uint32_t ini_get_dpc_magic(void);
XQ_API uint8_t ini_get_dpc_switch_flag(void);
XQ_API ini_info* ini_info_get(void);
XQ_API int32_t ini_get_test_mode(void);
XQ_API int32_t sys_get_pseg_recv_times(void);
XQ_API int32_t ini_get_duplicate_systables_exist(void);
XQ_API void ini_set_duplicate_systables_exist(int32_t value);
XQ_API uint64_t ini_get_redo_until_lsn(void);
XQ_API int32_t ini_get_ckpt_rlog_size(void);
XQ_API int32_t ini_get_ckpt_dirty_pages(void);
XQ_API int32_t ini_get_dpc_mode_by_name(const char* name);
XQ_API int32_t ini_enable_monitor_time(void);
XQ_API int32_t ini_enable_monitor_sync_event(void);
XQ_API int32_t ini_enable_monitor_bp(void);
XQ_API int32_t ini_dyn_sql_can_cache(void);
XQ_API int32_t ini_vpd_can_cache(void);
XQ_API int32_t ini_enable_pln_presearch(xqenv* env);
XQ_API uint32_t ini_get_log_in_show_debug(uint32_t bits);
XQ_API uint32_t ini_get_sql_log_mask(void);
XQ_API int32_t ini_get_external_cipher_id_for_backup(xqenv* env);
XQ_API int32_t ini_get_external_hash_id_for_backup(xqenv* env);
XQ_API uint32_t ini_get_real_redos_parallel_num(xqenv* env);
XQ_API uint32_t ini_get_real_redos_recv_pll_num(xqenv* env);
XQ_API uint32_t ini_get_max_redos_parallel_num(xqenv* env);
XQ_API uint32_t ini_get_real_redo_recv_pll_num(xqenv* env);
XQ_API uint32_t ini_rlog_write_timeout_get(xqenv* env);
XQ_API uint32_t ini_calc_suspend_time(xqenv* env, int32_t flag);
XQ_API uint32_t ini_get_async_suspend_timeout(xqenv* env);
XQ_API uint32_t ini_max_scan_pages_get(xqenv* env, uint32_t pages, int32_t unused, int32_t flag);
XQ_API int32_t ini_check_heart_beat(xqenv* env);
XQ_API int32_t ini_get_commit_write_value(xqenv* env);
XQ_API void sys_debug_assert_fault_ex(xqenv* env, const char* msg, int32_t code, int32_t level);
XQ_API int32_t is_dpc_bp(void);
XQ_API int32_t is_dpc_sp(void);
XQ_API int32_t is_dpc_bs(void);
XQ_API int32_t is_dpc_sp_or_bp(void);
XQ_API int32_t is_dpc_sp_or_bs(void);
XQ_API int32_t is_dpc_sp_or_mp(void);
XQ_API int32_t is_dpc_sp_or_mp_or_bs(void);
XQ_API int32_t is_dpc_bp_or_bs(void);
XQ_API int32_t is_dpc_bp_or_mp(void);
XQ_API int32_t is_dpc_bp_or_mp_or_bs(void);
XQ_API int32_t is_dpc_mp_or_bs(void);
XQ_API int32_t ini_is_mysql_div_zero(xqenv* env);
XQ_API int32_t ini_is_mysql_cast_char_compatible(xqenv* env);
XQ_API int32_t ini_is_mysql_cast_charn_compatible(xqenv* env);
XQ_API int32_t ini_is_mysql_fault_tolerant_tenant(xqenv* env);
XQ_API int32_t ini_enable_oracle_date_fmt(void);

/* ================================================================ tenant overlays
 *
 * In a multi-tenant cluster (DPC_MODE 1, DPC_TENANCY on) a tenant may carry its own
 * values: kind 1 nodes hold its file values (read by the file-value getters), kind
 * 2 its running values (read by ini_get_value2 and ini_get_str_value). One
 * process-wide registry of tenant records (ini_tenant_sys_init; before it every
 * lookup finds none) with its mutex; each record has its own mutex; no thread holds
 * both. Tenant ids are taken on their low 16 bits. Texts hold at most 256
 * characters; longer ones are refused. ini_tenant_mod_ini_mem and
 * ini_tenant_clear_ini_mem hand back copies the caller frees with
 * ini_tenant_ini_node_free_low; a failed allocation leaves the record unchanged.
 * Environment slot 38 holds the record of the tenant the environment works for. */

typedef struct tenant_ini tenant_ini;
typedef struct tenant_ini_info tenant_ini_info;
typedef struct tenant_ini_node tenant_ini_node;
typedef struct sess4 sess4;
#define INI_TENANT_TEXT_MAX 256u

XQ_API int32_t ini_tenant_sys_init(xqenv* env);
XQ_API void ini_tenant_sys_deinit(xqenv* env);
XQ_API tenant_ini_info* ini_tenant_sys_get(void);
XQ_API void ini_tenant_sys_enter(void);
XQ_API void ini_tenant_sys_leave(void);
XQ_API tenant_ini* ini_find_tenant_ini_low(uint32_t tenant_id);
XQ_API tenant_ini* ini_find_tenant_ini(uint32_t tenant_id);
/* The record, created and registered when missing; null with *code -503 (no
 * memory) or 0 (registry not set up). */
XQ_API tenant_ini* ini_find_tenant_ini_with_alloc(xqenv* env, uint32_t tenant_id, int32_t* code);
XQ_API tenant_ini* ini_tenant_ini_allc(xqenv* env, uint32_t tenant_id);
XQ_API int32_t ini_tenant_ini_add(tenant_ini* rec);
XQ_API void ini_tenant_ini_remove(tenant_ini* rec);
XQ_API tenant_ini* ini_tenant_ini_cpy(xqenv* env, tenant_ini* rec);
/* flag 0 unregisters first; 1 for unregistered copies. */
XQ_API void ini_tenant_ini_free(xqenv* env, tenant_ini* rec, int32_t flag);
XQ_API void ini_tenant_mutex_create(tenant_ini* rec);
XQ_API void ini_tenant_mutex_free(tenant_ini* rec);
XQ_API void ini_tenant_enter(tenant_ini* rec);
XQ_API void ini_tenant_leave(tenant_ini* rec);
XQ_API tenant_ini_node* ini_find_tenant_ini_node_low(xqenv* env, uint32_t n, int32_t kind,
                                                     tenant_ini* rec);
XQ_API tenant_ini_node* ini_find_tenant_ini_node(xqenv* env, uint32_t n, int32_t kind,
                                                 tenant_ini* rec);
XQ_API tenant_ini_node* ini_tenant_ini_node_allc(xqenv* env, uint32_t n, uint16_t type,
                                                 int32_t kind, const void* value,
                                                 uint32_t tenant_id);
XQ_API int32_t ini_tenant_ini_node_add_low(tenant_ini* rec, tenant_ini_node* node);
XQ_API int32_t ini_tenant_ini_node_remove_low(xqenv* env, tenant_ini* rec, tenant_ini_node* node,
                                              int32_t free_flag);
XQ_API tenant_ini_node* ini_tenant_ini_node_cpy_with_allc(xqenv* env, const tenant_ini_node* node);
XQ_API void ini_tenant_ini_node_free_low(xqenv* env, tenant_ini_node* node);
XQ_API void ini_tenant_ini_node_free(xqenv* env, tenant_ini* rec, tenant_ini_node* node);
/* value points to an int32_t, a double or a text by type (0, 1, 2). */
XQ_API tenant_ini_node* ini_tenant_mod_ini_mem(xqenv* env, uint32_t n, uint16_t type, int32_t kind,
                                               const void* value, tenant_ini* rec);
XQ_API tenant_ini_node* ini_tenant_clear_ini_mem(xqenv* env, uint32_t n, int32_t kind,
                                                 tenant_ini* rec);
XQ_API tenant_ini* ini_xqenv_attr_get_tenant_ini(xqenv* env);
XQ_API void ini_xqenv_attr_set_tenant_ini(xqenv* env, uint32_t tenant_id);
XQ_API void ini_xqenv_attr_set_sess_ex(xqenv* env, sess4* sess);
XQ_API void ini_xqenv_attr_reset_sess(xqenv* env);

/* ================================================================ parameter changes and the file writer
 *
 * A change of parameter name in scope 0 (running value), 1 (running value and
 * "xq.ini") or 2 (the file only). value carries an integer itself, a double or a
 * text by address (by the parameter's type). The file set is re-read from the file
 * before every change, so the written text keeps every other value as the file
 * holds it. The file is replaced whole (temporary file, rename) after a copy
 * "xq.ini.xqbak" beside it. Codes: -3503 bad scope or type, -837 unknown name, -838
 * value refused (also a line the reader would cut), -839 static parameter in
 * memory, -836 fixed parameter in the file, -523 backup or write failed, -140 no
 * file, -503 no memory, CFG_ERR_NO_HOOK a monitoring change without the host's
 * hooks. Takes the configuration mutex (not recursive). */
XQ_API int32_t ini_set_para_value(xqenv* env, int32_t scope, const char* name, uint64_t value);
/* The checks of a change without changing anything; may lower *scope (1 to 0) and
 * set *file_refused; NLS_NUMERIC_CHARACTERS is cut to two characters in place. */
XQ_API int32_t ini_set_para_value_check_valid(xqenv* env, int32_t* scope, uint32_t n,
                                              uint64_t value, int32_t* file_refused);
XQ_API int32_t ini_set_commit_write_value(xqenv* env, const char* text);
XQ_API void ini_set_mem_leak_check(xqenv* env, uint32_t n, int32_t value);
/* Re-reads the parameter file into the file set. REQUIRES the configuration mutex. */
XQ_API int32_t ini_read_tmp_ini_info(xqenv* env);
/* Appends the file text of the file set to str (allocated from alloc). REQUIRES the
 * configuration mutex. */
XQ_API int32_t ini_gen_ini_cache_in_mem(xqenv* env, rt_memobj* alloc, xqstr* str);
XQ_API int32_t ini_gen_tmp_ini_file(const char* path);
/* REQUIRES out of OS_PATH_BUF_SIZE bytes. */
XQ_API char* ini_gen_tmp_ini_path(char* out, const char* tag);
XQ_API void ini_udb_set_visable_in_mem(void* unused, uint8_t visibility);
XQ_API int32_t ini_index_invalid_for_sp(uint32_t n);
/* which 1: the file value (after a re-read), else the running value. */
XQ_API int32_t ini_get_para_value(xqenv* env, int32_t which, const char* name, int32_t* out);
XQ_API int32_t ini_get_para_double_value(xqenv* env, int32_t which, const char* name, double* out);
/* which 1 file text, 2 running text; -3503 also when the text and its terminator do
 * not fit in out_size bytes. */
XQ_API int32_t ini_get_para_string_value(xqenv* env, int32_t which, const char* name, char* out,
                                         uint32_t out_size);
/* File values by number; with env on a multi-tenant MP node a tenant's kind-1 value
 * wins. */
XQ_API int32_t ini_get_tmp_ini_value(xqenv* env, uint32_t n);
XQ_API double ini_get_tmp_ini_double_value(xqenv* env, uint32_t n);
XQ_API const char* ini_get_tmp_ini_str_value(xqenv* env, uint32_t n);

/* ================================================================ session values
 *
 * A session keeps its values in a block of the value-set layout; only the fields
 * of the session-level parameters (alter kinds 3 and 4) are used. The raw
 * accessors take no lock and ignore numbers that are not session-level (the text
 * setter answers INI_ERR_NOT_SESS for any text but SQLTUNE_CATEGORY and
 * BLOCK_ENCRYPTION_MODE, and -838 for a text over 128 characters). ini_get_value:
 * a tenant's running value first (env on a multi-tenant MP node), then the block
 * for session-level parameters, then the running set. The by-name functions take
 * the configuration mutex: -837 unknown, -842 not session-level, -838 out of range
 * or wrong type, -843 floating value out of range, -6803 not floating, -3503 a
 * text that does not fit out_size. The VM lists: 126 VM parameters, 52 a hint may
 * change; the version counter of the system-level VM values is interlocked. */
#define INI_ERR_NOT_SESS (-842)
XQ_API int32_t ini_is_sess_para(uint32_t n);
XQ_API void ini_set_sess_value(xqenv* env, ini_info* block, uint32_t n, int32_t value);
XQ_API void ini_set_sess_value_ex(xqenv* env, ini_info* block, uint32_t n, int32_t value,
                                  int32_t sess_only);
XQ_API void ini_set_sess_value_double(xqenv* env, ini_info* block, uint32_t n, double value);
XQ_API void ini_set_sess_value_double_ex(xqenv* env, ini_info* block, uint32_t n, int32_t sess_only,
                                         double value);
XQ_API int32_t ini_set_sess_value_string(ini_info* block, uint32_t n, const char* text);
XQ_API int32_t ini_set_sess_value_string_ex(ini_info* block, uint32_t n, const char* text,
                                            int32_t sess_only);
XQ_API int32_t ini_get_sess_value(ini_info* block, uint32_t n);
XQ_API double ini_get_sess_value_double(ini_info* block, uint32_t n);
XQ_API const char* ini_get_sess_value_string(ini_info* block, uint32_t n);
XQ_API int32_t ini_get_value(xqenv* env, ini_info* block, uint32_t n);
XQ_API double ini_get_double_value(xqenv* env, uint32_t n);
XQ_API void ini_set_sess_para_value(int32_t* out);
/* What the engine reads of the host's session record handed to ini_set_sess_ini_para_value:
 * its leading word holds the flags of the record that links the session to its host.
 * With INI_SESS_HOST_SKIP_PARA_HOOK set the host applies the change itself, so its
 * session-parameter hook is not asked. The rest of the record is the host's own. */
typedef struct ini_sess_head {
    uint32_t host_flags;
} ini_sess_head;
#define INI_SESS_HOST_SKIP_PARA_HOOK 0x1u
/* sess: null, or a host session record that starts with an ini_sess_head. */
XQ_API int32_t ini_set_sess_ini_para_value(xqenv* env, void* sess, ini_info* block,
                                           const char* name, int64_t value, int32_t sess_only);
XQ_API int32_t ini_set_sess_ini_para_value_string(xqenv* env, ini_info* block, const char* name,
                                                  const char* text, int32_t sess_only);
XQ_API int32_t ini_set_sess_ini_para_value_double(xqenv* env, ini_info* block, const char* name,
                                                  int32_t sess_only, double value);
XQ_API int32_t ini_reset_sess_ini_para_value(xqenv* env, ini_info* block, const char* name);
XQ_API int32_t ini_get_sess_ini_para_value(xqenv* env, ini_info* block, const char* name,
                                           int32_t* out);
XQ_API int32_t ini_get_sess_ini_para_value_double(xqenv* env, ini_info* block, const char* name,
                                                  double* out);
XQ_API int32_t ini_get_sess_ini_para_value_string(xqenv* env, ini_info* block, const char* name,
                                                  char* out, uint32_t out_size);
XQ_API int32_t ini_is_vm_ini(uint32_t n);
XQ_API int32_t ini_is_vm_hint(uint32_t n);
XQ_API int64_t ini_inc_global_vm_sysini_ver(void);
XQ_API int64_t ini_get_global_vm_sysini_ver(void);

/* ================================================================ VM parameter record
 *
 * A running statement reads its parameters from the VM parameter record
 * (xq/ini_vm_rec.h, generated from src/cfg/ini_vm_fields.tsv): session fields from
 * the session block, system fields from the running set (copied only when the
 * version counter changed since this VM's stamp; MY_STRICT_TABLES and
 * ENABLE_MONITOR every time), fixed fields. One VM belongs to one thread; no lock.
 * ini_set_vm_ini_value stores one value (UNDO_RETENTION the only floating one) and
 * adjusts related sizes; the hint setter takes the 52 hint parameters and twelve
 * more and stores without adjusting. Applying a hint list keeps each previous value
 * in saved (an entry from mem; a failed allocation only skips the saving), takes the
 * hints out of the list when remove is set, and adjusts once at the end. */
/* The VM object (include/xq/err.h): stamp of the system fields and the record. */
typedef xqvm ini_vm;

typedef struct ini_hint {
    uint32_t para_no;
    int32_t value;
    struct ini_hint* prev;
    struct ini_hint* next;
} ini_hint;
typedef struct ini_hint_lst {
    uint32_t count;
    ini_hint* first;
    ini_hint* last;
} ini_hint_lst;
typedef struct ini_hint_saved {
    uint32_t para_no;
    int32_t prev_value;
    struct ini_hint_saved* prev;
    struct ini_hint_saved* next;
} ini_hint_saved;
typedef struct ini_hint_saved_lst {
    uint32_t count;
    ini_hint_saved* first;
    ini_hint_saved* last;
} ini_hint_saved_lst;

/* block null: the running set. mode 2 clears ENABLE_TMP_TAB_ROLLBACK. */
XQ_API void ini_init_vm_para_value(xqenv* env, const ini_info* block, ini_vm* vm, int32_t mode);
XQ_API void ini_init_vm_sess_ini(const ini_info* block, ini_vm* vm);
XQ_API void ini_init_vm_sys_ini(xqenv* env, ini_vm* vm);
XQ_API void ini_init_vm_special_ini(xqenv* env, ini_vm* vm, int32_t mode);
XQ_API void ini_adjust_vm_para_value(ini_vm_para* rec);
XQ_API void ini_set_vm_ini_value(ini_vm_para* rec, uint32_t n, int32_t value, double dvalue);
XQ_API void ini_set_vm_ini_hint_value(ini_vm_para* rec, uint32_t n, int32_t value, int32_t* prev);
XQ_API void ini_set_vm_ini_value_from_hint_lst_with_set_org(xqenv* env, ini_vm* vm, rt_memobj* mem,
                                                            ini_hint_lst* hints,
                                                            ini_hint_saved_lst* saved,
                                                            int32_t remove);

/* Values of the running statement and session: the VM's copy when a VM is attached
 * (slot 1), else the session's block (slot 0, sess4.ini_block), else the running
 * set. ini_get_str_add_as_null: 1 when concatenating a null text yields null. */
XQ_API int32_t ini_enable_monitor_sql_exec(const ini_info* block);
XQ_API int32_t ini_get_sql_pln_str_val(xqenv* env, ini_info* block);
XQ_API int32_t ini_get_str_add_as_null_low(int32_t str_null_ops, int32_t compatible_mode);
XQ_API int32_t ini_get_str_add_as_null(const xqvm* vm, xqenv* env);
XQ_API int32_t ini_get_parallel_policy_by_env(xqenv* env);
XQ_API int32_t is_new_lpq_by_env(xqenv* env);
XQ_API int32_t is_trx_pll_validate_by_env(xqenv* env);
XQ_API int32_t ini_is_hp_ddl_lock_mode(xqenv* env);

/* The planner record (xq/ini_vm_rec.h) of one compilation, from block (null: the
 * running set) and the running set, with its derived words; then reset for
 * distributed and new-parallel modes. */
XQ_API void ini_init_pha_para_value(xqenv* env, const ini_info* block, ini_pha_para* out);
XQ_API void ini_reset_pha_ini_for_dpc(ini_pha_para* pha);

/* ================================================================ built-in users' passwords
 *
 * The passwords of the built-in users of a new database, checked in order SYSDBA,
 * SYSAUDITOR, SYSSSO, SYSDBO: two of them, four for program types 5 and 8 with
 * GLOBAL_PRIV_FLAG 1, else three for those types. Rule: 8 to 48 characters, not
 * the user name, both letter cases and a digit; SEC_PRIV_MODE 2 also a special
 * character and needs storage encryption (DB_BLOCK_ENC_ID not 0, else reason 1 and
 * -1). A missing password gives the help text (reason 1, -11519/-11520/-11521), a
 * weak one the password check's code (reason 2, the user's name out). Outputs are
 * cut to their sizes. */
#define INI_ERR_PWD_2 (-11519)
#define INI_ERR_PWD_3 (-11520)
#define INI_ERR_PWD_4 (-11521)
XQ_API int32_t ini_check_eval_validate(xqenv* env, const char* sysdba, const char* sysauditor,
                                       const char* sysssso, const char* sysdbo, int32_t prog_type,
                                       char* user_out, uint32_t user_size, int32_t* reason,
                                       char* msg, uint32_t msg_size);
XQ_API int32_t ini_pwd_not_set_help(int32_t n_users, const char* rule, int32_t* reason, char* msg,
                                    uint32_t msg_size);

/* ================================================================ parameter lists and housekeeping
 *
 * Questions about one parameter number (no lock): shown in listings, forbidden for
 * tenants, message-box, in the host's shared-storage forbid list (set by the host:
 * the array stays the host's, at most 65535 entries searched). Stores into any
 * value set at the row's field (the caller holds the configuration mutex when the
 * set is shared; a text without room is refused with -838). ini_clear_trash frees a
 * set's list storage; ini_destroy / ini_destroy_only_ini end the configuration (the
 * mutex too: nothing may use it afterwards). ini_check_ini_info_t answers 1 when two
 * fields of the layout overlap. */
XQ_API int32_t ini_is_visible(uint32_t n);
XQ_API int32_t ini_is_xqinit_option_ini(uint32_t n);
XQ_API int32_t ini_is_dpc_tenant_forbid_ini(uint32_t n);
XQ_API int32_t ini_is_xbox(uint32_t n);
XQ_API void ini_rac_forbid_set(uint32_t count, const int32_t* numbers);
XQ_API int32_t ini_rac_forbid_ini(uint32_t n);
XQ_API uint32_t ini_item_is_hiden(uint8_t flags);
XQ_API int32_t ini_can_not_modify(uint32_t n);
XQ_API int32_t ini_is_sys_para(uint32_t n);
XQ_API int32_t ini_check_memonly(xqenv* env, uint32_t n, int32_t scope);
XQ_API void ini_get_integer_min_max_value(uint32_t n, int32_t* min, int32_t* max);
XQ_API void* ini_get_addr(void* unused1, void* unused2, uint32_t n);
XQ_API ini_alter_item* ini_get_ini_info_by_index(uint32_t n);
XQ_API uint32_t ini_get_desc_count(void);
XQ_API const ini_desc_item* ini_get_desc_array_info(void);
/* The group title of a class 0..31, else null. */
XQ_API const char* ini_get_class_str(uint32_t cls);
XQ_API void ini_set_ini_info_value(ini_info* set, uint32_t n, int32_t value);
XQ_API void ini_set_ini_info_value_double(ini_info* set, uint32_t n, double value);
XQ_API int32_t ini_set_ini_info_value_string(xqenv* env, ini_info* set, uint32_t n,
                                             const char* text);
/* value: an integer itself, or the address of a double or a text by type. */
XQ_API void ini_set_tmp_para_value(uint32_t n, uint64_t value);
XQ_API void ini_set_default_value_for_init(xqenv* env);
XQ_API void ini_clear_trash(ini_info* set);
XQ_API void ini_destroy_only_ini(void);
XQ_API void ini_destroy(void);
XQ_API int32_t ini_check_ini_info_t(xqenv* env);
XQ_API int32_t ini_get_global_dbg_show_info(int32_t type);
XQ_API int32_t ini_set_global_dbg_show_info(xqenv* env, int32_t type, int32_t value);
/* The HA check addresses joined by "/". REQUIRES buf of 325 bytes. */
XQ_API char* ini_ha_inst_check_ip_to_str(char* buf);
XQ_API void ini_show_title_and_port(void);
XQ_API void ini_clear_title_and_port(void);

/* The BP node's system page brought to its MP's record: the creation fields that
 * differ are written into page 4 of the SYSTEM file and its mirror (check words
 * renewed); nothing is written when all agree. The page's reception counter rises
 * unless PSEG_RECV is set. 0 or a code (pushed). */
XQ_API int32_t ini_sysinfo_modify_bp_from_mp(xqenv* env, uint32_t page_size,
                                             const ini_sysinfo* rec);
XQ_API int32_t ini_sysinfo_modify_para(int32_t h, int32_t mh, uint8_t* page, uint32_t page_size,
                                       const ini_sysinfo* rec);

/* ================================================================ cluster parameter messages
 *
 * Entries of the messages between cluster nodes, little-endian. Index: 4-byte
 * number, zero-terminated name, optional type byte (0 integer, 1 binary64, 2 text;
 * 255 unusable). Single entry: 2-byte total length, index with type, value (the
 * PORT_NUM entry is 20 bytes). A number of 1132 or more, or a name that differs from
 * the row's, is looked up by name; an unknown name is logged and skipped. Decoders
 * take the bytes received: an entry that runs past them or lacks its terminator
 * answers INI_ERR_MSG_BAD. Adopting without a session stops the node (code 801)
 * when a value cannot be applied; checking stops it on any difference. The cluster
 * block holds the 63 rows of the MPP check list and ELOG_ERR_ARR. */
#define INI_MPP_CHECK_NUM 63u
#define INI_ERR_MSG_BAD (-6108)
XQ_API uint32_t ini_index_encode_len(uint32_t n, uint32_t type);
XQ_API uint32_t ini_index_encode(uint8_t* out, uint32_t n, uint32_t type);
XQ_API int32_t ini_index_decode_ex(const uint8_t* in, uint32_t len, int32_t* n, uint32_t* type,
                                   const char* caller);
XQ_API int32_t ini_check_value(uint32_t n, double value);
XQ_API uint32_t ini_single_encode_len(xqenv* env, const sess4* sess, uint32_t n, uint32_t type);
/* REQUIRES out of ini_single_encode_len bytes. */
XQ_API uint32_t ini_single_encode(xqenv* env, const sess4* sess, uint8_t* out, uint32_t n,
                                  uint32_t type);
XQ_API int32_t ini_single_decode(xqenv* env, sess4* sess, const uint8_t* in, uint32_t len);
XQ_API int32_t ini_single_decode_and_check(xqenv* env, const uint8_t* in, uint32_t len);
XQ_API uint32_t ini_get_mpp_check_cnt(void);
XQ_API int32_t ini_get_mpp_check_row(uint32_t i, int32_t* no, int32_t* type, int32_t* code);
XQ_API int32_t ini_check_para_need_sync_for_dpc(uint32_t n);
XQ_API uint32_t ini_dpc_encode_len(xqenv* env);
/* REQUIRES out of ini_dpc_encode_len bytes. */
XQ_API uint32_t ini_dpc_encode(xqenv* env, uint8_t* out);
XQ_API int32_t ini_dpc_decode(xqenv* env, const uint8_t* in, uint32_t len);
XQ_API int32_t ini_dpc_decode_and_check(xqenv* env, const uint8_t* in, uint32_t len);
XQ_API void ini_dpc_adjust_related_param_value(xqenv* env);
XQ_API int32_t ini_is_necessary_for_klt(xqenv* env, uint32_t n);
/* kind 0 primary/standby, 1 shared storage; scope 1 file rows, 0 cluster rules. */
XQ_API int32_t ini_need_sync(xqenv* env, uint32_t n, int32_t kind, int32_t scope);
XQ_API int32_t ini_get_sync_level(xqenv* env, uint32_t n);

/* Compact session entries (2-byte length, 4-byte number, value by the parameter's
 * own type) and the extended-session message: 12-byte head {total length, full
 * flag, entry count}, then full entries (full flag 1) or compact entries of the
 * values that differ from the defaults. Decoding first resets the session part of
 * the session's block to the defaults; a compact message the caller does not accept
 * answers -3923; the position always advances by the message's total length. */
XQ_API uint32_t ini_single_encode_len_ex(xqenv* env, const sess4* sess, uint32_t n);
XQ_API uint32_t ini_single_encode_ex(xqenv* env, const sess4* sess, uint8_t* out, uint32_t n);
XQ_API int32_t ini_single_decode_ex(xqenv* env, sess4* sess, const uint8_t* in, uint32_t len);
/* The session-level numbers 0..1131 in a block of 1132 slots from mem. */
XQ_API uint32_t* ini_esess_arr_init(xqenv* env, rt_memobj* mem, uint32_t* count);
XQ_API uint32_t ini_esess_alloc_msg_encode_len(xqenv* env, const sess4* sess, const uint32_t* nums,
                                               uint32_t count, int32_t full);
/* REQUIRES buf + *pos of ini_esess_alloc_msg_encode_len bytes. */
XQ_API int32_t ini_esess_alloc_msg_encode(xqenv* env, uint8_t* buf, uint32_t* pos,
                                          const sess4* sess, const uint32_t* nums, uint32_t count,
                                          int32_t full);
XQ_API int32_t ini_esess_alloc_msg_decode_reinit(xqenv* env, sess4* sess);
XQ_API int32_t ini_esess_alloc_msg_decode(xqenv* env, const uint8_t* buf, uint32_t len,
                                          uint32_t* pos, sess4* sess, int32_t accept_compact);

/* The synchronisation message: per parameter to keep in step (ini_need_sync), in
 * number order: 2-byte name length, name, 4-byte value length, running and file
 * values (a file value out of bounds sent as the running one; texts as 4-byte length
 * and bytes). ini_sync_msg_build sends nothing (code 100) unless ARCH_INI's file
 * value is on and MAL_INI's file value, a Raft archive or NETSVR_SHM_KEY is;
 * the buffer is freed with ini_sync_msg_free. */
XQ_API uint32_t ini_calc_msg_len_by_index(xqenv* env, uint32_t n);
XQ_API uint32_t ini_sync_msg_len_calc(xqenv* env, int32_t kind, int32_t scope);
XQ_API int32_t ini_sync_msg_build_low(xqenv* env, int32_t kind, int32_t scope, uint32_t* len_out,
                                      uint8_t** buf_out);
XQ_API int32_t ini_sync_msg_build(xqenv* env, int32_t scope, int32_t kind, uint8_t** buf_out,
                                  uint32_t* len_out, int32_t* code);
XQ_API void ini_sync_msg_free(uint8_t* buf);

/* The MPP check message into out (out_size bytes; INI_ERR_MSG_BAD when it does not
 * fit) and the parameter information message: head_size bytes left for the caller,
 * the instance name, then per listed parameter (shown, not obsolete, hidden only in
 * test mode) its running, session and file values; freed with ini_msg_free. The
 * parser copies three length-prefixed strings into outputs of t_size bytes each and
 * answers the offset after them, or INI_ERR_MSG_BAD when one runs past len or does
 * not fit. */
XQ_API int32_t ini_get_mpp_check_build_msg(xqenv* env, uint8_t* out, uint32_t out_size);
XQ_API uint32_t ini_msg_len_calc_by_index(xqenv* env, uint32_t n);
XQ_API uint32_t ini_msg_len_calc(xqenv* env);
XQ_API int32_t ini_msg_build(xqenv* env, uint32_t head_size, uint8_t** buf_out, uint32_t* len_out);
XQ_API int32_t ini_msg_parse_string(const uint8_t* buf, uint32_t len, uint32_t off, char* t1,
                                    char* t2, char* t3, uint32_t t_size);
XQ_API void ini_msg_free(uint8_t* buf);

XQ_EXTERN_C_END

#endif
