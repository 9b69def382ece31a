// The primary and standby of a read/write-separated pair, each a protocol peer
// on its own loopback address.
#include "xq_peer.h"

namespace xqpeer {

RwPair::RwPair(Config primary, Config standby)
    : pcfg_(std::move(primary)), scfg_(std::move(standby))
{}

bool
RwPair::start()
{
    scfg_.host = "127.0.0.2";
    standby_ = std::make_unique<Peer>(scfg_);
    if (!standby_->start()) {
        // Some sandboxes route only 127.0.0.1: a second port tells the two apart.
        scfg_.host = "127.0.0.1";
        standby_ = std::make_unique<Peer>(scfg_);
        if (!standby_->start()) {
            why_ = "standby: " + standby_->why();
            return false;
        }
    }
    pcfg_.host = "127.0.0.1";
    pcfg_.standby = 1;
    pcfg_.standby_host = scfg_.host;
    pcfg_.standby_port = standby_->port();
    primary_ = std::make_unique<Peer>(pcfg_);
    if (!primary_->start()) {
        why_ = "primary: " + primary_->why();
        return false;
    }
    return true;
}

}  // namespace xqpeer
