/* The archive path block of cluster messages: every LOCAL and REMOTE destination
 * of the sender (with or without instance names), written from the model and
 * checked against it on the receiving node. */
#include <string.h>

#include <string>
#include <vector>

#include "arch_cfg_priv.h"
#include "cfg_fam_priv.h"
#include "xq/cfg_arch.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mem.h"
#include "xq/utl.h"

// Packs the LOCAL and REMOTE destinations of arch_cfg_sys into bytes and, at the other end,
// unpacks such bytes and compares them with the receiver's own destinations. The sender sizes its
// buffer with arch_cfg_info_len_calc and fills it with arch_cfg_info_encode; both walk the same
// list with the same filter, so the list must not change in between. The receiver passes the bytes
// after the length word to arch_cfg_info_decode_and_check. form must be equal on both sides, as 1
// adds an instance name to each entry.
#define ARCH_ERR_BAD_MSG (-804)
#define ARCH_ERR_NOT_MIRROR (-974)
#define ARCH_ERR_SHARED_DIR (-1521)
#define ARCH_MSG_DEST_MAX 256u
#define ARCH_MSG_INST_MAX 128u

namespace {

struct Received {
    std::string dest;
    std::string inst;
};

bool
carried(const arch_cfg* r)
{
    return r->type == ARCH_TYPE_LOCAL || r->type == ARCH_TYPE_REMOTE;
}

// A LOCAL record belongs to this instance, so its name comes from arch_cfg_self_name; a REMOTE
// record keeps its instance in timer_or_inst.
const char*
inst_of(const arch_cfg* r)
{
    return r->type == ARCH_TYPE_LOCAL ? arch_cfg_self_name() : r->timer_or_inst;
}

void
put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

uint16_t
get16(const uint8_t* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

void
list_release(xqenv* env, arch_dest_list* list)
{
    while (list->first != nullptr) {
        arch_dest_entry* e = list->first;
        list->first = e->next;
        mem_free(env, e->dest);
        mem_free(env, e->inst);
        mem_free(env, e);
    }
    list->last = nullptr;
    list->count = 0;
}

}  // namespace

extern "C" {

// With form 1, one LOCAL destination /a on instance N1 needs 4 + 2 + 2 + 2 + 2 = 12 bytes: the
// length word, then two counted texts.
uint32_t
arch_cfg_info_len_calc(int32_t form)
{
    uint32_t n = 4;
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (!carried(r)) {
            continue;
        }
        n += 2 + (uint32_t)strlen(r->dest);
        if (form == 1) {
            n += 2 + (uint32_t)strlen(inst_of(r));
        }
    }
    return n;
}

uint32_t
arch_cfg_info_encode(uint8_t* buf, uint32_t offset, uint32_t extra, int32_t form,
                     uint32_t* len_word)
{
    (void)extra;
    uint8_t* p = buf + offset + 4;
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (!carried(r)) {
            continue;
        }
        const char* texts[2] = {r->dest, inst_of(r)};
        for (int i = 0; i < (form == 1 ? 2 : 1); i++) {
            uint16_t n = (uint16_t)strlen(texts[i]);
            put16(p, n);
            memcpy(p + 2, texts[i], n);
            p += 2 + n;
        }
    }
    // The length word covers only the entries. For a 12-byte block it holds 8, low byte first, and
    // the return value is 12.
    uint32_t len = (uint32_t)(p - (buf + offset + 4));
    buf[offset] = (uint8_t)len;
    buf[offset + 1] = (uint8_t)(len >> 8);
    buf[offset + 2] = (uint8_t)(len >> 16);
    buf[offset + 3] = (uint8_t)(len >> 24);
    if (len_word != nullptr) {
        *len_word = len;
    }
    return len + 4;
}

