/* Composite server types: the type tree below a vexa_type_desc, its three byte
 * forms (the description the client sends, the one the server sends, the compact
 * descriptor heading class data), object descriptor handles and object handles.
 *
 * Trees: a composite vexa_type_desc owns its part (class, record, array, static
 * array); a part owns its fields, its collection part and the parts below its
 * element, key and field types. Handles that point into a tree they do not own say
 * so (the borrowed flag of a descriptor, child descriptors, object handles). Every
 * block comes from vexa_mem_mgmt. Trees read from the server are at most
 * VEXA_OBJ_DEPTH levels deep, so the recursive walks here are bounded.
 *
 * Locks: the connection's mutex guards its descriptor and object lists; a
 * top-level descriptor's mutex guards its child list (lookup and insertion) and
 * its schema-name cache, any descriptor's mutex its bound-object list, and is taken
 * before a child's. The values of one object handle are not locked. */
#ifndef XQ_VEXA_OBJ_INT_H
#define XQ_VEXA_OBJ_INT_H

#include <stdint.h>

#include "xq/export.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_msg_int.h"
#include "vexa_pub_int.h"

XQ_EXTERN_C_BEGIN

#define VEXA_DT_BLOB 12
#define VEXA_DT_UNKNOWN_OBJ 54
#define VEXA_DT_ARRAY 117
#define VEXA_DT_CLASS 119
#define VEXA_DT_RECORD 121
#define VEXA_DT_SARRAY 122
#define VEXA_CLS_COLLECTION 4
#define VEXA_CLTN_VARRAY 1
#define VEXA_CLTN_NESTED 2
#define VEXA_CLTN_INDEX_BY 3
#define VEXA_OBJ_NAME_MAX 128
#define VEXA_OBJ_DEPTH 256
#define VEXA_CLS_DATA_MARK 78111999u

typedef struct vexa_field_rec {
    vexa_type_desc type;
    struct vexa_field_rec* prev;
    struct vexa_field_rec* next;
} vexa_field_rec;

typedef struct vexa_field_lst {
    int32_t count; /* linked fields */
    vexa_field_rec* first;
    vexa_field_rec* last;
} vexa_field_lst;

typedef struct vexa_cltn_info {
    uint32_t word1; /* also the precision of a collection parameter held as a BLOB */
    uint32_t word2;
    uint16_t word3;
    uint16_t kind; /* VEXA_CLTN_* */
    uint32_t limit;
    vexa_type_desc key; /* index-by tables only, a scalar type */
    vexa_type_desc elem;
} vexa_cltn_info;

typedef struct vexa_cls_info {
    char name[VEXA_OBJ_NAME_MAX + 1];
    uint32_t schema_id;
    int32_t kind; /* the class id: VEXA_CLS_COLLECTION; 6, 7, 8 values this layer cannot read */
    int32_t kind2;
    int32_t n_fields; /* declared */
    vexa_cltn_info* cltn;
    vexa_field_lst flds;
    char schema[VEXA_OBJ_NAME_MAX + 1]; /* schema-name cache, empty until fetched */
} vexa_cls_info;

typedef struct vexa_record_info {
    char name[VEXA_OBJ_NAME_MAX + 1];
    uint16_t n_fields;
    vexa_field_lst flds;
} vexa_record_info;

typedef struct vexa_array_info {
    char name[VEXA_OBJ_NAME_MAX + 1];
    vexa_type_desc elem;
} vexa_array_info;

typedef struct vexa_sarray_info {
    char name[VEXA_OBJ_NAME_MAX + 1];
    uint32_t count;
    vexa_type_desc elem;
} vexa_sarray_info;

/* ---------------------------------------------------------------- type trees */

