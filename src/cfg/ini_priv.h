/* Configuration engine internals shared by its sources and tests. */
#ifndef XQ_CFG_INI_PRIV_H
#define XQ_CFG_INI_PRIV_H

#include <stdint.h>

#include "xq/ini.h"

// Internal data is reached PC-relative, not through the GOT: the getters read the
// table on every call.
#pragma GCC visibility push(hidden)

extern "C" {

/* The parameter table and the three value sets (process-wide, zero-initialised). */
extern ini_alter_item xqini_alter_array_1[INI_PARA_NUM];
extern ini_info global_ini_info;
extern ini_info temp_ini_info;
extern ini_info default_ini_info;

/* Offset of each parameter's field in a value set, as its value pointers give it
 * (for DB_FILE_NAME_CONVERT the pointer field, not the inline buffer). */
extern const uint32_t ini_field_off[INI_PARA_NUM];

/* Type of each parameter by number. */
#define INI_TYPE_INT 0
#define INI_TYPE_DOUBLE 1
#define INI_TYPE_TEXT 2
extern const uint8_t ini_para_type_tbl[INI_PARA_NUM];

/* Built-in default of one parameter. */
enum {
    INI_DEF_NONE = 0, /* no assignment: the set keeps what it held */
    INI_DEF_INT,
    INI_DEF_DOUBLE,
    INI_DEF_TEXT, /* inline text of capacity `cap` */
    INI_DEF_LIST, /* pointer-held list text, reset to its inline buffer */
    INI_DEF_SEC, /* security parameter: only while the system page is not loaded */
    INI_DEF_DERIVED, /* computed by the default routine */
};
typedef struct ini_def_ent {
    uint8_t kind;
    int32_t ival;
    double dval;
    const char* sval;
    uint32_t cap; /* bytes of a text field */
} ini_def_ent;
extern const ini_def_ent ini_def_tbl[INI_PARA_NUM];

/* Database-creation parameters. */
extern const ini_option_para xqini_option_paras[INI_OPTION_PARA_NUM];

/* Rows present in the file that is being read (numbers), at most one per row whose
 * static write-back mode is 0. Guarded by the configuration mutex. */
#define INI_INFILE_MAX 198u
extern uint32_t infile_arr[INI_INFILE_MAX];
extern uint32_t infile_num;
/* Row n was read from the file: a row of write-back mode 0 gets mode 1 and joins
 * the list. */
void ini_infile_mark(uint32_t n);

/* 1 once the system information page has been loaded into the running set; the
 * defaults then leave the security parameters alone. */
extern int32_t global_sysinfo_load;

/* A tenant overlay node (values of one parameter for one tenant). */
typedef struct tenant_ini_node {
    int32_t para_no;
    uint16_t value_type; /* INI_TYPE_* */
    int32_t kind; /* 1 file values, 2 running values */
    int64_t int_value;
    double dbl_value;
    char str_value[257];
    uint16_t tenant_id;
    struct tenant_ini_node* hash_next;
    struct tenant_ini_node* prev;
    struct tenant_ini_node* next;
} tenant_ini_node;
static_assert(sizeof(tenant_ini_node) == 320, "tenant node size");

/* The overlay node of parameter n and the given kind for the tenant attached to
 * env (attribute slot 38), or null: a copy taken under the record's mutex that
 * stays valid in the calling thread until its next lookup (ini_tenant.cpp). */
tenant_ini_node* ini_xqenv_attr_get_tenant_ini_node(xqenv* env, uint32_t n, int32_t kind);

/* Field address of row n in the given set (the offset column). */
static inline uint8_t*
ini_field_in(ini_info* set, uint32_t n)
{
    return (uint8_t*)set + xqini_alter_array_1[n].offset;
}

/* The three length-prefixed strings of one text entry of the information message at
 * off of buf (size bytes): the running value of parameter n (text instead, when given:
 * a control-file path), the session's value and the file's value. Returns the offset
 * after them, or off when they do not fit. */
uint32_t ini_msg_build_string(xqenv* env, uint32_t n, uint32_t off, uint32_t size, const char* text,
                              uint8_t* buf);

}  // extern "C"

#pragma GCC visibility pop

#endif
