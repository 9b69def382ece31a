/* The service-name file "xq_svc.conf" reader: each caller reads the file into a
 * record of its own with a flags word choosing its key groups, takes what it needs
 * and frees the record. The reader keeps no state and reports nothing: whatever it
 * could not read stays at its unset marker.
 *
 * Blocks, nodes, remap entries and texts are OS-heap allocations (os_malloc); a
 * caller that keeps one takes it out of the record, clears the record's pointer and
 * frees it later with os_free (nodes with conf_svc_node_free). */
#ifndef XQ_DICT_H
#define XQ_DICT_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

#define CONF_FILE_NAME "xq_svc.conf"
#define CONF_DEFAULT_DIR "/etc"
#define CONF_PATH_BUF_SIZE 272 /* 268 characters and a zero, rounded */
#define CONF_NAME_MAX 4096 /* key and section names */
#define CONF_NUM_MAX 64 /* number texts after trimming */
#define CONF_REMAP_NAME_MAX 128

/* Key groups of the flags word. */
#define CONF_READ_VEXA 0x1u
#define CONF_READ_OCI 0x2u
#define CONF_READ_DCI 0x4u
#define CONF_READ_DUMP 0x8u
#define CONF_READ_DPC 0x10u
#define CONF_READ_CIPHER_PATH 0x20u
#define CONF_READ_AUTO_LOGIN 0x40u
#define CONF_READ_XA 0x80u
#define CONF_READ_LOGMNR 0x100u
#define CONF_READ_SVC_MASK 0xFu /* readers that want services and sections */

/* Unset markers. */
#define CONF_FLAG_UNSET 2
#define CONF_U32_UNSET 0xFFFFFFFFu
#define CONF_I32_UNSET (-1)
#define CONF_I64_UNSET (-1)
#define CONF_U16_UNSET 0xFFFFu
#define CONF_TZ_UNSET 32767
#define CONF_LANG_UNSET 2147483647u

/* Kinds of conf_is_preset_item_name. */
#define CONF_ITEM_IGNORED 0
#define CONF_ITEM_KEY 1
#define CONF_ITEM_SVC 2

/* Service-level settings: the top level of a file, or one service's section. */
typedef struct conf_svc_conf {
    uint32_t language; /* LANGUAGE 0 CN, 1 EN, 2 CNT_HK */
    uint32_t char_code; /* CHAR_CODE: code page */
    uint8_t ipv6_zid_flag; /* IPV6_ZID_FLAG */
    char ipv6_zid[129]; /* IPV6_ZID */
    uint32_t auto_reconnect; /* AUTO_RECONNECT, unset all ones */
    uint8_t compress_msg; /* COMPRESS_MSG */
    uint8_t chr_chk; /* CHAR_CHK */
    uint32_t connect_timeout; /* CONNECT_TIMEOUT ms */
    int32_t c2p_rebuild_mode; /* C2P_REBUILD_MODE, unset -1 */
    uint8_t dec2doub; /* DEC2DOUB */
    uint8_t enable_rs_cache; /* ENABLE_RS_CACHE */
    uint32_t ep_selection; /* EP_SELECTION, EP_SELECTOR */
    char* key_words; /* KEYWORDS, KEY_WORDS, PRIMARY_KEY; owned */
    uint8_t login_encrypt; /* LOGIN_ENCRYPT */
    uint16_t login_mode; /* LOGIN_MODE, LOGIN_PRIMARY */
    char login_cert[257]; /* LOGIN_CERTIFICATE */
    uint8_t login_klt_ctrl; /* LOGIN_KLT_CTRL */
    uint8_t msg_validate; /* MSG_VALIDATE */
    uint32_t inet_type; /* PROTOCOL_TYPE 0 TCP, 1 UDP, 2 IPC, 3 RDMA */
    uint8_t prepare_opt; /* PREPARE_OPTIMIZE */
    uint32_t rs_cache_size; /* RS_CACHE_SIZE */
    uint32_t rs_refresh_freq; /* RS_REFRESH_FREQ */
    uint8_t rw_separate; /* RW_SEPARATE 0, 1, 4 */
    uint32_t rw_percent; /* RW_PERCENT */
    int32_t* reconnect_errors; /* RECONNECTERRORS; owned, null when none */
    uint32_t n_reconnect_errors;
    uint32_t reconnect_errors_cap;
    int64_t switch_time; /* SWITCH_TIME, SWITCH_TIMES */
    int64_t switch_intv; /* SWITCH_INTERVAL */
    char shake_crypto[129]; /* SHAKE_CRYPTO */
    char* server_option; /* SERVER_OPTION; owned */
    int16_t time_zone; /* TIME_ZONE minutes */
    uint32_t tcp_ack_timeout; /* TCP_ACK_TIMEOUT */
    uint8_t tls; /* TLS */
    uint32_t enable_udp; /* UDP_MODE 1, 2 */
    uint32_t udp_trace_mode; /* UDP_TRACE_MODE, unset all ones */
    uint8_t ukey_login; /* UKEY_LOGIN */
    uint8_t user_encrypt; /* USER_ENCRYPT */
    uint32_t vchr_mxsz_desc; /* VARCHAR_MAXSZ_DESC */
    uint32_t oci_mode; /* OCI_MODE and DCI_MODE */
    int32_t batch_errors_adaptive; /* BATCH_ERRORS_ADAPTIVE, unset -1 */
} conf_svc_conf;

