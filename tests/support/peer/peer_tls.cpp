// TLS under the envelope: the port keeps its message path and reads and writes
// through the TLS object instead of the socket.
#include <openssl/ssl.h>

#include "xq/comm.h"
#include "xq_peer.h"

namespace xqpeer {

namespace {

int32_t
tls_recv(vio* v, void* buf, uint32_t len)
{
    int n = SSL_read(static_cast<SSL*>(v->ssl), buf, static_cast<int>(len));
    return n > 0 ? n
                 : (SSL_get_error(static_cast<SSL*>(v->ssl), n) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
}

int32_t
tls_peek(vio* v, void* buf, uint32_t len)
{
    SSL* ssl = static_cast<SSL*>(v->ssl);
    if (SSL_pending(ssl) == 0) {
        return -1;
    }
    return SSL_peek(ssl, buf, static_cast<int>(len));
}

int32_t
tls_send(vio* v, void* data, uint32_t len)
{
    int n = SSL_write(static_cast<SSL*>(v->ssl), data, static_cast<int>(len));
    return n > 0 ? n : -1;
}

int32_t
tls_nodelay(vio*)
{
    return 0;
}

}  // namespace

void
tls_attach(comm_port* port, void* ssl)
{
    vio* v = &port->vio;
    v->ssl = ssl;
    v->kind = VIO_KIND_SSL;
    v->op_recv = tls_recv;
    v->op_peek = tls_peek;
    v->op_send = tls_send;
    v->op_setnodelay = tls_nodelay;
}

}  // namespace xqpeer
