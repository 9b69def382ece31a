/* "xqdcr_cfg.ini": the registry configuration record, its group and endpoint
 * objects, the reader's section and key callbacks and the lookups. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "cfg_fam_priv.h"
#include "xq/cfg_dcr.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/utl.h"

namespace {

// These bounds repeat the first and last Row values. dcr_cfg_add_value uses them to refuse keys
// that find_row finds elsewhere in the shared key table, so they must move together with the enum.
constexpr uint32_t kFirstRow = 238;
constexpr uint32_t kLastRow = 263;
constexpr int32_t kErrBadSeq = -902;
constexpr int32_t kErrBadName = -904;
constexpr int32_t kErrBadPort = -2129;
constexpr int32_t kErrGrpName = -2174;
constexpr int32_t kErrDupGrp = -2176;
constexpr int32_t kErrGrpType = -13213;
constexpr int32_t kErrNoEp = -13214;
constexpr int32_t kErrNoGrp = -13215;

// Each value is an index into other_ini_alter_array, so the order here must match that table. The
// grouping matters too: dcr_cfg_add_value sends rows from kGrpType to kGrpErrArr to store_grp and
// the rows after them to store_ep.
enum Row : uint32_t {
    kVer = 238,
    kSig,
    kChecksum,
    kVtdPath,
    kLoadPath,
    kNGrp,
    kOguid,
    kMode,
    kGrpType,
    kGrpName,
    kDskchk,
    kGrpNEp,
    kGrpEpArr,
    kGrpNErr,
    kGrpErrArr,
    kEpName,
    kEpSeqno,
    kEpHost,
    kEpPort,
    kEpShmKey,
    kEpShmSize,
    kEpAsmPath,
    kEpBakPath,
    kVip,
    kCheckPort,
    kNetmask,
};

// "GRP" in either case is the section label that opens a new group. Other section names are taken
// as the name of an existing group and open an endpoint in it.
bool
is_grp_label(const char* name)
{
    return strcasecmp(name, "GRP") == 0;
}

/* A copy of at most cap characters, always terminated. */
void
put_text(char* dst, const char* src, size_t cap)
{
    size_t n = strnlen(src, cap);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// Searches the whole table and not just this file's rows, so a result other than -1 may still
// belong to another configuration. Rows without a name are skipped.
int32_t
find_row(const char* key)
{
    for (uint32_t i = 0; i < INI_OTHER_KEY_NUM; i++) {
        if (other_ini_alter_array[i].name != nullptr &&
            strcasecmp(other_ini_alter_array[i].name, key) == 0) {
            return (int32_t)i;
        }
    }
    return -1;
}

// Stores one key of a group. value and work are the same buffer in the call from
// dcr_cfg_add_value, and the two array rows rewrite it in place, so value must not be relied on
// after them.
int32_t
store_grp(dcr_grp_obj* g, uint32_t row, const char* value, uint64_t num, char* work)
{
    switch (row) {
    case kGrpType: {
        uint16_t t = dcr_cfg_type_by_label(value);
        if (t == 0xFFFF) {
            return kErrGrpType;
        }
        g->grp_type = t;
        return 0;
    }
    case kGrpName:
        // The search covers g itself, so repeating a group's own name also counts as a duplicate.
        if (dcr_grp_find_by_name(value) != nullptr) {
            return kErrDupGrp;
        }
        // A group called "GRP" could not be given endpoints, because dcr_obj_init would read its
        // section label as the start of another group.
        if (is_grp_label(value)) {
            return kErrGrpName;
        }
        put_text(g->name, value, DCR_CFG_TEXT_MAX);
        return 0;
    case kDskchk:
        g->check_cnt = (uint32_t)num;
        return 0;
    // Presets the slots to 0, 1, 2 and so on: a count of 3 gives 0, 1, 2 followed by zeros. The
    // array key must come after the count, since storing the count again overwrites the array and
    // the encoder checks its element total against the count.
    case kGrpNEp:
        g->n_ep = (uint8_t)num;
        for (uint8_t i = 0; i < 16; i++) {
            g->ep_arr[i] = i < g->n_ep ? i : 0;
        }
        return 0;
    case kGrpEpArr:
        return dcr_cfg_encode_to_byte_array(g->n_ep, g->ep_arr, work);
    case kGrpNErr:
        g->err_n_ep = (uint8_t)num;
        return 0;
    case kGrpErrArr:
        return dcr_cfg_encode_to_byte_array(g->err_n_ep, g->err_arr, work);
    default:
        return CFG_FAM_ERR_BAD_KEY;
    }
}

// Stores one key of an endpoint that dcr_obj_init has already tied to its group; e->grp is used
// without a null test.
int32_t
store_ep(dcr_ep_obj* e, uint32_t row, const char* value, uint64_t num)
{
    switch (row) {
    case kEpName:
        // Names need to be unique within the group alone at this stage. The endpoint itself is
        // skipped, so setting its own name again is accepted.
        for (dcr_ep_obj* o = e->grp->eps.first; o != nullptr; o = o->next) {
            if (o != e && strcasecmp(o->name, value) == 0) {
                return kErrBadName;
            }
        }
        put_text(e->name, value, DCR_CFG_TEXT_MAX);
        return 0;
    case kEpSeqno:
        // The sequence number can be set for type 4 ("DB") groups only, so the group's type must
        // be stored before this key. Endpoints of other groups keep the position given by
        // dcr_obj_init.
        if (e->grp->grp_type != 4) {
            return kErrBadSeq;
        }
        e->seqno = (uint16_t)num;
        return 0;
    case kEpHost:
        put_text(e->host, value, DCR_CFG_TEXT_MAX);
        return 0;
    case kEpPort:
    case kCheckPort:
        if (!dcr_port_is_valid((uint32_t)num)) {
            return kErrBadPort;
        }
        (row == kEpPort ? e->port : e->check_port) = (uint16_t)num;
        return 0;
    case kEpShmKey:
        e->shm_key = (uint32_t)num;
        return 0;
    case kEpShmSize:
        e->shm_size = (uint32_t)num;
        return 0;
    case kEpAsmPath:
        put_text(e->asm_path, value, DCR_CFG_PATH_MAX);
        return 0;
    case kEpBakPath:
        put_text(e->bak_path, value, DCR_CFG_PATH_MAX);
        return 0;
    case kVip:
        put_text(e->vip, value, DCR_CFG_TEXT_MAX);
        return 0;
    case kNetmask:
        put_text(e->netmask, value, DCR_CFG_TEXT_MAX);
        return 0;
    default:
        return CFG_FAM_ERR_BAD_KEY;
    }
}

}  // namespace