/* A service definition: name=(server list). Node, name and list are one block. */
typedef struct conf_svc_node {
    char* name;
    char* server_list;
    conf_svc_conf* conf; /* its section's settings, null without one */
    struct conf_svc_node* prev;
    struct conf_svc_node* next;
} conf_svc_node;

/* ADDRESS_REMAP / USER_REMAP entry; entry and both names are one block. */
typedef struct conf_remap_obj {
    char* from;
    char* to;
    struct conf_remap_obj* prev;
    struct conf_remap_obj* next;
} conf_remap_obj;

typedef struct conf_remap_lst {
    uint32_t count;
    conf_remap_obj* first;
    conf_remap_obj* last;
} conf_remap_lst;

/* One read of the file. Texts marked owned are freed by conf_destroy_global_conf. */
typedef struct conf_global_conf {
    conf_svc_conf svc_conf; /* the top-level service-level keys */

    /* call interface, top level only */
    uint8_t use_con_pool; /* USE_CON_POOL */
    uint32_t con_cache_size; /* CON_CACHE_SIZE */
    char* vexa_trace; /* VEXA_TRACE; owned */
    uint32_t udp_max_idle; /* UDP_MAX_IDLE */
    uint32_t udp_btu_count; /* UDP_BTU_COUNT */
    char* ssl_config; /* SSL_CONFIG as written; owned (holds key passwords) */
    char wallet_location[257]; /* WALLET_LOCATION */
    conf_remap_lst* address_remap; /* ADDRESS_REMAP; owned, null when none */
    conf_remap_lst* user_remap; /* USER_REMAP; owned, null when none */
    uint8_t tcp_detect; /* VEXA_TCP_DETECT */
    uint32_t fnum2char_mode; /* FNUM2CHAR_MODE */
    uint32_t detect_timeout; /* DETECT_TIMEOUT */
    char libssl_load_path[257]; /* LIBSSL_LOAD_PATH */

    /* other interfaces and tools; OCI_ and DCI_ keys share their field */
    char* oci_trace; /* OCI_TRACE / DCI_TRACE; owned */
    uint8_t oci_version; /* OCI_VERSION / DCI_VERSION, unset all ones */
    char* oci_err_map; /* OCI_ERR_MAP / DCI_ERR_MAP; owned */
    uint8_t oci_errcode_mode; /* OCI_ERRCODE_MODE / DCI_ERRCODE_MODE, unset all ones */
    uint16_t oci_errmsg_mode; /* OCI_ERRMSG_MODE / DCI_ERRMSG_MODE, unset all ones */
    uint8_t dummy; /* DUMMY */
    uint8_t direct; /* DIRECT */
    char* dump_conn_str; /* DUMP_CONN_STR; owned */
    char* dump_password; /* DUMP_PASSWORD; owned, a secret */
    char* dpc_trace; /* DPC_TRACE; owned */
    char* cipher_path; /* CIPHER_PATH: plug-in directory; owned */
    char* auto_login; /* AUTO_LOGIN; owned */
    uint8_t xa_trace; /* XA_TRACE */
    char* logmnr_trace; /* LOGMNR_TRACE; owned */

    /* service definitions in file order */
    uint32_t n_svc;
    conf_svc_node* svc_first;
    conf_svc_node* svc_last;
} conf_global_conf;

