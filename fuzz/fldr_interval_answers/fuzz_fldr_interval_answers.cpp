// The registration of an interval partition on a loader's connection to the
// protocol peer, whose answer to the registration is the input's: the loader asks
// for the partition of a key past the table's transition point and reads the
// partition's nodes from the answer (form A, or form B with the server node of
// each leaf when the load goes to the nodes directly), keeping the descriptor in
// its interval pages. What it keeps equals the target's own reading of the
// answer: the same tree of nodes, names, ids, keys, bound blocks, and the nodes it
// learned; an answer the reading finds short or inconsistent keeps nothing. The
// loader reads the answer from a buffer far larger than it, where a read past its
// end goes unseen by the address checks: such a read shows as an answer kept that
// the reading refuses. A kept partition is found again without a second request.
//
// Layout: a mode byte, the partition number (2 bytes), the key (2 bytes), the
// answer's length (2 bytes) and bytes, then rules of three bytes each that spoil
// the peer's answers (peer_fault_rules) when bit 4 of the mode is set.
//   bits 0-2 of the mode: the server's message version - 4
//   bit 3: the load goes to the nodes directly
//   bits 5-6: the answer's code (success, a warning, two errors)
#include <stdint.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "../../tests/fldr/fldr_route_nodes.h"
#include "../byte_reader.h"
#include "../fldr_peer_inst.h"
#include "../fuzz_check.h"
#include "../fuzz_entry.h"
#include "fldr/fldr_int.h"
#include "fldr/fldr_route.h"
#include "xqfldr.h"

namespace {

constexpr uint16_t kIntervalCmd = 64;
// The root node of the table interval_table makes, and its interval type.
constexpr uint32_t kRootId = 1;
constexpr uint16_t kIntervalType = 7;
constexpr int32_t kCodes[4] = {0, 121, -2000, -6602};
constexpr uint16_t kFaultCmds[8] = {64, 64, 64, 64, 0, 64, 64, 64};

int g_started = 0;

int32_t
count_endpoint(fldr_inst*, fldr_mpp_site*)
{
    g_started++;
    return 0;
}

// A node as the answer gives it.
struct Node {
    std::string name;
    uint32_t id = 0;
    uint16_t site = 0;
    uint32_t parent = 0;
    uint16_t kind = 0;
    uint16_t sub_kind = 0;
    std::vector<uint32_t> hash;
    std::vector<uint16_t> keys;
    bool has_bounds = false;
    std::vector<Node> kids;
};

// A node the answer teaches: its number, its address as the loader writes it, its
// port.
struct Site {
    uint16_t no;
    std::string addr;
    uint16_t port;
};

bool
partitioned(uint16_t kind)
{
    return fldr_part_kind_is_partitioned(kind) != 0;
}

// The target's own reading of an answer: whether a loader must take it (good),
// must refuse it (bad), or may do either (a bound block, whose package only the
// block code judges: a taken answer had good ones).
struct Reading {
    Reading(const std::string& answer, uint16_t v, bool direct)
        : p(reinterpret_cast<const uint8_t*>(answer.data())), n(answer.size()), version(v),
          dpc(direct)
    {}
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    bool bad = false;
    bool unsure = false;
    bool old_server = false;  // a partitioned node on a server too old for it
    uint16_t version;
    bool dpc;
    uint16_t n_cols = 1;
    std::set<uint16_t> known{1};
    std::vector<Site> learned;