extern "C" {

// The one shared record behind the functions that take no record argument. As a global it starts
// zeroed, which means empty lists and no mutex yet.
dcr_cfg_rec dcr_cfg_sys;

dcr_cfg_rec*
dcr_cfg_sys_get(void)
{
    return &dcr_cfg_sys;
}

// The mutex is created by the first call. The test and the creation run outside the lock, so that
// first call must finish before other threads come in; the load functions make one early call for
// this purpose.
void
dcr_cfg_sys_enter(void)
{
    if (!dcr_cfg_sys.mutex_made) {
        os_mutex2_create(&dcr_cfg_sys.mutex);
        dcr_cfg_sys.mutex_made = 1;
    }
    os_mutex2_enter(&dcr_cfg_sys.mutex);
}

void
dcr_cfg_sys_exit(void)
{
    os_mutex2_exit(&dcr_cfg_sys.mutex);
}

// Sets up a fresh object and links it at the tail of its list. dcr_obj_create calls it with the
// mutex held. Each failing return comes before the linking, so the caller can free the object
// without leaving a dangling node.
int32_t
dcr_obj_init(void* obj, const char* name)
{
    dcr_cfg_rec& r = dcr_cfg_sys;
    if (is_grp_label(name)) {
        if (r.n_grp_made >= DCR_CFG_MAX_GRPS) {
            return -1;
        }
        dcr_grp_obj* g = (dcr_grp_obj*)obj;
        memset(g, 0, sizeof(*g));
        g->check_cnt = DCR_CFG_CHECK_CNT_DEFAULT;
        // Groups read from the text file are numbered from 1, in file order, while those read from
        // disk are numbered from 0.
        g->grp_seq = (uint16_t)(r.n_grp_made + 1);
        r.n_grp_made++;
        g->prev = r.last;
        if (r.last != nullptr) {
            r.last->next = g;
        } else {
            r.first = g;
        }
        r.last = g;
        return 0;
    }
    dcr_ep_obj* e = (dcr_ep_obj*)obj;
    memset(e, 0, sizeof(*e));
    dcr_grp_obj* g = dcr_grp_find_by_name(name);
    if (g == nullptr) {
        aq_fprintf_inner(stderr, "Invalid grp label:[%s] or grp:[%s] is not existed\n", name, name);
        return -1;
    }
    // An endpoint is accepted only while the group has room under its declared count. That count
    // starts at 0, so it must be stored before the group's first endpoint section is opened.
    if (g->eps.n >= g->n_ep) {
        return -1;
    }
    // Both numbers start as the place in the list: 0 for the first endpoint, 1 for the second.
    // Only seqno can be changed later by a key.
    e->pos = e->seqno = (uint16_t)g->eps.n;
    e->kind = DCR_CFG_EP_KIND;
    e->grp = g;
    g->eps.n++;
    e->prev = g->eps.last;
    if (g->eps.last != nullptr) {
        g->eps.last->next = e;
    } else {
        g->eps.first = e;
    }
    g->eps.last = e;
    return 0;
}

// Picks the object size from the label with the same test that dcr_obj_init uses, so the block
// matches the type written into it. On success the record's list owns the object and *cur merely
// points at it; on failure *cur stays null.
int32_t
dcr_obj_create(const char* name, void** cur)
{
    if (cur != nullptr) {
        *cur = nullptr;
    }
    if (name == nullptr || name[0] == '\0' || strlen(name) > DCR_CFG_TEXT_MAX) {
        return CFG_FAM_ERR_BAD_OPTION;
    }
    dcr_cfg_sys_enter();
    size_t size = is_grp_label(name) ? sizeof(dcr_grp_obj) : sizeof(dcr_ep_obj);
    void* obj = malloc(size);
    int32_t rc = obj == nullptr ? CFG_FAM_ERR_OOM : dcr_obj_init(obj, name);
    if (rc < 0) {
        free(obj);
    } else if (cur != nullptr) {
        *cur = obj;
    }
    dcr_cfg_sys_exit();
    return rc;
}

// Finds the key's row, checks the value's length, converts numeric values and stores the result in
// the record or in the object cur points at. An empty or null value is refused, and so is a group
// key without a group or an endpoint key without an endpoint.
int32_t
dcr_cfg_add_value(void* cur, const char* key, const char* value)
{
    int32_t row = key != nullptr ? find_row(key) : -1;
    if (row < 0) {
        aq_fprintf_inner(stderr, "Invalid para:[%s]\n", key != nullptr ? key : "");
        return CFG_FAM_ERR_BAD_KEY;
    }
    size_t len = value != nullptr ? strlen(value) : 0;
    // Path rows may exceed the ordinary text limit, up to DCR_CFG_PATH_MAX; that second limit also
    // keeps the copy into work within its buffer.
    bool long_ok = row == kVtdPath || row == kLoadPath || row == kEpAsmPath;
    if (len == 0 || (len > DCR_CFG_TEXT_MAX && !long_ok)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (len > DCR_CFG_PATH_MAX) {
        return CFG_FAM_ERR_PATH_LONG;
    }
    char work[DCR_CFG_PATH_MAX + 1];
    memcpy(work, value, len + 1);
    /* The first field tells the objects apart: endpoints carry 5, groups a type. */
    dcr_grp_obj* grp = nullptr;
    dcr_ep_obj* ep = nullptr;
    if (cur != nullptr) {
        // This works for objects made by dcr_obj_create, where a group's type is 0, 2, 3 or 4.
        // Endpoints loaded from disk carry their group's type here instead and would be taken for
        // groups.
        if (*(const uint16_t*)cur == DCR_CFG_EP_KIND) {
            ep = (dcr_ep_obj*)cur;
        } else {
            grp = (dcr_grp_obj*)cur;
        }
    }
    dcr_cfg_sys_enter();
    int32_t rc = 0;
    uint64_t num = 0;
    if (other_ini_alter_array[row].type == 0) {
        if (!ini_is_integer(work)) {
            dcr_cfg_sys_exit();
            return CFG_FAM_ERR_BAD_VALUE;
        }
        /* Decimal only: "0x10" reads as 0. */
        num = (uint64_t)strtoull(work, nullptr, 10);
        // All numbers but the oguid are cut to 32 bits, so 4294967297 is stored as 1. The oguid
        // keeps its 64 bits.
        if (row != kOguid) {
            num &= 0xFFFFFFFFu;
        }
    }
    dcr_cfg_rec& r = dcr_cfg_sys;
    switch ((uint32_t)row) {
    case kVer:
        r.ver = (uint16_t)num;
        break;
    case kSig:
        r.sig = (uint32_t)num;
        break;
    case kChecksum:
        r.checksum = (uint32_t)num;
        break;
    case kVtdPath:
    case kLoadPath:
        put_text(r.disk_path, work, DCR_CFG_PATH_MAX);
        break;
    case kNGrp:
        r.n_grp = (uint16_t)num;
        break;
    case kOguid:
        r.oguid = (int64_t)num;
        break;
    case kMode:
        r.mode = (uint16_t)num;
        break;
    default:
        // This range test must come before the split below, since a row under 238 would otherwise
        // pass as a group row.
        if ((uint32_t)row < kFirstRow || (uint32_t)row > kLastRow) {
            rc = CFG_FAM_ERR_BAD_KEY;
        } else if ((uint32_t)row <= kGrpErrArr) {
            rc = grp == nullptr ? kErrNoGrp : store_grp(grp, (uint32_t)row, work, num, work);
        } else {
            rc = ep == nullptr ? kErrNoEp : store_ep(ep, (uint32_t)row, work, num);
        }
        break;
    }
    dcr_cfg_sys_exit();
    return rc;
}

// Searches the shared record without taking the mutex; dcr_obj_init and store_grp rely on that, as
// they call it while the mutex is already held. A null name finds nothing.
dcr_grp_obj*
dcr_grp_find_by_name(const char* name)
{
    for (dcr_grp_obj* g = dcr_cfg_sys.first; g != nullptr && name != nullptr; g = g->next) {
        if (strcasecmp(g->name, name) == 0) {
            return g;
        }
    }
    return nullptr;
}

dcr_grp_obj*
dcr_grp_find_by_type_low(const dcr_cfg_rec* rec, uint16_t type)
{
    for (dcr_grp_obj* g = rec->first; g != nullptr; g = g->next) {
        if (g->grp_type == type) {
            return g;
        }
    }
    return nullptr;
}

dcr_grp_obj*
dcr_grp_find_by_type(uint16_t type)
{
    return dcr_grp_find_by_type_low(&dcr_cfg_sys, type);
}

dcr_grp_obj*
dcr_grp_find_by_seqno(uint16_t grp_seq)
{
    for (dcr_grp_obj* g = dcr_cfg_sys.first; g != nullptr; g = g->next) {
        if (g->grp_seq == grp_seq) {
            return g;
        }
    }
    return nullptr;
}

dcr_ep_obj*
dcr_cfg_find_by_inst_name(const dcr_grp_obj* grp, const char* name)
{
    for (dcr_ep_obj* e = grp != nullptr ? grp->eps.first : nullptr; e != nullptr; e = e->next) {
        if (name != nullptr && strcasecmp(e->name, name) == 0) {
            return e;
        }
    }
    return nullptr;
}

// Compares pos, the place in the registry, and not seqno; the two can differ in a "DB" group.
dcr_ep_obj*
dcr_cfg_find_by_dcr_seqno(const dcr_grp_obj* grp, uint16_t pos)
{
    for (dcr_ep_obj* e = grp != nullptr ? grp->eps.first : nullptr; e != nullptr; e = e->next) {
        if (e->pos == pos) {
            return e;
        }
    }
    return nullptr;
}

// Adds up the declared counts, not the endpoints actually linked. A type without groups gives 0.
uint16_t
dcr_cfg_get_n_ep(uint16_t type)
{
    uint32_t n = 0;
    for (dcr_grp_obj* g = dcr_cfg_sys.first; g != nullptr; g = g->next) {
        if (g->grp_type == type) {
            n += g->n_ep;
        }
    }
    return (uint16_t)n;
}

uint16_t
dcr_cfg_type_by_label(const char* text)
{
    if (strcasecmp(text, "CSS") == 0) {
        return 2;
    }
    if (strcasecmp(text, "ASM") == 0) {
        return 3;
    }
    if (strcasecmp(text, "DB") == 0) {
        return 4;
    }
    aq_fprintf_inner(stderr, "[GRP] assigned group type %s invalid.\n", text);
    return 0xFFFF;
}

const char*
dcr_get_type_str_by_id(uint16_t type)
{
    switch (type) {
    case 2:
        return "CSS";
    case 3:
        return "ASM";
    case 4:
        return "DB";
    default:
        return "UNKNOWN";
    }
}

// Turns a list such as "{0, 2}" into slot numbers. With n = 2 the blanks are squeezed out of text
// itself, giving "{0,2}", and arr gets 0 and 2. A count of 0 clears arr whatever the text says,
// and a null text fills in 0 to n-1. On an error arr may already hold the first elements.
int32_t
dcr_cfg_encode_to_byte_array(uint8_t n, uint8_t* arr, char* text)
{
    if (n == 0) {
        memset(arr, 0, 16);
        return 0;
    }
    if (text == nullptr) {
        for (uint8_t i = 0; i < 16; i++) {
            arr[i] = i < n ? i : 0;
        }
        return 0;
    }
    size_t len = strlen(text);
    if (len < 2 || text[0] != '{' || text[len - 1] != '}') {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    size_t w = 0;
    for (size_t i = 0; text[i] != '\0'; i++) {
        if (text[i] != ' ' && text[i] != '\t') {
            text[w++] = text[i];
        }
    }
    text[w] = '\0';
    bool seen[16] = {};
    uint32_t count = 0;
    const char* p = text + 1;
    for (;;) {
        const char* comma = strchr(p, ',');
        const char* end = comma != nullptr ? comma : text + w - 1;  // the closing brace
        size_t el = (size_t)(end - p);
        // At most two characters can make a number up to 15, so "015" is refused by its length.
        if (el > 2) {
            return kErrBadSeq;
        }
        // "{0,1,}" therefore counts two elements, while an empty element before a comma, as in
        // "{,1}", fails the check further down.
        if (el == 0 && comma == nullptr) {
            break;  // an empty last element does not count
        }
        uint32_t v = 0;
        for (size_t k = 0; k < el; k++) {
            if (p[k] < '0' || p[k] > '9') {
                return kErrBadSeq;
            }
            v = v * 10 + (uint32_t)(p[k] - '0');
        }
        // Values run from 0 to 15 and may not repeat. The range test stands before seen[v] so that
        // the index stays inside the array.
        if (el == 0 || v > 15 || seen[v] || count >= 16) {
            return kErrBadSeq;
        }
        seen[v] = true;
        arr[count++] = (uint8_t)v;
        if (comma == nullptr) {
            break;
        }
        p = comma + 1;
    }
    return count == n ? 0 : CFG_FAM_ERR_BAD_VALUE;
}

// Writes the numbers without braces, as in "0,1,2", so the text needs them added before the
// encoder would take it. At most 16 numbers are written, and with three digits each out needs 3 +
// 15 * 4 + 1 = 64 bytes.
char*
dcr_cfg_decode_from_byte_array(char* out, int32_t ignored, uint8_t n, const uint8_t* arr)
{
    (void)ignored;
    size_t w = 0;
    out[0] = '\0';
    for (uint8_t i = 0; i < n && i < 16; i++) {
        // Five bytes fit the longest piece, a comma, three digits and the terminator.
        w += (size_t)snprintf(out + w, 5, i == 0 ? "%u" : ",%u", arr[i]);
    }
    return out;
}

}  // extern "C"