/* ---- reading ---- */

/* 1 when the flags ask for service definitions and sections (any of 0xF). */
XQ_API int32_t conf_read_contains_svc_node(uint32_t flags);

/* Locates the file and reads it into conf; with no file conf is only initialised. */
XQ_API void conf_get_global_conf_value(uint32_t flags, conf_global_conf* conf);
/* As above; also the path found (empty when none; path holds CONF_PATH_BUF_SIZE
 * bytes) and its modification time in seconds (0 when none). Either may be null. */
XQ_API void conf_get_global_conf_value2(uint32_t flags, conf_global_conf* conf, char* path,
                                        int64_t* mtime);
/* Initialises conf and reads the named file into it. */
XQ_API void conf_get_global_conf_value_with_path(uint32_t flags, const char* path,
                                                 conf_global_conf* conf);

/* ---- records ---- */

/* Every item unset, no services (conf is not freed first). */
XQ_API void conf_init_global_conf(conf_global_conf* conf);
XQ_API void conf_init_svc_conf(conf_svc_conf* conf);
/* Frees what conf owns (not conf itself) and leaves it unset. */
XQ_API void conf_destroy_global_conf(conf_global_conf* conf);
/* Frees the block's texts and array, and the block itself when free_self != 0. */
XQ_API void conf_destory_svc_conf(conf_svc_conf* conf, int32_t free_self);
/* Frees a node with its block. */
XQ_API void conf_svc_node_free(conf_svc_node* node);

/* ---- the file ---- */

/* 1 with the path of the file to read in path (CONF_PATH_BUF_SIZE bytes), or 0
 * when there is none. */
XQ_API int32_t conf_get_xqsvc_path(char* path);
/* The file's modification time in seconds, 0 when it cannot be examined. */
XQ_API int64_t conf_get_xqsvc_mtime(const char* path);
/* 1 when path, links resolved, is owned by this user or root and writable by no
 * one else; 0 otherwise, also when it does not exist. The libraries and plug-ins
 * the file names run in every process that reads it: they are taken only from a
 * file and a folder that pass. */
XQ_API int32_t conf_path_is_trusted(const char* path);
/* 1 when the file's time differs from *mtime, which then takes the new time. */
XQ_API int32_t conf_svc_node_need_refresh(const char* path, int64_t* mtime);
/* The whole file in one os_malloc block (not terminated): 1 with *text and *len,
 * else 0 (unopenable, empty or unreadable file, no memory). */
XQ_API int32_t conf_read_file(const char* path, char** text, uint32_t* len);

/* ---- lines ---- */

/* The next line of text[0..len): skips blanks and line ends, gives the line
 * without its end and returns the bytes consumed; 0 when no line is left. */
XQ_API uint32_t conf_read_line(const char* text, uint32_t len, const char** line,
                               uint32_t* line_len);