static int32_t
arch_msg_decode(const uint8_t* bytes, uint32_t len, int32_t form, std::vector<Received>& out)
{
    uint32_t at = 0;
    while (at < len) {
        Received e;
        for (int i = 0; i < (form == 1 ? 2 : 1); i++) {
            // A length beyond its field or the remaining bytes is refused before copying.
            if (len - at < 2) {
                return ARCH_ERR_BAD_MSG;
            }
            uint16_t n = get16(bytes + at);
            // at never passes len, since each step forward is checked first, so the unsigned len -
            // at cannot wrap.
            at += 2;
            if (n > (i == 0 ? ARCH_MSG_DEST_MAX : ARCH_MSG_INST_MAX) || n > len - at) {
                return ARCH_ERR_BAD_MSG;
            }
            (i == 0 ? e.dest : e.inst).assign((const char*)bytes + at, n);
            at += n;
        }
        out.push_back(std::move(e));
    }
    return 0;
}

static int32_t
arch_msg_check(xqenv* env, const std::vector<Received>& got, uint32_t node, int32_t form,
               arch_dest_list* list)
{
    int32_t klt = ini_get_value2(env, INI_PARA_KLT_NODE);
    if (form != 1) {
        if (klt >= 2) {
            return ARCH_ERR_NOT_MIRROR;
        }
        int32_t rc = arch_cfg_get_all_local_and_remote_dest(env, list, 0, 0);
        if (rc < 0) {
            return rc;
        }
        // In this form a path found on both nodes is refused, the reverse of form 1, where the
        // paths have to agree.
        for (const arch_dest_entry* e = list->first; e != nullptr; e = e->next) {
            for (const Received& g : got) {
                if (g.dest == e->dest) {
                    return ARCH_ERR_SHARED_DIR;
                }
            }
        }
        return 0;
    }
    int32_t rc = arch_cfg_get_all_local_and_remote_dest(env, list, 1, 0);
    if (rc < 0) {
        return rc;
    }
    if (arch_cfg_get_remote_cnt() == 0) {
        return 0;
    }
    uint32_t d = list->count;
    // With klt 2 and one LOCAL destination, (2 - 1) + 1 = 2 entries are expected. The count is
    // enforced only when the low byte of node is below klt.
    if (d != 0 && (int64_t)d != (int64_t)(klt - 1) + arch_cfg_get_local_cnt() &&
        (int32_t)(node & 0xFF) < klt) {
        return ARCH_ERR_NOT_MIRROR;
    }
    const char* self = arch_cfg_self_name();
    bool own_matched = false;
    for (const arch_dest_entry* e = list->first; e != nullptr; e = e->next) {
        bool own = xq_stricmp(e->inst, self) == 0;
        bool match = false;
        for (const Received& g : got) {
            if (g.dest == e->dest && xq_stricmp(g.inst.c_str(), e->inst) == 0) {
                match = true;
            }
        }
        // An entry of another instance must have been received with the same path and instance.
        // For this instance's own entries one match is enough, which own_matched records.
        if (!own && !match) {
            return ARCH_ERR_NOT_MIRROR;
        }
        own_matched = own_matched || (own && match);
    }
    return own_matched ? 0 : ARCH_ERR_NOT_MIRROR;
}

int32_t
arch_cfg_info_decode_and_check(xqenv* env, const uint8_t* bytes, uint32_t len, uint32_t node,
                               int32_t form)
{
    std::vector<Received> got;
    arch_dest_list list;
    memset(&list, 0, sizeof list);
    int32_t rc;
    // Filling the strings and the vector can throw, so this is caught here and does not cross the
    // C interface. The zeroed list lets list_release run on each path, even when decoding failed
    // before the list was filled.
    try {
        rc = arch_msg_decode(bytes, len, form, got);
        if (rc == 0) {
            rc = arch_msg_check(env, got, node, form, &list);
        }
    } catch (...) {
        rc = CFG_FAM_ERR_OOM;
    }
    list_release(env, &list);
    return rc;
}

}  // extern "C"