void vexa_init_class(vexa_cls_info* cls);
void vexa_init_record(vexa_record_info* rec);
void vexa_init_array(vexa_array_info* arr);
void vexa_init_sarray(vexa_sarray_info* sarr);
void vexa_init_field_rec(vexa_field_rec* fld);
/* The code the tree walks use: a BLOB with scale 5 counts as a CLASS. */
int32_t vexa_obj_code(const vexa_type_desc* td);
/* A class of kind 4 with its collection part, else null. */
vexa_cltn_info* vexa_type_cltn(const vexa_type_desc* td);
/* Name of a composite part (empty text for a scalar). */
const char* vexa_type_name(const vexa_type_desc* td);
/* The character length of a type read from the server: the precision of a
 * character type that is not the BFILE column form, else 0. */
int32_t vexa_type_char_len(const vexa_type_desc* td);
/* Appends a new field node holding a copy of nothing (composite part null):
 * the node, or null when memory is exhausted. */
vexa_field_rec* vexa_field_lst_add(vexa_field_lst* lst);

/* Deep copy of dst <- src; VEXA_W_SUCCESS, VEXA_E_OUT_OF_MEMORY (dst's part null). */
int32_t vexa_copy_dtype_with_new_desc(vexa_type_desc* dst, const vexa_type_desc* src);
/* Deep copy of part by the code of type: VEXA_W_SUCCESS with *out, VEXA_E_OUT_OF_MEMORY,
 * or -6119 for a scalar code; nothing is left half-built. */
int32_t vexa_clone_obj_desc(const vexa_type_desc* type, const void* part, void** out);
/* Structural equality: 1 or 0. */
int32_t vexa_type_is_same(const vexa_type_desc* a, const vexa_type_desc* b);
int32_t vexa_cls_is_same(const vexa_cls_info* a, const vexa_cls_info* b);
int32_t vexa_field_is_same(const vexa_field_lst* a, const vexa_field_lst* b);
/* Type of field n (0-based), or null; bounded by both the declared and the
 * linked field count. */
const vexa_type_desc* vexa_get_obj_nth_fld_type(const vexa_type_desc* type, uint32_t n);

/* ---------------------------------------------------------------- byte forms */

/* Reads one server description at *pos of data (len bytes) into td and moves *pos
 * past it. VEXA_W_SUCCESS; VEXA_E_UNKNOWN_DATA_TYPE for a scalar code the interface
 * does not handle; VEXA_E_COMM_MSG when the description runs past len, a name is
 * longer than 128 bytes or nesting passes VEXA_OBJ_DEPTH; VEXA_E_OUT_OF_MEMORY. On
 * failure the tree built so far stays on td for the caller's vexa_free_type_desc. */
int32_t vexa_type_unpack(const uint8_t* data, uint32_t len, uint32_t* pos, vexa_type_desc* td);
/* The same description into a plain byte array: bytes it takes; writes only when
 * out is given. */
uint32_t vexa_type_pack_bytes(int16_t msg_ver, const vexa_type_desc* td, uint8_t* out);
/* Compact descriptor: its length, and the bytes (REQUIRES: out holds that length). */
uint32_t vexa_calc_type_desc_len(const vexa_type_desc* type);
uint32_t vexa_get_type_desc(const vexa_type_desc* type, uint8_t* out);
/* Class data test: 0 not class data, 1 its descriptor equals the expected one, 2
 * it differs; VEXA_E_OUT_OF_MEMORY. *desc_len is the expected descriptor's length.
 * Result 1: *desc points into data (not to be freed); 0 and 2: *desc is a new block
 * the caller frees with di_free. */
int32_t vexa_is_valid_cls_data(const uint8_t* data, uint64_t len, const vexa_type_desc* type,
                               uint8_t** desc, uint32_t* desc_len);
/* Walks the compact descriptor at *pos of desc (desc_len bytes, the length the
 * class data's header gives) against the expected type: 1 when it can be taken as
 * a value of that type, else 0; never reads past desc_len. local_code is the
 * application's code page (1 UTF-8). */
int32_t vexa_can_adjust_obj_data(const uint8_t* desc, uint32_t desc_len, uint32_t* pos,
                                 const vexa_type_desc* type, int32_t local_code);

/* ---------------------------------------------------------------- descriptors */

