// Describing a named type through the server: the peer answers the describe query
// with a type tree of the input written in the server's form by the peer's own
// writer (or with the input's bytes as they are), and the class's schema query
// with a name. A tree that is described must read back through the descriptor's
// attributes as it was written: its kind, name, field count, each record field's
// own field count through its child descriptor, and a class's schema name. Raw
// bytes are read for their codes: every attribute of every field answers with a
// code, never a read past the description.
//
// Layout: a mode byte, a name byte, then per field a kind byte and a length byte.
//   bits 0-1 of the mode: a record, a class, an array, the raw bytes
//   bits 2-4 of the mode: fields - 1 (records and classes)
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "../fuzz_check.h"
#include "../peer_session.h"
#include "vexa/vexa_obj_int.h"

namespace {

const char kDescribe[] = "SELECT SF_DESCRIBE_TYPE('\"S\".\"TY\"')";

xqpeer::TypeNode
scalar(uint32_t code, uint32_t prec)
{
    xqpeer::TypeNode t;
    t.code = code;
    t.prec = prec;
    return t;
}

xqpeer::TypeNode
record(const std::string& name, std::vector<xqpeer::TypeNode> kids)
{
    xqpeer::TypeNode t;
    t.code = 121;
    t.name = name;
    t.kids = std::move(kids);
    return t;
}

// A field from two input bytes: a scalar, or a record of one to three scalars.
xqpeer::TypeNode
field(uint8_t kind, uint8_t len)
{
    static const uint32_t kCodes[] = {7, 2, 8, 9, 5, 6};
    if (kind & 0x80) {
        std::vector<xqpeer::TypeNode> kids;
        for (int k = 0; k <= kind % 3; k++) {
            kids.push_back(scalar(kCodes[(kind + k) % 6], 1 + len % 30));
        }
        return record("R" + std::to_string(kind % 10), kids);
    }
    return scalar(kCodes[kind % 6], 1 + len % 30);
}

xqpeer::Result
describe_answer(const xqpeer::Bytes& form, uint16_t msg_ver)
{
    xqpeer::Result q;
    q.columns = {peer_col("SF_DESCRIBE_TYPE", 18, 8188, "VARBINARY")};
    std::vector<std::vector<xqpeer::Field>> rows = {{{false, form}}};
    q.rows = xqpeer::row_chunks(msg_ver, rows, 1, true);
    q.row_count = 1;
    return q;
}

int32_t
int_attr(vhobjdesc d, uint32_t n, uint16_t id)
{
    int32_t v = -77;
    fuzz_check(vexa_get_obj_desc_attr(d, n, id, &v, 4, nullptr) == 0);
    return v;
}

std::string
text_attr(vhobjdesc d, uint32_t n, uint16_t id)
{
    char buf[256] = {};
    slength len = 0;
    fuzz_check(vexa_get_obj_desc_attr(d, n, id, buf, sizeof buf, &len) == 0);
    fuzz_check(len >= 0 && len < static_cast<slength>(sizeof buf));
    return std::string(buf, static_cast<size_t>(len));
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096) {
        return 0;
    }
    const uint8_t mode = data[0];
    const int top = mode & 3;
    const std::string name = "T" + std::to_string(data[1]);
    xqpeer::TypeNode t;
    xqpeer::Bytes form;
    if (top == 3) {
        form.assign(data + 2, data + size);
    } else {
        const size_t n_fields = top == 2 ? 1 : 1 + ((mode >> 2) & 7);
        if (size < 2 + 2 * n_fields) {
            return 0;
        }
        std::vector<xqpeer::TypeNode> kids;
        for (size_t i = 0; i < n_fields; i++) {
            kids.push_back(field(data[2 + 2 * i], data[3 + 2 * i]));
        }
        t = record(name, kids);
        if (top == 1) {
            t.code = 119;
            t.schema_id = 150;
            t.kind2 = 9;
        } else if (top == 2) {
            t.code = 117;
        }
        form = xqpeer::type_form(t);
    }
    xqpeer::Config cfg;
    cfg.script[kDescribe] = describe_answer(form, cfg.msg_ver);
    xqpeer::Result sch;
    sch.ret_type = 162;
    sch.params = {peer_col("NAME", 2, 128, "VARCHAR")};
    sch.params[0].dir = 1;
    xqpeer::OutValue v;
    v.bytes = {'S', 'C', 'H'};
    sch.out_values = {{v}};
    cfg.script["SELECT NAME INTO ? FROM SYSOBJECTS WHERE ID=150"] = sch;

    PeerSession s;
    if (!s.start(cfg) || s.login() < 0) {
        return 0;
    }
    vhobjdesc d = nullptr;
    char schema[] = "S";
    char ty[] = "TY";
    const int32_t rc = vexa_desc_obj(s.con, schema, ty, &d);
    if (top == 3) {
        fuzz_check(rc == 0 || rc == 1 || rc == -1);
        fuzz_check((rc < 0) == (d == nullptr));
        if (d != nullptr) {
            int32_t n = 0;
            if (vexa_get_obj_desc_attr(d, 0, VSQL_ATTR_OBJ_FIELD_COUNT, &n, 4, nullptr) == 0) {
                for (uint32_t f = 0; f <= static_cast<uint32_t>(n) && f < 64; f++) {
                    for (uint16_t id = 1; id <= 11; id++) {
                        uint8_t buf[256];
                        slength len = 0;
                        const int32_t arc = vexa_get_obj_desc_attr(d, f, id, buf, sizeof buf, &len);
                        fuzz_check(arc == 0 || arc == 1 || arc == -1);
                        if (arc == 0 && id == 4) {
                            // A child descriptor, released with its parent.
                            continue;
                        }
                    }
                }
            }
            vexa_free_obj_desc(d);
        }
        return 0;
    }
    fuzz_check(rc == 0 && d != nullptr);
    auto* od = static_cast<vhobjdesc_t*>(d);
    fuzz_check(od->type->dtype == static_cast<int32_t>(t.code));
    fuzz_check(int_attr(d, 0, VSQL_ATTR_OBJ_FIELD_COUNT) ==
               (top == 2 ? 1 : static_cast<int32_t>(t.kids.size())));
    fuzz_check(text_attr(d, 0, VSQL_ATTR_OBJ_NAME) == name);
    if (top == 1) {
        fuzz_check(text_attr(d, 0, VSQL_ATTR_OBJ_SCHAME) == "SCH");
    }
    if (top != 2) {
        for (size_t i = 0; i < t.kids.size(); i++) {
            if (t.kids[i].code != 121) {
                continue;
            }
            vhobjdesc child = nullptr;
            fuzz_check(vexa_get_obj_desc_attr(d, static_cast<uint32_t>(i + 1), VSQL_ATTR_OBJ_DESC,
                                              &child, 8, nullptr) == 0 &&
                       child != nullptr);
            fuzz_check(int_attr(child, 0, VSQL_ATTR_OBJ_FIELD_COUNT) ==
                       static_cast<int32_t>(t.kids[i].kids.size()));
            fuzz_check(text_attr(child, 0, VSQL_ATTR_OBJ_NAME) == t.kids[i].name);
        }
    }
    vexa_free_obj_desc(d);
    return 0;
}
