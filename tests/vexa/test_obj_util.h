// Type trees for the object tests, written in the server's form by the peer's
// own writer and read back through the client's reader.
#ifndef XQ_TEST_OBJ_UTIL_H
#define XQ_TEST_OBJ_UTIL_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/vexa_obj_int.h"
#include "xq_peer.h"

namespace xqobj {

using xqpeer::TypeNode;

inline TypeNode
scalar(uint32_t code, uint32_t prec, uint32_t scale = 0)
{
    TypeNode t;
    t.code = code;
    t.prec = prec;
    t.scale = scale;
    return t;
}

inline TypeNode
record(const std::string& name, std::vector<TypeNode> fields)
{
    TypeNode t;
    t.code = 121;
    t.name = name;
    t.kids = std::move(fields);
    return t;
}

inline TypeNode
cls(const std::string& name, std::vector<TypeNode> fields, uint32_t schema_id = 150)
{
    TypeNode t;
    t.code = 119;
    t.name = name;
    t.schema_id = schema_id;
    t.kind2 = 9;
    t.kids = std::move(fields);
    return t;
}

// A collection class: kind 1 VARRAY, 2 nested table, 3 index-by table (key first).
inline TypeNode
cltn(const std::string& name, uint16_t kind, std::vector<TypeNode> kids, uint32_t limit = 0)
{
    TypeNode t = cls(name, std::move(kids));
    t.cls_kind = 4;
    t.cltn_kind = kind;
    t.limit = limit;
    t.cltn_words[0] = 11;
    t.cltn_words[1] = 22;
    t.cltn_words[2] = 33;
    return t;
}

inline TypeNode
array(const std::string& name, TypeNode elem)
{
    TypeNode t;
    t.code = 117;
    t.name = name;
    t.kids = {std::move(elem)};
    return t;
}

inline TypeNode
sarray(const std::string& name, uint32_t count, TypeNode elem)
{
    TypeNode t;
    t.code = 122;
    t.name = name;
    t.count = count;
    t.kids = {std::move(elem)};
    return t;
}

// A tree read from the server form of t, released with the holder.
struct Tree {
    vexa_type_desc td{};
    int32_t rc = 0;
    uint32_t pos = 0;
    explicit Tree(const TypeNode& t)
    {
        xqpeer::Bytes b = xqpeer::type_form(t);
        rc = vexa_type_unpack(b.data(), static_cast<uint32_t>(b.size()), &pos, &td);
        EXPECT_EQ(rc, 70000);
        EXPECT_EQ(pos, b.size());
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree() { vexa_free_type_desc(&td); }
};

}  // namespace xqobj

#endif
