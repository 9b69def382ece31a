/* Internals shared by the network-service sources: record life, the four hash
 * tables and the list links. All of them expect the mutex held or the model owned. */
#ifndef XQ_CFG_NETSVR_CFG_PRIV_H
#define XQ_CFG_NETSVR_CFG_PRIV_H

#include <stdint.h>

#include "xq/cfg_netsvr.h"

#pragma GCC visibility push(hidden)

extern "C" {

#define NETSVR_ERR_BAD_PORT (-2129)
#define NETSVR_ERR_NOT_SELF_IP (-2158)
#define NETSVR_ERR_SAME_SITE (-11203)
#define NETSVR_ERR_NO_SITE (-11204)
#define NETSVR_ERR_SAME_USR (-11205)
#define NETSVR_ERR_NO_USR (-11206)
#define NETSVR_ERR_NOT_INITED (-11211)

/* Names compared by GLOBAL_STR_CASE_SENSITIVE. */
int32_t netsvr_name_eq(const char* a, const char* b);
/* 1 when host is this machine's (the host's local-address callback; without one,
 * loopback hosts only). */
int32_t netsvr_host_is_local(const char* host);

netsvr_item* netsvr_item_new(const char* subname);
netusr_item* netusr_item_new(const char* subname);

void netsvr_hash_site_id_add(netsvr_item* site);
void netsvr_hash_site_name_add(netsvr_item* site);
void netsvr_hash_site_id_del(netsvr_item* site);
void netsvr_hash_site_name_del(netsvr_item* site);
void netsvr_hash_usr_id_add(netusr_item* usr);
void netsvr_hash_usr_name_add(netusr_item* usr);
void netsvr_hash_usr_id_del(netusr_item* usr);
void netsvr_hash_usr_name_del(netusr_item* usr);

/* The site list of the model. */
void netsvr_site_list_append(netsvr_item* site);
void netsvr_site_list_unlink(netsvr_item* site);
/* The unassigned-user list, or a site's user list (site not null). */
void netsvr_usr_list_append(netsvr_item* site, netusr_item* usr);
void netsvr_usr_list_unlink(netsvr_item* site, netusr_item* usr);
/* Out of both user tables and freed (already unlinked). */
void netsvr_usr_drop(netusr_item* usr);
/* Its users dropped, out of both site tables and freed (already unlinked). */
void netsvr_site_drop(netsvr_item* site);

/* Atomic own-site access. */
netsvr_item* netsvr_self_load(void);
void netsvr_self_store(netsvr_item* site);

}  // extern "C"

#pragma GCC visibility pop

#endif
