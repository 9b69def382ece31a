// A loader instance logged in to the protocol peer, for the loader targets whose
// input is what the server answers: the peer starts on the target's script, the
// instance is made silent and given the target's options, then logs in as
// SYSDBA. The instance goes before the peer when the object goes out of scope.
#ifndef FUZZ_FLDR_PEER_INST_H
#define FUZZ_FLDR_PEER_INST_H

#include <optional>
#include <utility>

#include "fldr_ready_inst.h"
#include "peer_session.h"

namespace {

struct FldrPeerInst {
    PeerSession session;
    std::optional<FldrInst> holder;  // made once the peer runs

    // The instance logged in, set(inst) run on it before the login; null when the
    // peer, the instance or the login cannot be had (the input is then skipped).
    template <typename Set> fldr_inst* start(xqpeer::Config cfg, Set set)
    {
        if (!session.start(std::move(cfg))) {
            return nullptr;
        }
        fldr_inst* inst = holder.emplace().get();
        if (inst == nullptr) {
            return nullptr;
        }
        inst->opts.silent = 1;
        set(inst);
        return fldr_peer_login(inst, session.peer().port()) ? inst : nullptr;
    }
    xqpeer::Peer& peer() { return session.peer(); }
};

}  // namespace

#endif
