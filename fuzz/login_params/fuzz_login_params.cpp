// The server parameters a connection reads after login from a server below message
// version 16: the peer answers the parameter query with rows the input gives, and
// the connection must hold what an independent reading of those rows gives (the
// first four rows, names matched without regard to case, a NULL cell leaving its
// row out), the defaults where none matched, and the old row-id layout computed
// from them below version 9. From version 16 on the query is never sent.
//
// Layout: a mode byte, then rows of a name byte, four value bytes and a flags byte.
//   bits 0-1 of the mode: the message version (8, 12, 15, 18)
//   bit 2 of the mode: the rest goes as the answer's row bytes as they are (no
//        reading is checked then: only that the login holds together)
//   name byte: bits 0-2 pick MPP_INI, MAX_EP_SITES, DPC_MODE, COMPATIBLE_MODE, a
//        name that only begins like one, or an unknown one; bit 3 lower case
//   flags byte: bit 0 the name NULL, bit 1 the value NULL
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "../peer_session.h"
#include "vexa/vexa_con_int.h"
#include "xq/utl.h"

namespace {

const char kIniQuery[] =
    "SELECT PARA_NAME, PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME IN ('MPP_INI', "
    "'MAX_EP_SITES', 'DPC_MODE', 'COMPATIBLE_MODE')";
constexpr uint16_t kVersions[4] = {8, 12, 15, 18};
const char* const kNames[8] = {"MPP_INI",  "MAX_EP_SITES", "DPC_MODE", "COMPATIBLE_MODE",
                               "MPP_INIX", "DPC",          "OTHER",    ""};

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

struct Row {
    std::string name;
    std::string value;
    bool name_null;
    bool value_null;
};

struct Expected {
    uint32_t mpp_ini = 0;
    uint32_t max_ep_sites = 1024;
    uint32_t dpc_mode = 0;
    uint32_t compatible_mode = 0;
};

Expected
read_rows(const std::vector<Row>& rows)
{
    Expected e;
    for (size_t i = 0; i < rows.size() && i < 4; i++) {
        const Row& r = rows[i];
        if (r.name_null || r.value_null) {
            continue;
        }
        uint32_t v = 0;
        memcpy(&v, r.value.data(), 4);
        const char* n = r.name.c_str();
        if (strcasecmp(n, "MPP_INI") == 0) {
            e.mpp_ini = v;
        } else if (strcasecmp(n, "MAX_EP_SITES") == 0) {
            e.max_ep_sites = v;
        } else if (strcasecmp(n, "DPC_MODE") == 0) {
            e.dpc_mode = v;
        } else if (strcasecmp(n, "COMPATIBLE_MODE") == 0) {
            e.compatible_mode = v;
        }
    }
    return e;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096) {
        return 0;
    }
    const uint8_t mode = data[0];
    const bool raw = (mode & 4) != 0;
    xqpeer::Config cfg;
    cfg.msg_ver = kVersions[mode & 3];
    xqpeer::Result res;
    res.columns = {peer_col("PARA_NAME", 2, 128, "VARCHAR"), peer_col("PARA_VALUE", 7, 4, "INT")};
    std::vector<Row> rows;
    if (raw) {
        res.rows.push_back({1 + (uint32_t)(size % 5), xqpeer::Bytes(data + 1, data + size)});
        res.row_count = res.rows[0].rows;
    } else {
        std::vector<std::vector<xqpeer::Field>> recs;
        for (size_t at = 1; at + 6 <= size && rows.size() < 8; at += 6) {
            Row r;
            r.name = kNames[data[at] & 7];
            if (data[at] & 8) {
                for (char& c : r.name) {
                    c = static_cast<char>(tolower(c));
                }
            }
            r.value.assign(reinterpret_cast<const char*>(data + at + 1), 4);
            r.name_null = (data[at + 5] & 1) != 0;
            r.value_null = (data[at + 5] & 2) != 0;
            recs.push_back({peer_field(r.name_null ? nullptr : &r.name),
                            peer_field(r.value_null ? nullptr : &r.value)});
            rows.push_back(r);
        }
        res.rows = xqpeer::row_chunks(cfg.msg_ver, recs, 8, false);
        res.row_count = recs.size();
    }
    cfg.script[kIniQuery] = res;

    PeerSession s;
    if (!s.start(cfg)) {
        return 0;
    }
    const int32_t rc = s.login();
    if (raw || rc < 0) {
        // A login that fails on row bytes of the peer's own making is a fault.
        check(raw || rc >= 0);
        return 0;
    }
    bool asked = false;
    for (const xqpeer::Request& r : s.peer().requests()) {
        auto it = r.s.find("sql");
        asked = asked || (it != r.s.end() && it->second == kIniQuery);
    }
    check(asked == (cfg.msg_ver < 16));
    if (!asked) {
        return 0;
    }
    const Expected e = read_rows(rows);
    check(s.con->compatible_mode == e.compatible_mode);
    if (cfg.msg_ver < 9) {
        const uint32_t ep_bits =
            utl_rowid_get_n_bits_for_epno_org(e.max_ep_sites, e.mpp_ini, e.dpc_mode);
        check(s.con->rowid_n_bits_epno == ep_bits);
        check(s.con->rowid_n_bits_real ==
              utl_rowid_get_n_bits_for_real_org(e.max_ep_sites, e.mpp_ini, e.dpc_mode));
        check(s.con->rowid_max_hpno ==
              utl_rowid_get_max_hpno_org(e.max_ep_sites, e.mpp_ini, e.dpc_mode));
        check(s.con->rowid_max_epno == utl_rowid_get_max_epno_org(ep_bits, e.mpp_ini, e.dpc_mode));
    }
    return 0;
}
