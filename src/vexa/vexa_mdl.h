/* Internal parts of the library settings record and of the start-up steps that
 * fill it. */
#ifndef XQ_VEXA_MDL_H
#define XQ_VEXA_MDL_H

#include <stdint.h>

#include "xq/comm.h"
#include "xq/dict.h"
#include "xq/os.h"
#include "xqvexa.h"
#include "xq/vexa_infra.h"
#include "vexa_msg_codes.h"

extern "C" {

#define VEXA_SSL_MAX 64
#define VEXA_XQSVC_PATH_MAX 512
#define VEXA_SVC_HASH_CELLS 100

typedef struct vexa_ssl_entry {
    char user[129];
    char path[257];
    char pwd[129]; /* a secret: handed out only by vexa_mdl_get_ssl_user */
} vexa_ssl_entry;

/* Session pool: kept empty, sessions are never pooled. */
typedef struct vexa_sess_pool {
    os_mutex2 mutex;
    uint32_t capacity;
    uint32_t count;
    void* first;
    void* last;
    uint32_t n_cached;
} vexa_sess_pool;

/* TCP detect state: run state 0 not running, 1 running, 2 stop requested. */
typedef struct vexa_tcp_detect_info {
    int32_t owner_pid;
    volatile int32_t run_state;
} vexa_tcp_detect_info;

/* An owned doubly linked list head of the per-service registrations. */
typedef struct vexa_lst {
    uint32_t count;
    void* first;
    void* last;
} vexa_lst;

typedef struct vexa_module {
    char xqsvc_path[VEXA_XQSVC_PATH_MAX + 1];
    int64_t xqsvc_mtime;
    char app_name[128];
    char os_name[129];
    uint8_t can_modify;
    uint8_t use_sess_pool;
    vexa_sess_pool sess_pool;

    uint8_t compress_msg;
    uint8_t msgcpr_fun_id;
    int64_t switch_time;
    int64_t switch_intv;
    uint8_t login_encrypt;
    uint8_t user_encrypt;
    uint32_t langid;
    uint32_t local_coding;
    int16_t tz;
    uint8_t dec2doub;
    uint8_t chr_chk;
    uint8_t chr_trunc;
    uint16_t login_mode;
    uint32_t ep_selection;
    uint32_t auto_reconnect;
    uint8_t rw_sep;
    uint32_t rw_sep_percent;
    uint32_t inet_type;
    uint32_t enable_udp;
    uint32_t udp_trace_mode;
    uint32_t udp_max_idle;
    uint32_t udp_btu_count;
    uint32_t connect_timeout;
    uint32_t ipv6_zid_flag;
    char login_cert[257];
    char shake_crypto[129];
    uint8_t login_klt_ctrl;
    uint32_t tcp_ack_timeout;
    uint8_t prepare_opt;
    int32_t* reconnect_errors;
    uint32_t n_reconnect_errors;
    int32_t vchr_mxsz_desc;
    int32_t c2p_rebuild_mode;
    uint8_t msg_chk;
    char wallet_dir[257];
    char libssl_path[257];
    uint8_t tcp_detect;
    uint8_t fnum2char_mode;
    uint32_t detect_timeout;
    uint8_t ukey_login;
    uint8_t tls;
    char* server_option;
    uint32_t sess_cache_num;

    vioudp_sys udp_info; /* the process's reliable-UDP record and detect list */
    vexa_tcp_detect_info tcp_detect_info;

    vexa_lst rs_cache_lst;
    struct vexa_rs_cache_entry* rs_cache_retired; /* dropped entries, freed at tear-down */
    uint8_t key_mark[256];
    vexa_lst key_word_lst;
    vexa_lst zid_adapt_lst;
    os_mutex2 svc_mutex;
    void* svc_hash;
    vexa_lst svc_ele_lst;
    os_rwlock svc_lst_lock;
    uint32_t n_svc;
    conf_svc_node* svc_first;
    conf_svc_node* svc_last;
    int32_t seed;

    conf_remap_lst* address_remap;
    conf_remap_lst* user_remap;

    int32_t n_ssl;
    vexa_ssl_entry ssl[VEXA_SSL_MAX];

    os_mutex2 module_mutex;
} vexa_module;

extern vexa_module global_vexa_module;

/* Defaults, locks and lists: 1, or 0 when a lock could not be created (what was
 * made is undone). */
int32_t vexa_init_module_ele(void);
/* Sets up the library's reliable-UDP record as a client (mode 1); start-up's last step. */
void vexa_mdl_init_udp_info(void);
void vexa_deinit_module_ele(void);
void vexa_init_key_mark_array(void);
uint8_t* vexa_mdl_get_key_mark_array(void);
void vexa_destroy_xqsvc_nodes(void);

/* Adds VEXA_E_INTERNAL with the OS error text err to the diagnostic area diag (a
 * vexa_diag; nothing when null), in the area's code page: converted from UTF-8 when
 * the OS's code page is UTF-8, to UTF-8 when the area's is, else unchanged; at most
 * VEXA_OS_ERRMSG_MAX bytes. */
#define VEXA_OS_ERRMSG_MAX 4096
void vexa_add_os_errmsg_cnvt_diag(void* diag, const char* err, uint32_t lang, uint32_t code);

/* Creates an os_mutex2 through the library's registry; 1 or 0. The diagnostic
 * area (a vexa_diag), when given, receives VEXA_E_INTERNAL with the OS error text. */
int32_t vexa_create_mutex_low(os_mutex2* mutex, void* diag, uint32_t lang, uint32_t code);
int32_t vexa_create_shared_mutex_low(os_shared_mutex* mutex, void* diag, uint32_t lang,
                                     uint32_t code);

/* Start-up steps that read the service-name file and load compression. */
void vexa_read_cfg_ipv6_zid_flag(xqenv* env, uint32_t* flag, char* zid);
void vexa_read_cfg_val(void);
void vexa_load_cpr_dll(void);

/* Steps whose subsystems are filled in by their own work. */
void vexa_trace_init(const char* value);
int32_t vexa_fenc_init(void);
void vexa_fenc_deinit(void);
int32_t xq_auth_init(void);
void xq_auth_destroy(void);
int32_t vexa_create_tcp_detect_thread(void);
int32_t vexa_destroy_tcp_detect_thread(void);
/* Per-service registrations (xq/vexa_con.h) and their tear-down. */
void vexa_free_cached_rs_all(void);
void vexa_mdl_free_key_words_hash_all(void);
void vexa_free_zid_adapt_all(void);
void vexa_free_g_svc(void);

/* Test seams: what start-up asks of the compression loader and of column
 * encryption. Null means the real function. */
extern int32_t (*vexa_seam_zlib_loaded)(void);
extern int32_t (*vexa_seam_snap_loaded)(void);
extern int32_t (*vexa_seam_fenc_init)(void);
}

#endif
