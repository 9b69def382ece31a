// Answers of the protocol peer to the loader's table (53), site (112) and index
// (122) requests.
#ifndef XQ_TESTS_FLDR_PEER_ANSWERS_H
#define XQ_TESTS_FLDR_PEER_ANSWERS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "xq_peer.h"

namespace fldr_test {

inline void
put(std::vector<uint8_t>& b, uint64_t v, int width)
{
    for (int i = 0; i < width; i++) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

inline void
put_name(std::vector<uint8_t>& b, const std::string& n)
{
    put(b, n.size(), 2);
    b.insert(b.end(), n.begin(), n.end());
}

// A message-version 11 description of T1 (ID INT NOT NULL, NAME VARCHAR(10)) with
// an identity on ID and the table stamp; the server names it schema.T1.
inline xqpeer::CmdAnswer
table_answer(const std::string& schema = "SYSDBA")
{
    xqpeer::CmdAnswer a;
    a.head = {{20, 2, 2}, {22, 2, 0}, {24, 2, 0}, {26, 1, 0}, {27, 1, 0}, {28, 1, 0}, {29, 2, 11}};
    std::vector<uint8_t>& b = a.body;
    put_name(b, "ID");
    put(b, 0, 2);
    put(b, 7, 2);
    put(b, 0, 1);
    put(b, 4, 2);
    put(b, 0, 2);
    put_name(b, "NAME");
    put(b, 0, 2);
    put(b, 2, 2);
    put(b, 1, 1);
    put(b, 10, 2);
    put(b, 0, 2);
    put(b, 0, 2);  // identity column 0: first value 1, next 5, step 2
    put(b, 1, 8);
    put(b, 5, 8);
    put(b, 2, 8);
    put(b, 0xFFFF, 2);
    put_name(b, schema);
    put_name(b, "T1");
    put(b, 0x11111111, 4);
    put(b, 0x22222222, 4);
    b.insert(b.end(), 13, 0x33);
    return a;
}

// Two sites, hash distribution over two slots. The body ends with the hash map:
// the login site (raft id 1 at header 20) is put after it by the call interface.
inline xqpeer::CmdAnswer
site_answer()
{
    xqpeer::CmdAnswer a;
    a.head = {{20, 2, 1}};
    std::vector<uint8_t>& b = a.body;
    put(b, 2, 2);
    for (uint16_t n = 0; n < 2; n++) {
        put(b, n, 2);
        put_name(b, n == 0 ? "10.0.0.1" : "10.0.0.2");
        put(b, n == 0 ? 5236 : 40000, 4);
    }
    put(b, 3, 2);
    put(b, 1, 2);
    put(b, 0, 2);
    put(b, 0, 4);
    put(b, 2, 4);
    put(b, 1, 2);
    put(b, 0, 2);
    return a;
}

// A server outside a cluster: no site.
inline xqpeer::CmdAnswer
no_site_answer()
{
    xqpeer::CmdAnswer a;
    put(a.body, 0, 2);
    return a;
}

inline xqpeer::CmdAnswer
index_answer()
{
    xqpeer::CmdAnswer a;
    a.head = {{20, 4, 2}};
    for (uint32_t id : {33u, 34u}) {
        put(a.body, id, 4);
        put(a.body, 1001, 4);
        put(a.body, 1, 1);
    }
    return a;
}

}  // namespace fldr_test

#endif
