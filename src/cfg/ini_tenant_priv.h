/* Layout of the tenant overlay registry and records, shared by its source and
 * tests. */
#ifndef XQ_CFG_INI_TENANT_PRIV_H
#define XQ_CFG_INI_TENANT_PRIV_H

#include <stdint.h>

#include "ini_priv.h"
#include "xq/hash.h"
#include "xq/os.h"

#pragma GCC visibility push(hidden)

extern "C" {

typedef struct tenant_ini {
    uint16_t tenant_id;
    os_mutex2 mutex; /* guards the nodes */
    uint32_t n_kind1;
    tenant_ini_node* first1;
    tenant_ini_node* last1;
    uint32_t n_kind2;
    tenant_ini_node* first2;
    tenant_ini_node* last2;
    hash_table* hash1; /* 1135 cells each */
    hash_table* hash2;
    struct tenant_ini* hash_next;
    struct tenant_ini* prev;
    struct tenant_ini* next;
} tenant_ini;

typedef struct tenant_ini_info {
    int32_t inited;
    rt_memobj* memobj; /* pool "INI_TENANT CACHE" */
    os_mutex2 mutex; /* guards the list and the hash */
    uint32_t count;
    tenant_ini* first;
    tenant_ini* last;
    hash_table* hash; /* 4096 cells */
} tenant_ini_info;

}  // extern "C"

#pragma GCC visibility pop

#endif