    uint32_t le(size_t k)
    {
        if (bad || n - at < k) {
            bad = true;
            return 0;
        }
        uint32_t v = 0;
        for (size_t i = 0; i < k; i++) {
            v |= static_cast<uint32_t>(p[at + i]) << (8 * i);
        }
        at += k;
        return v;
    }
    uint16_t u16() { return static_cast<uint16_t>(le(2)); }
    uint32_t u32() { return le(4); }
    std::string bytes(size_t k)
    {
        if (bad || n - at < k) {
            bad = true;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p + at), k);
        at += k;
        return s;
    }
    void name(Node& d)
    {
        const uint16_t k = u16();
        d.name = bytes(k);
        bad = bad || k > FLDR_NAME_FIELD - 1;
    }
    void keys(Node& d)
    {
        const uint16_t k = u16();
        for (uint16_t j = 0; j < k && !bad; j++) {
            d.keys.push_back(u16());
            bad = bad || d.keys.back() >= n_cols;
        }
    }
    void bounds(Node& d)
    {
        const uint32_t b = u32();
        bytes(b);
        d.has_bounds = b != 0;
        unsure = unsure || d.has_bounds;
    }
    void site()
    {
        const uint16_t no = u16();
        const std::string host = bytes(u16());
        const uint16_t port = u16();
        if (bad || no >= FLDR_NODE_MAX || host.size() > 127) {
            bad = true;
            return;
        }
        if (known.insert(no).second) {
            learned.push_back({no, "[" + host + "]", port});
        }
    }
    void head(Node& d, bool form_b)
    {
        if (form_b) {
            d.id = u32();
            name(d);
        } else {
            name(d);
            d.id = u32();
        }
        d.site = u16();
        d.parent = u32();
        d.kind = static_cast<uint16_t>(u32());
        d.sub_kind = u16();
    }
    void kids(Node& d, uint32_t depth, size_t count, bool form_b)
    {
        if (count > 0 && depth + 1 >= FLDR_PART_DEPTH_MAX) {
            bad = true;
        }
        for (size_t i = 0; i < count && !bad; i++) {
            d.kids.emplace_back();
            node(d.kids.back(), depth + 1, form_b);
            if (form_b) {
                d.hash.push_back(d.kids.back().id);
            }
        }
    }
    void node(Node& d, uint32_t depth, bool form_b)
    {
        head(d, form_b);
        if (bad) {
            return;
        }
        if (!form_b) {
            bad = dpc && d.site >= FLDR_NODE_MAX;
            if (!bad && version < 6) {
                old_server = partitioned(d.kind);
                bad = old_server;
            }
            if (bad || version < 6) {
                return;
            }
            const uint16_t c = u16();
            bad = bad || (partitioned(d.kind) && c == 0);
            for (uint16_t i = 0; i < c && !bad; i++) {
                d.hash.push_back(u32());
            }
            keys(d);
            bounds(d);
            kids(d, depth, c, false);
            return;
        }
        if (!partitioned(d.kind)) {
            site();
            return;
        }
        keys(d);
        bounds(d);
        const uint16_t c = u16();
        bad = bad || c == 0;
        kids(d, depth, c, true);
    }
};

// The descriptor the loader kept equals the node the reading found.
void
check_same(const fldr_sub_table* got, const Node& want)
{
    fuzz_check(got != nullptr);
    fuzz_check(memcmp(got->name, want.name.data(), want.name.size()) == 0 &&
               got->name[want.name.size()] == '\0');
    fuzz_check(got->sub_id == want.id && static_cast<uint16_t>(got->site_no) == want.site &&
               got->value_a == want.parent && got->kind == want.kind &&
               got->value_b == want.sub_kind);
    fuzz_check(got->n_hash == want.hash.size());
    for (size_t i = 0; i < want.hash.size(); i++) {
        fuzz_check(got->hash_targets[i] == want.hash[i]);
    }
    fuzz_check(got->n_keys == want.keys.size());
    for (size_t i = 0; i < want.keys.size(); i++) {
        fuzz_check(got->keys[i] == want.keys[i]);
    }
    fuzz_check((got->bounds != nullptr) == want.has_bounds);
    fuzz_check(want.kids.empty() || got->children != nullptr);
    for (size_t i = 0; i < want.kids.size(); i++) {
        check_same(got->children[i], want.kids[i]);
    }
}

size_t
requests(xqpeer::Peer& peer)
{
    size_t n = 0;
    for (const xqpeer::Request& r : peer.requests()) {
        n += r.cmd == kIntervalCmd ? 1 : 0;
    }
    return n;
}

