// Arbitrary bytes as "xqmal.ini", loaded through the reader and the checker (the
// first byte picks the self check): whatever the text, the table stays within its
// bounds, every stored text is terminated within its field, and a failed load
// leaves no site.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "xq/cfg_fam.h"
#include "../input_file.h"

namespace {

void
check_text(const char* t, size_t cap)
{
    if (memchr(t, '\0', cap) == nullptr) {
        abort();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The checker creates a missing MAL_TEMP_PATH directory: keep the fuzzer from
    // making directories wherever the input points.
    std::string body((const char*)data + 1, size - 1);
    for (char& c : body) {
        c = (char)(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    if (body.find("TEMP_PATH") != std::string::npos) {
        return 0;
    }
    FuzzInputFile in("fuzz_mal_ini", data + 1, size - 1);
    if (!in.ok()) {
        return 0;
    }
    char msg[CFG_FAM_MSG_SIZE];
    msg[0] = '\0';
    int32_t rc = mal_cfg_sys_init(nullptr, in.path(), data[0] & 1, (data[0] & 2) ? msg : nullptr);
    const struct mal_cfg_sys* s = mal_cfg_sys_get();
    if (s->n_site > MAL_MAX_SITES || (rc < 0 && s->n_site != 0)) {
        abort();
    }
    check_text(msg, sizeof msg);
    check_text(s->check_ip, MAL_HOST_SIZE);
    check_text(s->temp_path, MAL_PATH_SIZE);
    for (uint16_t i = 0; i < s->n_site; i++) {
        const mal_cfg* c = &s->site_arr[i];
        check_text(c->mal_name, MAL_NAME_SIZE);
        check_text(c->mal_inst_name, MAL_NAME_SIZE);
        check_text(c->mal_host, MAL_HOST_SIZE);
        check_text(c->mal_inst_host, MAL_HOST_SIZE);
        if (c->seqno != i) {
            abort();
        }
        if (s->self != nullptr && mal_cfg_is_self(s->self) != 1) {
            abort();
        }
    }
    return 0;
}