/* Top-level (con given) or child (top given) set-up: 1 (the mutex layer stops the
 * process itself when a mutex cannot be made). */
int32_t vexa_init_obj_desc(vhcon_t* con, vhobjdesc_t* top, vhobjdesc_t* desc, vexa_diag* diag,
                           uint32_t lang, uint32_t code);
/* Releases everything but the record. */
void vexa_deinit_obj_desc(vhobjdesc_t* desc);
/* 1 when an object is bound to any child. */
int32_t vexa_check_desc_childre_used(vhobjdesc_t* desc);
/* A top-level descriptor over type: borrowed, or over its own deep copy. 0, or -1
 * with the record in diag. */
int32_t vexa_get_obj_desc(vexa_diag* diag, vhcon_t* con, const vexa_type_desc* type,
                          vhobjdesc_t** out);
int32_t vexa_get_obj_desc_with_new_desc(vexa_diag* diag, vhcon_t* con, const vexa_type_desc* type,
                                        vhobjdesc_t** out);
int32_t vexa_desc_obj_low(vhcon_t* con, const char* schema, const char* pkg, const char* name,
                          vhobjdesc_t** out);
int32_t vexa_desc_obj_inner(void* con, const char* schema, const char* name, void** out);
int32_t vexa_desc_obj2_inner(void* con, const char* schema, const char* pkg, const char* name,
                             void** out);
int32_t vexa_free_obj_desc_inner(void* desc);
/* Schema name of schema_id into buf (129 bytes) by query; the query's result. */
int32_t vexa_get_obj_name(vhobjdesc_t* desc, vhcon_t* con, uint32_t schema_id, char* buf);
int32_t vexa_get_obj_desc_attr_inner(void* objdesc, uint32_t field_no, uint16_t id, void* buf,
                                     uint32_t buf_len, int64_t* len_out);

/* ---------------------------------------------------------------- objects */

/* State 1: one value the application set; data is the application's (an object
 * handle for a composite field). */
typedef struct vexa_app_val {
    uint16_t ctype;
    void* data;
    int64_t len;
} vexa_app_val;

/* State 2, scalar: an owned copy of the value in its server form, in the same
 * block right after the record (one di_free releases both). */
typedef struct vexa_svr_val {
    void* data;
    int64_t len;
} vexa_svr_val;

/* State 2, index-by tables: key (an owned NUL-terminated copy for string keys,
 * else key_int with key_len -1) and the value (a vexa_svr_val or a nested object). */
typedef struct vexa_indtab_ent {
    char* key;
    int64_t key_int;
    int64_t key_len;
    void* val;
} vexa_indtab_ent;

/* State 1, index-by tables: one pair the application set (key is the text of a
 * string key, the key value itself for an integer key). */
typedef struct vexa_indtab_node {
    uint16_t key_ctype;
    void* key;
    int64_t key_len;
    uint16_t val_ctype;
    void* val;
    int64_t val_len;
    struct vexa_indtab_node* prev;
    struct vexa_indtab_node* next;
} vexa_indtab_node;

/* Set-up of an object record (magic word last); owner is the connection or the
 * parent object. */
void vexa_init_obj(void* owner, uint8_t nested, const vexa_type_desc* type, vhobj_t* obj,
                   uint16_t state);
void vexa_deinit_obj(vhobj_t* obj);
void vexa_clear_obj(vhobj_t* obj);
int32_t vexa_set_obj_desc(vhobj_t* obj, vhobjdesc_t* desc);
int32_t vexa_gen_obj_val_fld(vhobj_t* obj);
int32_t vexa_alloc_val_fld(uint32_t count, void*** out);
int32_t vexa_inc_obj_val_fld(vhobj_t* obj, uint32_t n);
/* Address of slot n (from 1), or null. */
void** vexa_get_obj_nth_fld_val(vhobj_t* obj, uint32_t n);
vhcon_t* vexa_get_obj_con(const vhobj_t* obj);
void vexa_clear_obj_val(vhobj_t* obj);
void vexa_free_obj_val(vhobj_t* obj);
int32_t vexa_ctype_dtype_is_same_obj(int32_t ctype, const vexa_type_desc* type);
vexa_indtab_node* vexa_get_indtab_node_by_key(vhobj_t* obj, const void* key, int64_t key_len);
/* 1 for an index-by table (class of kind 4, collection kind 3). */
int32_t vexa_type_is_indtab(const vexa_type_desc* type);
/* Slot count a bound handle of the type starts with. */
uint32_t vexa_obj_slot_count(const vexa_type_desc* type);

