/* "xqcssm.ini": the cluster-synchronisation monitor's settings in the caller's
 * record, with the endpoint list validated. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "cfg_fam_priv.h"
#include "xq/cfg_small.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/os_file.h"
#include "xq/utl.h"

namespace {

constexpr int32_t kErrNoPath = -7039;
constexpr size_t kValueMax = 128;

}  // namespace

extern "C" {

int32_t
cssm_cfg_split_ip_port(const char* text, char* host, uint16_t* port)
{
    host[0] = '\0';
    *port = 0;
    const char* colon = strrchr(text, ':');
    if (colon == nullptr || colon == text) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    size_t n = (size_t)(colon - text);
    if (text[0] == '[') {
        if (colon[-1] != ']' || n < 2) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        char inner[129];
        if (n - 2 > 128) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        memcpy(inner, text + 1, n - 2);
        inner[n - 2] = '\0';
        if (!ipv6_validate(inner)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        strcpy(host, inner);
    } else {
        if (n > 128) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        memcpy(host, text, n);
        host[n] = '\0';
    }
    /* A port that does not fit 16 bits is refused rather than cut. */
    uint64_t p = strtoull(colon + 1, nullptr, 10);
    if (p >= 65535) {
        host[0] = '\0';
        return CFG_FAM_ERR_BAD_VALUE;
    }
    *port = (uint16_t)p;
    return 0;
}

int32_t
cssm_cfg_sys_add_value(void* caller, const char* key, const char* value)
{
    cssm_cfg_sys_t* s = (cssm_cfg_sys_t*)caller;
    if (s == nullptr || value == nullptr || strlen(value) > kValueMax) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    int32_t row = key != nullptr ? ini_get_other_ini_array_index(key) : -1;
    if (row < 0) {
        aq_fprintf_inner(stderr,
                         "Invalid para_name:[%s] or the file contains unrecognized characters!\n",
                         key != nullptr ? key : "");
        return CFG_FAM_ERR_BAD_KEY;
    }
    const ini_other_item* it = ini_get_other_ini_info_by_index((uint32_t)row);
    char work[kValueMax + 1];
    snprintf(work, sizeof work, "%s", value);
    int64_t sv = 0;
    uint64_t uv = 0;
    if (it->type == 0) {
        if (!ini_is_integer(work)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        errno = 0;
        sv = strtoll(work, nullptr, 10);
        if (errno == ERANGE) {
            sv = -1;  // does not fit: refused below, never cut
        }
        uv = strtoull(work, nullptr, 10);
        if (uv > 0xFFFFFFFFu) {
            uv = 0xFFFFFFFFu;
        }
    }
    auto refuse = [](const char* msg) {
        aq_fprintf_inner(stderr, "%s", msg);
        return CFG_FAM_ERR_BAD_VALUE;
    };
    auto is = [&](const char* n) { return strcasecmp(key, n) == 0; };
    if (is("CSSM_OGUID")) {
        if (sv < 0 || work[0] == '-') {
            return refuse("Invalid CSSM_OGUID value!\n");
        }
        s->oguid = sv;
        return 0;
    }
    if (is("CSSM_CSS_IP")) {
        if (s->n_ep >= CSSM_MAX_EPS) {
            aq_fprintf_inner(stdout,
                             "the number of CSSM_IP must between 1 and 16 in xqcssm.ini!\n");
            return CFG_FAM_ERR_BAD_VALUE;
        }
        char host[129];
        uint16_t port = 0;
        int32_t rc = cssm_cfg_split_ip_port(work, host, &port);
        if (rc < 0 || strlen(host) > CSSM_HOST_MAX) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        strcpy(s->hosts[s->n_ep], host);
        s->ports[s->n_ep] = port;
        s->n_ep++;
        return 0;
    }
    if (is("CSSM_LOG_PATH")) {
        size_t n = strlen(work);
        if (n > 1 && (work[n - 1] == '/' || work[n - 1] == '\\')) {
            work[n - 1] = '\0';
        }
        if (!is_valid_pathname_raw(work, 0)) {
            return refuse("CSSM_LOG_PATH is invalid!\n");
        }
        snprintf(s->log_path, sizeof s->log_path, "%s", work);
        return 0;
    }
    if (is("CSSM_LOG_INTERVAL")) {
        if (!(uv == 0 || uv == 1 || (uv >= 5 && uv <= 3600))) {
            return refuse("CSSM_LOG_INTERVAL value is invalid(must be 0 or 1 or 5~3600)!\n");
        }
        s->log_interval = (uint32_t)uv;
        return 0;
    }
    if (is("CSSM_LOG_FILE_SIZE")) {
        if (uv < 16 || uv > 2048) {
            return refuse("CSSM_LOG_FILE_SIZE value is invalid(must between 16~2048)!\n");
        }
        s->log_file_size = (uint32_t)uv;
        return 0;
    }
    if (is("CSSM_LOG_SPACE_LIMIT")) {
        if (!(uv == 0 || (uv >= 256 && uv <= 4096))) {
            return refuse("CSSM_LOG_SPACE_LIMIT value is invalid(must be 0 or 256~4096)!\n");
        }
        s->log_space_limit = (uint32_t)uv;
        return 0;
    }
    if (is("CSSM_MESSAGE_CHECK")) {
        if (uv > 1) {
            return refuse("CSSM_MESSAGE_CHECK value is invalid(must be 0 or 1)!\n");
        }
        s->message_check = (uint32_t)uv;
        return 0;
    }
    return CFG_FAM_ERR_BAD_KEY;
}

int32_t
cssm_cfg_sys_validate(cssm_cfg_sys_t* s)
{
    if (s->n_ep == 0 || s->n_ep > CSSM_MAX_EPS) {
        aq_fprintf_inner(stdout, "the number of CSSM_IP must between 1 and 16 in xqcssm.ini!\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    for (uint32_t i = 0; i < s->n_ep; i++) {
        for (uint32_t j = i + 1; j < s->n_ep; j++) {
            if (strcasecmp(s->hosts[i], s->hosts[j]) == 0 && s->ports[i] == s->ports[j]) {
                aq_fprintf_inner(stderr, "Has same CSSM_IP value xqcssm.ini!\n");
                return CFG_FAM_ERR_BAD_VALUE;
            }
        }
    }
    return 0;
}

int32_t
cssm_cfg_sys_init(xqenv* env, cssm_cfg_sys_t* s, const char* path)
{
    if (path == nullptr || path[0] == '\0') {
        return kErrNoPath;
    }
    memset(s, 0, sizeof(*s));
    s->log_interval = 1;
    s->log_file_size = 64;
    int32_t rc = ini_read_other_info_for_posix_low(env, path, INI_OTHER_CSSM, s);
    if (rc < 0) {
        return rc;
    }
    return cssm_cfg_sys_validate(s);
}

}  // extern "C"
