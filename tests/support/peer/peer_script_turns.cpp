// Script answers that change from one execution to the next on a connection,
// for clients that poll the same query.
#include "peer_priv.h"

namespace xqpeer {

const Result*
script_turn(const Config& cfg, Session& s, const std::string& sql)
{
    auto it = cfg.script_turns.find(sql);
    if (it == cfg.script_turns.end() || it->second.empty()) {
        return nullptr;
    }
    size_t& taken = s.script_taken[sql];
    const size_t at = taken < it->second.size() ? taken : it->second.size() - 1;
    taken++;
    return &it->second[at];
}

}  // namespace xqpeer