int
fuzz_input(uint8_t mode, const uint8_t* data, size_t size)
{
    FuzzReader in{data + 1, size - 1};
    const uint16_t version = static_cast<uint16_t>(4 + (mode & 7));
    const bool dpc = (mode & 8) != 0;
    const int32_t code = kCodes[(mode >> 5) & 3];
    const uint32_t part_no = in.u16();
    const dop_data key = fldr_test::int_op(100 + static_cast<int16_t>(in.u16()));
    const std::string body = in.rest(in.u16());
    const std::vector<xqpeer::FaultRule> rules = (mode & 0x10) != 0
                                                     ? peer_fault_rules(in.p, in.n, kFaultCmds, 4)
                                                     : std::vector<xqpeer::FaultRule>{};

    xqpeer::Config cfg;
    cfg.users = {{"SYSDBA", "secret"}};
    xqpeer::CmdAnswer answer;
    answer.sqlcode = code;
    if (code < 0) {
        answer.errtext = "refused";
    }
    answer.body.assign(body.begin(), body.end());
    cfg.commands[kIntervalCmd] = answer;
    FldrPeerInst s;
    fldr_inst* inst = s.start(cfg, [](fldr_inst* i) {
        i->server_code = 1;
        i->opts.local_code = 1;
    });
    if (inst == nullptr || !fldr_set_table(inst, {{"A", 7}})) {
        return 0;
    }
    inst->svr_msg_version = version;
    inst->dpc_mode = dpc ? 1 : 0;
    fldr_interval_pages pages{};
    fldr_send_seam seam{};
    seam.add_send_thread = count_endpoint;
    fldr_send_set_seam(&seam);
    g_started = 0;
    if (fldr_test::interval_table(inst, &pages)) {
        fldr_sub_table* root = inst->table.hp_info->subs[0];
        s.peer().set_faults(rules);
        fldr_sub_table* desc = nullptr;
        const int32_t rc = fldr_interval(inst, &key, root, part_no, &desc);
        const fldr_sub_table* kept = fldr_get_interval_info(&pages, part_no);
        fuzz_check(rc == FLDR_INTERVAL_AGAIN || rc < 0);
        fuzz_check(rc == FLDR_INTERVAL_AGAIN ? kept != nullptr && desc == kept && kept->loaded == 1
                                             : kept == nullptr && desc == nullptr);
        fuzz_check(inst->mpp_info->n_sites <= FLDR_MPP_SITES_MAX &&
                   inst->send_sys.n_eps <= FLDR_SEND_EP_MAX);
        const size_t asked = requests(s.peer());
        if (part_no >= 0xFFFF) {
            fuzz_check(rc == FLDR_E_NO_PART && asked == 0);
        } else if (rules.empty()) {
            // The request names the table, the interval type, the key and the step.
            fuzz_check(asked == 1);
            const xqpeer::Request req = s.peer().last(kIntervalCmd);
            fuzz_check(req.error.empty() && req.msg.size() >= 64u + 9u);
            fuzz_check(req.msg[64] == kRootId && req.msg[65] == 0 && req.msg[68] == kIntervalType);
            const bool form_b = dpc && version > 5;
            Reading r(body, version, dpc);
            Node top;
            if (form_b) {
                r.at = 4;
                r.bad = body.size() < 4;
            }
            r.node(top, 0, form_b);
            if (!r.bad && dpc && !form_b && r.known.count(top.site) == 0) {
                r.u16();
                r.site();
            }
            if (code < 0) {
                fuzz_check(rc == FLDR_ERROR);
            } else if (part_no >= 65600) {
                fuzz_check(rc == FLDR_E_NO_PART_TO_OPERATE);
            } else if (r.bad) {
                fuzz_check(rc < 0);
                fuzz_check(!r.old_server || inst->status == FLDR_ERROR);
            } else {
                fuzz_check(rc == FLDR_INTERVAL_AGAIN || r.unsure);
            }
            if (rc == FLDR_INTERVAL_AGAIN) {
                fuzz_check(!r.bad && code >= 0);
                check_same(kept, top);
                fuzz_check(inst->mpp_info->n_sites == 1 + r.learned.size() &&
                           inst->send_sys.n_eps == 1 + r.learned.size() &&
                           g_started == static_cast<int>(r.learned.size()));
                for (size_t k = 0; k < r.learned.size(); k++) {
                    const fldr_mpp_site& got = inst->mpp_info->sites[1 + k];
                    fuzz_check(static_cast<uint16_t>(got.site_no) == r.learned[k].no &&
                               got.port == r.learned[k].port &&
                               memcmp(got.addr, r.learned[k].addr.c_str(),
                                      r.learned[k].addr.size() + 1) == 0);
                }
            }
        }
        if (rc == FLDR_INTERVAL_AGAIN) {
            // Known now: found again without asking the server.
            fldr_sub_table* again = nullptr;
            fuzz_check(fldr_interval(inst, &key, root, part_no, &again) == 0 && again == kept);
            fuzz_check(requests(s.peer()) == asked);
        }
        s.peer().set_faults({});
    }
    fldr_send_set_seam(nullptr);
    if (inst->htab_rt != nullptr) {
        fldr_drp_htab_rt_info(inst);
    }
    if (inst->table.hp_info != nullptr) {
        inst->table.hp_info->pages = nullptr;
    }
    fldr_disconnect(inst);
    return 0;
}

}  // namespace

XQ_FUZZ_MODE_ENTRY(7, 8192)