/* ---------------------------------------------------------------- value wire form */

/* Class and collection values read so far in one unpacking, by number (handed out
 * densely from 0 in reading order, the top-level value first). The objects belong
 * to their slots, not to the table. */
typedef struct vexa_unpack_item {
    int32_t no;
    vhobj_t* obj;
} vexa_unpack_item;

typedef struct vexa_unpack_objs {
    int32_t next_no;
    uint32_t count;
    uint32_t cap;
    vexa_unpack_item* items;
} vexa_unpack_objs;

/* 1 for the key C types an index-by table takes (0-4, 8-11). */
int32_t vexa_indtab_valid_key_type(int32_t ctype);
/* Packs the application values of obj (state 1) at out + *pos, room bytes in all,
 * and moves *pos past them. VEXA_W_SUCCESS; VEXA_W_BUF_NOT_ENOUGH as soon as a write
 * would pass room (the caller grows and packs again); VEXA_E_C_TYPE for a composite
 * field whose value is not an object handle of its kind or a bad index-by key C
 * type; VEXA_E_OPERATION for handles nested deeper than VEXA_OBJ_DEPTH (a handle
 * inside itself); conversion errors unchanged. */
int32_t vexa_comp_data_to_byte(uint8_t* out, uint64_t room, vexa_zone_info* ctx, const vhobj_t* obj,
                               uint64_t* pos);
/* Packs one field of type ft at out + *pos (room bytes in all) and moves *pos past
 * it: entry null is the field's NULL; a composite entry holds the nested object
 * handle. The results of vexa_comp_data_to_byte. */
int32_t vexa_obj_fld_data_to_byte(uint8_t* out, uint64_t room, const vexa_type_desc* ft,
                                  const vexa_app_val* entry, vexa_zone_info* ctx, uint64_t* pos);
/* Adds the estimated packed length of obj's values to *len; the error codes of
 * packing that the entries alone show. */
int32_t vexa_calc_comp_data_pack_len(const vhobj_t* obj, uint64_t* len);
/* Reads a value of len bytes into obj, whose slots are prepared and whose state
 * the caller has set to 2. VEXA_W_SUCCESS; VEXA_E_COMM_MSG for data that runs short,
 * a reference to a value not read before or of another type, or a static array
 * longer than its type; VEXA_E_DATABASE_TYPE for class kinds 6-8;
 * VEXA_E_OUT_OF_MEMORY. After a failure the caller clears obj. */
int32_t vexa_comp_data_from_byte(const uint8_t* data, uint64_t len, vhobj_t* obj);
/* Reads one field of type ft at data + *pos (len bytes in all) into *slot, left
 * empty for NULL, and moves *pos past it. A composite field becomes a nested object
 * handle owned by obj. The results of vexa_comp_data_from_byte. */
int32_t vexa_obj_fld_data_from_byte(const uint8_t* data, uint64_t len, vhobj_t* obj,
                                    const vexa_type_desc* ft, vexa_unpack_objs* tbl, void** slot,
                                    uint64_t* pos);
int32_t vexa_unpack_add_obj(vexa_unpack_objs* tbl, vhobj_t* obj);
vexa_unpack_item* vexa_find_hash_item(vexa_unpack_objs* tbl, int32_t no);
/* Shares from's slots: obj never releases them. */
int32_t vexa_assign_obj_val(vhobj_t* obj, const vhobj_t* from);
void vexa_unpack_free_obj(vexa_unpack_objs* tbl);

XQ_EXTERN_C_END

#endif