XQ_API int32_t conf_is_newline(char c);
/* 1 for a comment line (first non-blank ";" or "#"). */
XQ_API int32_t conf_is_empty_line(const char* line, uint32_t len);
/* 1 for a section header; name (CONF_NAME_MAX + 1 bytes) takes the name, empty
 * when it is longer than CONF_NAME_MAX. */
XQ_API int32_t conf_is_svc_name(const char* line, uint32_t len, char* name);
/* 1 for an item KEY=(VALUE): key (CONF_NAME_MAX + 1 bytes) takes the trimmed key,
 * *value / *value_len the trimmed value inside the line. */
XQ_API int32_t conf_decode_line(const char* line, uint32_t len, char* key, const char** value,
                                uint32_t* value_len);
/* The SSL_CONFIG value after its "(" at text[0..len): up to the matching ")",
 * trimmed. 1 or 0 (no matching bracket, empty value). */
XQ_API int32_t conf_get_ssl_config(const char* text, uint32_t len, const char** value,
                                   uint32_t* value_len);

/* Trims blanks from first..last (last inclusive; last < first is empty) and copies
 * the rest with a zero into out (max + 1 bytes): 1 copied, 2 nothing left, 0
 * longer than max. */
XQ_API int32_t conf_trim_str(const char* first, const char* last, uint32_t max, char* out);
/* 1 with the signed 64-bit number of text[0..len), 0 for any other text. */
XQ_API int32_t conf_str2int64(const char* text, uint32_t len, int64_t* value);

/* ---- keys and services ---- */

/* CONF_ITEM_KEY, CONF_ITEM_IGNORED or CONF_ITEM_SVC. */
XQ_API int32_t conf_is_preset_item_name(const char* name);
XQ_API int32_t conf_is_unsupport_preset_item_name(const char* name);

XQ_API conf_svc_node* conf_get_svc_node(conf_global_conf* conf, const char* name);
/* Replaces a node of the same name (ignoring case) by a new one at the end; null
 * when it cannot be allocated (the definition is dropped). */
XQ_API conf_svc_node* conf_add_svc_node(conf_global_conf* conf, const char* name, const char* value,
                                        uint32_t value_len);
XQ_API conf_svc_node* conf_svc_node_create(const char* name, const char* value, uint32_t value_len);
/* Reads text[0..len), which starts at the first section header. */
XQ_API void conf_get_svc_conf_value(uint32_t flags, conf_global_conf* conf, const char* text,
                                    uint32_t len);

/* 1 when the key is a service-level key of the caller's groups (also when its
 * value was not taken). */
XQ_API int32_t conf_set_svc_value(uint32_t flags, conf_svc_conf* conf, const char* key,
                                  const char* value, uint32_t value_len);
/* A top-level item of a kind of conf_is_preset_item_name; 1 when it was taken. */
XQ_API int32_t conf_set_global_value(int32_t kind, uint32_t flags, conf_global_conf* conf,
                                     const char* key, const char* value, uint32_t value_len);
/* Replaces the block's key-word text by a copy of the value. */
XQ_API void conf_reg_key_words(conf_svc_conf* conf, const char* text, uint32_t len);
/* Splits "from,to" at the first ","; 1 when both trimmed sides have 1 to their
 * maximum characters (outputs hold maximum + 1 bytes). */
XQ_API int32_t conf_resolve_remap_obj(const char* value, uint32_t len, char* from,
                                      uint32_t from_max, char* to, uint32_t to_max);
/* The entry whose from-name equals name ignoring case, or null. */
XQ_API conf_remap_obj* conf_rempa_obj_exist(conf_remap_lst* list, const char* name);

/* The message-language choice's view of the file: LANGUAGE and CHAR_CODE read
 * with flags 0; each out value is written only when the file sets it. Installed
 * as the language module's configuration reader at library start-up. */
XQ_API void conf_get_local_lang_code(int32_t* lang, int32_t* code);

XQ_EXTERN_C_END

#endif
