// The distribution information (112) of the SQLite mode standing for one node of
// a cluster: the nodes come from Config::fldr_nodes_file, read again at each
// request, so that a test or a script moves a node by rewriting the file while
// the peers run (a node restarted at another port). Rows are spread at random
// over the nodes; each peer keeps the rows it was sent in its own database.
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peer_priv.h"
#include "peer_sqlite.h"

namespace xqpeer {

namespace {

constexpr uint16_t kRandomKind = 1;
constexpr size_t kHostMax = 127;
constexpr size_t kNodesMax = 1024;

struct Node {
    uint16_t no = 0;
    std::string host;
    uint32_t port = 0;
};

// "NUMBER HOST PORT" lines (a "#" line is a comment), or a line "refuse CODE
// TEXT" that makes the answer that error: false with why when a line is neither.
bool
read_nodes(const std::string& path, std::vector<Node>* nodes, int32_t* refuse, std::string* text,
           std::string* why)
{
    std::ifstream in(path);
    if (!in) {
        *why = "peer: cannot read the node file " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') {
            continue;
        }
        if (first == "refuse") {
            long code = 0;
            if (!(words >> code) || code >= 0) {
                *why = "peer: bad refuse line in " + path;
                return false;
            }
            *refuse = static_cast<int32_t>(code);
            std::getline(words >> std::ws, *text);
            continue;
        }
        Node n;
        char* end = nullptr;
        const unsigned long no = strtoul(first.c_str(), &end, 10);
        long port = -1;
        if (*end != '\0' || no > 0x7FFF || !(words >> n.host >> port) || n.host.size() > kHostMax ||
            port <= 0 || port > 65535 || nodes->size() >= kNodesMax) {
            *why = "peer: bad node line in " + path + ": " + line;
            return false;
        }
        n.no = static_cast<uint16_t>(no);
        n.port = static_cast<uint32_t>(port);
        nodes->push_back(n);
    }
    return true;
}

}  // namespace

Reply
sql_fldr_nodes_answer(const Config& cfg, const Request& req)
{
    std::vector<Node> nodes;
    int32_t refuse = 0;
    std::string text;
    std::string why;
    if (!read_nodes(cfg.fldr_nodes_file, &nodes, &refuse, &text, &why)) {
        return error_reply(cfg, 112, req.stmt_id, kMalformedCode, why);
    }
    if (refuse != 0) {
        return error_reply(cfg, 112, req.stmt_id, refuse, text);
    }
    Reply r = answer_head(cfg, 112, 0, req.stmt_id);
    // The node logged in to: the first listed. The call interface puts it after
    // the body.
    r.w.h16(20, nodes.empty() ? 0 : nodes[0].no);
    r.w.u16(static_cast<uint16_t>(nodes.size()));
    for (const Node& n : nodes) {
        r.w.u16(n.no);
        r.w.text16(n.host);
        r.w.u32(n.port);
    }
    r.w.u16(kRandomKind);
    r.w.u16(0);  // no key columns
    r.w.u32(0);  // no bound block
    r.w.u32(0);  // no hash map
    return r;
}

}  // namespace xqpeer
