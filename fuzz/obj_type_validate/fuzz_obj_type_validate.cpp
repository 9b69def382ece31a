// Object type descriptions in an answer, walked by the validators of each kind:
// the answer is valid exactly when a plain recursive walk of the layout stays
// inside the message, and then both end at the same byte; nothing past the
// message is read (it sits in a buffer of its own length); and a description the
// walk accepted is read by the type reader from exactly the bytes walked.
//
// Input: b0 which walk (any description, or the rest of an array, class, record,
// static array, collection part, index-by table, nested table), b1 and b2 where
// it starts in the body; the body follows.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "vexa/vexa_lob_msg_int.h"
#include "vexa/vexa_msg_codes.h"
#include "vexa/vexa_obj_int.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

struct Ref {
    const uint8_t* msg;
    uint64_t limit;
    uint64_t pos;
    int depth = 0;
    bool deep = false;  // the walk went as deep as the validators' own bound

    bool need(uint64_t k) const { return pos + k <= limit; }
    uint32_t u16(uint64_t at) const { return msg[at] | (msg[at + 1] << 8); }
    uint32_t u32(uint64_t at) const
    {
        return msg[at] | (msg[at + 1] << 8) | (msg[at + 2] << 16) | ((uint32_t)msg[at + 3] << 24);
    }
    bool name()
    {
        if (!need(2)) {
            return false;
        }
        const uint32_t n = u16(pos);
        pos += 2;
        if (!need(n)) {
            return false;
        }
        pos += n;
        return true;
    }
    bool nested(int n)
    {
        if (++depth >= VEXA_TYPE_WALK_DEPTH - 2) {
            deep = true;
            return false;
        }
        bool ok = true;
        for (int i = 0; i < n && ok; i++) {
            ok = any();
        }
        depth--;
        return ok;
    }
    bool any()
    {
        const uint64_t start = pos;
        if (!need(4)) {
            return false;
        }
        const uint32_t code = u32(pos);
        pos += 4;
        switch (code) {
        case 117:
            return array();
        case 119:
            return klass();
        case 121:
            return record();
        case 122:
            return sarray();
        default:
            pos = start;
            if (!need(12)) {
                return false;
            }
            pos = start + 12;
            return true;
        }
    }
    bool array()
    {
        if (!name()) {
            return false;
        }
        pos += 20;
        return nested(1);
    }
    bool sarray()
    {
        if (!name() || !need(20)) {
            return false;
        }
        pos += 20;
        return nested(1);
    }
    bool klass()
    {
        if (!name() || !need(16)) {
            return false;
        }
        const uint32_t kind = u32(pos + 8);
        pos += 16;
        if (kind == 4) {
            return cltn();
        }
        if (!need(2)) {
            return false;
        }
        const uint32_t m = u16(pos);
        pos += 2;
        return nested(static_cast<int>(m));
    }
    bool record()
    {
        if (!need(2)) {
            return false;
        }
        const uint32_t n = u16(pos);
        if (!need(2 + n)) {
            return false;
        }
        pos += 2 + n;
        if (!need(18)) {
            return false;
        }
        const uint32_t m = u16(pos + 16);
        pos += 18;
        return nested(static_cast<int>(m));
    }
    bool cltn()
    {
        if (!need(12)) {
            return false;
        }
        const uint32_t kind = u16(pos + 10);
        pos += 12;
        return kind == 3 ? indtab() : nsttab();
    }
    bool indtab()
    {
        if (!need(4)) {
            return false;
        }
        pos += 4;
        return nested(2);
    }
    bool nsttab()
    {
        if (!need(4)) {
            return false;
        }
        pos += 4;
        return nested(1);
    }
};

using Walk = int32_t (*)(const uint8_t*, uint32_t*, uint32_t);
const Walk kWalks[] = {vexa_validate_type_unpack,        vexa_validate_type_array_unpack,
                       vexa_validate_type_class_unpack,  vexa_validate_type_record_unpack,
                       vexa_validate_type_sarray_unpack, vexa_validate_type_cltn_unpack,
                       vexa_validate_type_indtab_unpack, vexa_validate_type_nsttab_unpack};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1u << 16)) {
        return 0;
    }
    const int which = data[0] % 8;
    const auto body = static_cast<uint32_t>(size - 3);
    const uint32_t start = (data[1] | (data[2] << 8)) % (body + 1);
    std::vector<uint8_t> msg(NMSG_HEAD_LEN + body);
    memset(msg.data(), 0, NMSG_HEAD_LEN);
    if (body > 0) {
        memcpy(msg.data() + NMSG_HEAD_LEN, data + 3, body);
    }
    uint32_t pos = NMSG_HEAD_LEN + start;
    const int32_t rc = kWalks[which](msg.data(), &pos, body);
    check(rc == VEXA_W_SUCCESS || rc == VEXA_E_COMM_MSG);

    Ref ref{msg.data(), static_cast<uint64_t>(body) + NMSG_HEAD_LEN, NMSG_HEAD_LEN + start};
    bool ok = false;
    switch (which) {
    case 0:
        ok = ref.any();
        break;
    case 1:
        ok = ref.array();
        break;
    case 2:
        ok = ref.klass();
        break;
    case 3:
        ok = ref.record();
        break;
    case 4:
        ok = ref.sarray();
        break;
    case 5:
        ok = ref.cltn();
        break;
    case 6:
        ok = ref.indtab();
        break;
    default:
        ok = ref.nsttab();
        break;
    }
    if (!ref.deep) {
        check(ok == (rc == VEXA_W_SUCCESS));
        if (ok) {
            check(pos == ref.pos);
        }
    }
    if (rc == VEXA_W_SUCCESS) {
        check(pos <= msg.size());
    }
    // What the walk accepted, alone in a buffer of its own length, reads as a type
    // description no longer than the walk.
    if (rc == VEXA_W_SUCCESS && which == 0) {
        const uint32_t len = pos - (NMSG_HEAD_LEN + start);
        std::vector<uint8_t> desc(msg.begin() + NMSG_HEAD_LEN + start, msg.begin() + pos);
        vexa_type_desc td{};
        uint32_t tpos = 0;
        if (vexa_type_unpack(desc.empty() ? nullptr : desc.data(), len, &tpos, &td) ==
            VEXA_W_SUCCESS) {
            check(tpos == len);
        }
        vexa_free_type_desc(&td);
    }
    return 0;
}
