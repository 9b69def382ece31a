// Walk of object type descriptions in PREPARE and EXECUTE answers: every length
// and count is checked against the message before a reader trusts it. Each kind
// reads its own fixed part and says how many nested descriptions follow; one loop
// with an explicit stack walks those, so a deep or lying description costs no
// native stack and stops at VEXA_TYPE_WALK_DEPTH levels.
#include "vexa_lob_msg_int.h"
#include "vexa_pub_int.h"
#include "vexa_msg_codes.h"

namespace {

constexpr uint32_t kArray = 117;
constexpr uint32_t kClass = 119;
constexpr uint32_t kRecord = 121;
constexpr uint32_t kSArray = 122;
constexpr uint32_t kClassCollection = 4;
constexpr uint16_t kIndexByTable = 3;

struct Walk {
    const uint8_t* msg;
    uint32_t* pos;
    uint64_t limit;

    bool need(uint64_t k) const { return *pos + k <= limit; }
};

// A u16 name length and its bytes.
bool
skip_name(Walk& w)
{
    if (!w.need(2)) {
        return false;
    }
    uint16_t n = cpu_read_2bytes(w.msg + *w.pos);
    *w.pos += 2;
    if (!w.need(n)) {
        return false;
    }
    *w.pos += n;
    return true;
}

// The fixed parts: each returns false when the message ends first, else the
// number of nested descriptions that follow in *kids.
bool
array_head(Walk& w, uint32_t* kids)
{
    if (!skip_name(w)) {
        return false;
    }
    // The element's own first check covers these bytes.
    *w.pos += 20;
    *kids = 1;
    return w.need(0);
}

bool
sarray_head(Walk& w, uint32_t* kids)
{
    if (!skip_name(w) || !w.need(20)) {
        return false;
    }
    *w.pos += 20;
    *kids = 1;
    return true;
}

bool
indtab_head(Walk& w, uint32_t* kids)
{
    if (!w.need(4)) {
        return false;
    }
    *w.pos += 4;
    *kids = 2;
    return true;
}

bool
nsttab_head(Walk& w, uint32_t* kids)
{
    if (!w.need(4)) {
        return false;
    }
    *w.pos += 4;
    *kids = 1;
    return true;
}

bool
cltn_head(Walk& w, uint32_t* kids)
{
    if (!w.need(12)) {
        return false;
    }
    uint16_t kind = cpu_read_2bytes(w.msg + *w.pos + 10);
    *w.pos += 12;
    return kind == kIndexByTable ? indtab_head(w, kids) : nsttab_head(w, kids);
}

bool
class_head(Walk& w, uint32_t* kids)
{
    if (!skip_name(w) || !w.need(16)) {
        return false;
    }
    uint32_t kind = cpu_read_4bytes(w.msg + *w.pos + 8);
    *w.pos += 16;
    if (kind == kClassCollection) {
        return cltn_head(w, kids);
    }
    if (!w.need(2)) {
        return false;
    }
    *kids = cpu_read_2bytes(w.msg + *w.pos);
    *w.pos += 2;
    return true;
}

bool
record_head(Walk& w, uint32_t* kids)
{
    if (!skip_name(w) || !w.need(18)) {
        return false;
    }
    *kids = cpu_read_2bytes(w.msg + *w.pos + 16);
    *w.pos += 18;
    return true;
}

// Any description's fixed part: its type code, then the kind's part.
bool
any_head(Walk& w, uint32_t* kids)
{
    uint32_t start = *w.pos;
    if (!w.need(4)) {
        return false;
    }
    uint32_t code = cpu_read_4bytes(w.msg + start);
    *w.pos += 4;
    switch (code) {
    case kArray:
        return array_head(w, kids);
    case kClass:
        return class_head(w, kids);
    case kRecord:
        return record_head(w, kids);
    case kSArray:
        return sarray_head(w, kids);
    default:
        *w.pos = start;
        if (!w.need(12)) {
            return false;
        }
        *w.pos = start + 12;
        *kids = 0;
        return true;
    }
}

// Walks `count` descriptions one level below the caller.
int32_t
walk_children(Walk& w, uint32_t count)
{
    uint32_t stack[VEXA_TYPE_WALK_DEPTH];
    uint32_t top = 0;
    if (count == 0) {
        return VEXA_W_SUCCESS;
    }
    stack[top++] = count;
    while (top > 0) {
        if (stack[top - 1] == 0) {
            top--;
            continue;
        }
        stack[top - 1]--;
        uint32_t kids = 0;
        if (!any_head(w, &kids)) {
            return VEXA_E_COMM_MSG;
        }
        if (kids != 0) {
            if (top == VEXA_TYPE_WALK_DEPTH) {
                return VEXA_E_COMM_MSG;
            }
            stack[top++] = kids;
        }
    }
    return VEXA_W_SUCCESS;
}

using Head = bool (*)(Walk&, uint32_t*);

int32_t
walk_with(Head head, const uint8_t* msg, uint32_t* pos, uint32_t body_len)
{
    Walk w{msg, pos, static_cast<uint64_t>(body_len) + NMSG_HEAD_LEN};
    uint32_t kids = 0;
    if (!head(w, &kids)) {
        return VEXA_E_COMM_MSG;
    }
    return walk_children(w, kids);
}

}  // namespace

extern "C" {

int32_t
vexa_validate_type_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len)
{
    Walk w{msg, pos, static_cast<uint64_t>(body_len) + NMSG_HEAD_LEN};
    return walk_children(w, 1);
}

int32_t
vexa_validate_type_array_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len)
{
    return walk_with(array_head, msg, pos, body_len);
}

int32_t
vexa_validate_type_class_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len)
{
    return walk_with(class_head, msg, pos, body_len);
}

int32_t
vexa_validate_type_record_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len)
{
    return walk_with(record_head, msg, pos, body_len);
}

int32_t
vexa_validate_type_sarray_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len)
{
    return walk_with(sarray_head, msg, pos, body_len);
}

int32_t
vexa_validate_type_cltn_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len)
{
    return walk_with(cltn_head, msg, pos, body_len);
}

int32_t
vexa_validate_type_indtab_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len)
{
    return walk_with(indtab_head, msg, pos, body_len);
}

int32_t
vexa_validate_type_nsttab_unpack(const uint8_t* msg, uint32_t* pos, uint32_t body_len)
{
    return walk_with(nsttab_head, msg, pos, body_len);
}

int32_t
vexa_validate_desc_is_obj(const uint8_t* rec)
{
    vexa_type_desc td{};
    td.dtype = static_cast<int32_t>(cpu_read_4bytes(rec));
    td.scale = static_cast<int32_t>(cpu_read_4bytes(rec + 8));
    return vexa_dtype_is_obj(&td);
}

int32_t
vexa_validate_type_descs(const uint8_t* msg, uint32_t* pos, uint32_t body_len, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        int32_t rc = vexa_validate_type_unpack(msg, pos, body_len);
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
    }
    return VEXA_W_SUCCESS;
}

}  // extern "C"
