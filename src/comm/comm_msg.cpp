// The message envelope: compression, encryption with a digest, check byte or CRC32
// tail on sending, and the reverse on receiving, over the transport of a port.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "comm_priv.h"
#include "xq/cpr.h"
#include "xq/cyt.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/os_file.h"
#include "xq/os_safe.h"
#include "xq/utl.h"

namespace {

// The body starts at this offset, and the length field in the header counts just what follows it,
// so a whole message is kHdr plus its body length.
constexpr uint32_t kHdr = COMM_MSG_HDR_LEN;
constexpr uint32_t kCprRemoteMin = 8192;  // mode 2 compresses only above this
constexpr uint32_t kDumpMax = 33554432;  // bytes of one dump file

// The key handed to the cipher: a plug-in's session handle itself, else the
// session key of the login exchange.
void
msg_key(comm_port* port, const uint8_t** key, uint32_t* key_len)
{
    // The address of the field is handed out, so the key bytes are the handle's own pointer value
    // and the memory behind it is not read here. In both cases *key points into the port, so it
    // holds no longer than the port does, and a change of psess changes the key for both
    // directions.
    if (port->psess != nullptr) {
        *key = reinterpret_cast<const uint8_t*>(&port->psess);
        *key_len = sizeof(port->psess);
    } else {
        *key = port->key_area + COMM_SESSION_KEY_OFF;
        *key_len = COMM_SESSION_KEY_LEN;
    }
}

// Work buffers above COMM_MSG_BUF_KEEP go back after each receive, whatever its
// outcome.
struct recv_buf_trim {
    xqenv* env;
    comm_port* port;
    ~recv_buf_trim()
    {
        // The limit itself is still kept; one byte more is given back. Pointer and length are
        // reset together, because comm_alloc_msg_buf takes a null pointer as a call for a new
        // block and otherwise trusts the length.
        if (port->cipher_buf_len > COMM_MSG_BUF_KEEP) {
            mem_free(env, port->cipher_buf);
            port->cipher_buf = nullptr;
            port->cipher_buf_len = 0;
        }
        if (port->cpr_buf_len > COMM_MSG_BUF_KEEP) {
            mem_free(env, port->cpr_buf);
            port->cpr_buf = nullptr;
            port->cpr_buf_len = 0;
        }
    }
};

// Tail bytes of one received message: code 65 never carries one.
uint32_t
msg_tail_of(comm_port* port, const uint8_t* msg)
{
    // The port is asked first: IPC, and a crc_flag other than COMM_CRC_ON, give no tail whatever
    // the code in the header.
    if (comm_msg_tail_len_get(port) == 0 || comm_hdr_code(msg) == COMM_CMD_CRC_LESS) {
        return 0;
    }
    return COMM_MSG_TAIL_LEN;
}

// Ends a failed compression in mode 2 without an error. The mark must be cleared, since a mode 2
// receiver decides by it whether to uncompress. Leaving *out at msg is the sign by which
// comm_msg_try_cpr reports 100, not sent compressed.
int32_t
send_plain_fallback(uint8_t* msg, uint32_t len, uint8_t** out, uint32_t* out_len)
{
    comm_hdr_set_compress(msg, 0);
    *out = msg;
    *out_len = len;
    return 0;
}

// The port's kept zlib states, made on first use; null (the one-call form) when
// no memory can be had.
cpr_zstream*
port_zstream(comm_port* port)
{
    // A failed creation is not remembered, so the next message tries again.
    if (port->cpr_stream == nullptr) {
        port->cpr_stream = cpr_zstream_create();
    }
    return port->cpr_stream;
}

// Builds a new message in cpr_buf: a copy of the header, 4 bytes with the original body length,
// then the zlib data. A body of 10000 bytes that shrinks to 3000 therefore goes out with body
// length 3004. Mode 2 tries once and falls back to the plain message; the other mode must deliver
// compressed data, so it retries with a larger buffer and otherwise fails.
int32_t
comm_msg_send_cpr_zip(xqenv* env, comm_port* port, uint8_t* msg, uint32_t len, uint8_t** out,
                      uint32_t* out_len)
{
    const bool mode2 = port->cpr_mode == COMM_CPR_REMOTE;
    // A tenth more than the input plus 80 bytes, for data that grows under compression: a len of
    // 10000 gives 11080.
    uint32_t cap = static_cast<uint32_t>(static_cast<uint64_t>(len * 1.1)) + 80;
    for (;;) {
        comm_alloc_msg_buf(env, &port->cpr_buf, &port->cpr_buf_len, cap);
        // Null means that no memory was had or that cap was above COMM_MSG_MAX_LEN.
        if (port->cpr_buf == nullptr) {
            return mode2 ? send_plain_fallback(msg, len, out, out_len) : COMM_ERR_CPR;
        }
        // dlen goes in as the room behind the header and the length bytes and comes back as the
        // compressed size. The room is taken from cpr_buf_len, not from cap, because a larger
        // buffer of an earlier message may have been kept.
        uint32_t dlen = port->cpr_buf_len - (kHdr + 4);
        int32_t zret = 0;
        int32_t r = cpr_zstream_compress(port_zstream(port), port->cpr_buf + kHdr + 4, &dlen,
                                         msg + kHdr, len - kHdr, &zret);
        if (r == 0) {
            // The header is changed in the copy, so the caller's message keeps its own body length
            // and mark.
            memcpy(port->cpr_buf, msg, kHdr);
            comm_hdr_set_body_len(port->cpr_buf, dlen + 4);
            comm_hdr_set_compress(port->cpr_buf, 1);
            // The receiver sizes its buffer by this number and compares the uncompressed size with
            // it, so it must be the body length without the header.
            cpu_write_4bytes(port->cpr_buf + kHdr, len - kHdr);
            *out = port->cpr_buf;
            *out_len = dlen + kHdr + 4;
            return 0;
        }
        if (mode2) {
            return send_plain_fallback(msg, len, out, out_len);
        }
        // More room can cure this one result; any other would come back the same way.
        if (r != CPR_BUF_TOO_SMALL) {
            return COMM_ERR_CPR;
        }
        // A size that is not larger than the last one ends the loop, which keeps it from spinning,
        // and one above COMM_MSG_MAX_LEN would be refused by comm_alloc_msg_buf anyway.
        uint32_t next = static_cast<uint32_t>(static_cast<uint64_t>(dlen * 1.1)) + 80;
        if (next <= cap || next > COMM_MSG_MAX_LEN) {
            return COMM_ERR_CPR;
        }
        cap = next;
    }
}

// Produces the same layout as the zlib form: header, 4 bytes of original body length, data. There
// is no retry, because the buffer is sized beforehand from the library's bound, taken over the
// whole message although just the body is compressed.
int32_t
comm_msg_send_cpr_snappy(xqenv* env, comm_port* port, uint8_t* msg, uint32_t len, uint8_t** out,
                         uint32_t* out_len)
{
    const bool mode2 = port->cpr_mode == COMM_CPR_REMOTE;
    uint32_t cap = cpr_snpy_max_compressed_length(len);
    comm_alloc_msg_buf(env, &port->cpr_buf, &port->cpr_buf_len, cap);
    if (port->cpr_buf == nullptr) {
        return mode2 ? send_plain_fallback(msg, len, out, out_len) : COMM_ERR_CPR;
    }
    uint32_t dlen = port->cpr_buf_len - (kHdr + 4);
    int32_t sret = 0;
    // A failure here costs mode 2 nothing but the saving, as msg has not been touched; in the
    // other mode it fails the send.
    if (cpr_snpy_compress(msg + kHdr, len - kHdr, port->cpr_buf + kHdr + 4, &dlen, &sret) != 0) {
        return mode2 ? send_plain_fallback(msg, len, out, out_len) : COMM_ERR_CPR;
    }
    memcpy(port->cpr_buf, msg, kHdr);
    comm_hdr_set_body_len(port->cpr_buf, dlen + 4);
    comm_hdr_set_compress(port->cpr_buf, 1);
    cpu_write_4bytes(port->cpr_buf + kHdr, len - kHdr);
    *out = port->cpr_buf;
    *out_len = dlen + kHdr + 4;
    return 0;
}

// Success is 1 and nothing else, and callers compare with that value. comm_msg_send_low and
// comm_msg_send_rio turn it into 0 or COMM_ERR_CONNECTION, while comm_msg_send_simple passes it on
// as it is.
int32_t
transport_send(comm_port* port, const uint8_t* msg, uint32_t len)
{
    switch (port->vio.kind) {
    case VIO_KIND_TCP:
    case VIO_KIND_SSL:
    case VIO_KIND_RDMA:
    case VIO_KIND_UNIX:
    case VIO_KIND_GMSSL:
        return comm_inet_msg_send(port, msg, len);
    case VIO_KIND_IPC:
        return comm_ipc_msg_send(port, msg, len);
    case VIO_KIND_UDP:
        return vioudp_msg_send(port, msg, len);
    default:
        // A closed port fails.
        return 0;
    }
}

void
peer_text(comm_port* port, char* out, size_t cap)
{
    const char* ip = port->vio.peer_ip;
    // With a proxy in between, its recorded address takes the place of the socket's peer address.
    // Both the flag and the pointer are tested, as either may be unset.
    if (port->vio.proxy_flag != 0 && port->vio.proxy_addr != nullptr) {
        ip = port->vio.proxy_addr;
    }
    snprintf(out, cap, "%s:%d", ip, static_cast<int>(port->port_no));
}

// Logs the peer and writes the message to a dump file. It gives no verdict: the caller still has
// to return its own failure.
void
check_failed(comm_port* port, int32_t crc_mode, const uint8_t* msg, uint32_t len)
{
    // The 16 extra bytes take the colon, an int of up to 11 characters and the closing nul. A
    // longer proxy address is cut by snprintf.
    char peer[VIO_IP_LEN + 16];
    peer_text(port, peer, sizeof(peer));
    elog_report_ex(ELOG_ERROR, "comm msg recv msg crc check(%d) failed! client_ip: %s\n", crc_mode,
                   peer);
    // The result is dropped, since a dump that cannot be written must not change the outcome of
    // the receive.
    comm_msg_dump(msg, len);
}

}  // namespace

extern "C" {

// Works in one of two ways, chosen by the message code. Codes from COMM_CMD_SUM_LO to
// COMM_CMD_SUM_HI get the sum of the body bytes, others the XOR of the first 19 header bytes. The
// header must be complete and final before the call, because a later change to those bytes makes
// the receiver's comparison fail.
uint8_t
comm_msg_check_byte(const uint8_t* msg, uint32_t len)
{
    uint16_t code = comm_hdr_code(msg);
    if (code >= COMM_CMD_SUM_LO && code <= COMM_CMD_SUM_HI) {
        uint32_t body = comm_hdr_body_len(msg);
        uint32_t avail = len > kHdr ? len - kHdr : 0;
        // The body length is a claim of the header, so the sum stops at the bytes that are really
        // there.
        if (body > avail) {
            body = avail;
        }
        uint32_t sum = 0;
        for (uint32_t i = 0; i < body; i++) {
            sum += msg[kHdr + i];
        }
        // Just the low 8 bits count: body bytes 200 and 100 add up to 300, which gives 44.
        return static_cast<uint8_t>(sum);
    }
    uint8_t x = 0;
    // These bytes are read whatever len says, so the caller must provide at least 19.
    for (uint32_t i = 0; i < 19; i++) {
        x ^= msg[i];
    }
    return x;
}

// Yields the check byte, not a CRC32. The length is taken from the header itself, so the caller
// must hold the whole body that the header announces.
uint8_t
nmsg_head_calc_crc(const uint8_t* msg)
{
    return comm_msg_check_byte(msg, kHdr + comm_hdr_body_len(msg));
}

int32_t
nmsg_res_is_heart_beat(const uint8_t* msg, uint32_t len)
{
    // Too short a block is not read for its code and counts as no heart-beat.
    if (len < 6) {
        return 0;
    }
    return comm_hdr_code(msg) == COMM_RET_HEART_BEAT ? 1 : 0;
}

// A port in state COMM_CRC_NEXT still counts as having no tail; comm_msg_send_low moves it to
// COMM_CRC_ON with its next message, and from then on received messages are expected to carry one
// too.
uint32_t
comm_msg_tail_len_get(comm_port* port)
{
    return port->vio.kind != VIO_KIND_IPC && port->crc_flag == COMM_CRC_ON ? COMM_MSG_TAIL_LEN : 0;
}

// The buffer needs COMM_MSG_TAIL_LEN spare bytes behind *len. The CRC covers the header as well,
// so the body length, already counting the tail, has to be written before this call.
void
comm_msg_set_crc(uint8_t* msg, uint32_t* len)
{
    uint32_t crc = utl_calc_crc32(msg, *len);
    cpu_write_4bytes(msg + *len, crc);
    *len += COMM_MSG_TAIL_LEN;
}

// An algorithm that is neither zlib nor snappy is an error even in mode 2; the plain fallback
// lives inside the two compressors and is not reached from here.
int32_t
comm_msg_send_cpr(xqenv* env, comm_port* port, uint8_t* msg, uint32_t len, uint8_t** out,
                  uint32_t* out_len)
{
    switch (port->cpr_alg) {
    case COMM_CPR_ZLIB:
        return comm_msg_send_cpr_zip(env, port, msg, len, out, out_len);
    case COMM_CPR_SNAPPY:
        return comm_msg_send_cpr_snappy(env, port, msg, len, out, out_len);
    default:
        return COMM_ERR_CPR;
    }
}

// Returns 0 when *out is a compressed message in cpr_buf, 100 when *out is still msg, and a
// negative error otherwise. A result in cpr_buf belongs to the port and is overwritten by its next
// use.
int32_t
comm_msg_try_cpr(xqenv* env, comm_port* port, uint8_t* msg, uint32_t len, uint8_t** out,
                 uint32_t* out_len)
{
    *out = msg;
    *out_len = len;
    if (xqenv_attr_flag_check(env, XQENV_FLAG_NO_MSG_COMPRESS) || port->vio.kind == VIO_KIND_IPC) {
        return 100;
    }
    // COMM_CPR_ALL takes every message that has a body. COMM_CPR_REMOTE leaves local peers alone
    // and compares the whole length, header included: 8192 bytes go plain, 8193 are compressed.
    bool want = false;
    if (port->cpr_mode == COMM_CPR_ALL) {
        want = len > kHdr;
    } else if (port->cpr_mode == COMM_CPR_REMOTE) {
        want = port->vio.local_flag == 0 && len > kCprRemoteMin;
    }
    if (!want) {
        return 100;
    }
    int32_t r = comm_msg_send_cpr(env, port, msg, len, out, out_len);
    if (r < 0) {
        *out = msg;
        *out_len = len;
        return r;
    }
    // A mode 2 fallback returned 0 but left *out at msg, which is how it is told from real
    // compression.
    return *out == msg ? 100 : 0;
}

// Runs the stages in a fixed order: compress, encrypt, then check byte or CRC, then send. The
// receiver undoes them backwards, so the order is part of the protocol. A message that is neither
// compressed nor encrypted gets its tail in place, so msg needs COMM_MSG_TAIL_LEN spare bytes
// behind len. A nonzero whole says that the block is one complete message, which the CRC tail
// requires.
int32_t
comm_msg_send_low(xqenv* env, comm_port* port, uint8_t* msg, uint32_t len, int32_t whole)
{
    if (len < kHdr) {
        return COMM_ERR_CONNECTION;
    }
    uint8_t* out = msg;
    uint32_t out_len = len;
    int32_t r = comm_msg_try_cpr(env, port, msg, len, &out, &out_len);
    if (r < 0) {
        return r;
    }
    // Clears a mark left from earlier use of the block. Under XQENV_FLAG_NO_MSG_COMPRESS the mark
    // stays as the caller set it.
    if (r == 100 && !xqenv_attr_flag_check(env, XQENV_FLAG_NO_MSG_COMPRESS)) {
        comm_hdr_set_compress(msg, 0);
    }

    // Just the body is encrypted, as the receiver needs the header in the clear to learn the
    // length. A message without a body passes unchanged, and the receiver makes the same test.
    if (port->vio.kind != VIO_KIND_IPC && port->cipher_id != -1 && out_len > kHdr) {
        uint32_t body = out_len - kHdr;
        int32_t csize = cyt_get_cipher_text_size(static_cast<cyt_cipher_id>(port->cipher_id), body);
        // The sum is made in 64 bits so that it cannot wrap before it is compared with the limit.
        // A negative size counts as 0 here and is rejected by the next test.
        uint64_t need = static_cast<uint64_t>(csize < 0 ? 0 : csize) + kHdr + port->digest_len;
        if (csize < 0 || need > COMM_MSG_MAX_LEN) {
            aq_fprintf_inner(stderr, "encrypt fail!\n");
            return COMM_ERR_ENCRYPT;
        }
        comm_alloc_msg_buf(env, &port->cipher_buf, &port->cipher_buf_len,
                           static_cast<uint32_t>(need));
        if (port->cipher_buf == nullptr) {
            return COMM_ERR_ENCRYPT;
        }
        // out may be the caller's message or cpr_buf; encrypting into a third buffer leaves both
        // readable, and the digest below still needs the plain bytes.
        memcpy(port->cipher_buf, out, kHdr);
        const uint8_t* key;
        uint32_t key_len;
        msg_key(port, &key, &key_len);
        // The room offered stops short of the digest, so the digest fits behind the longest cipher
        // text accepted.
        int32_t clen = cyt_do_encrypt(env, static_cast<cyt_cipher_id>(port->cipher_id), key,
                                      key_len, out + kHdr, body, port->cipher_buf + kHdr,
                                      port->cipher_buf_len - kHdr - port->digest_len);
        if (clen < 0 ||
            static_cast<uint32_t>(clen) > port->cipher_buf_len - kHdr - port->digest_len) {
            aq_fprintf_inner(stderr, "encrypt fail!\n");
            return COMM_ERR_ENCRYPT;
        }
        if (port->hash_id != -1) {
            // The digest is taken over the plain body, after any compression, and stored
            // unencrypted behind the cipher text. The receiver can therefore check it once it has
            // decrypted and before it uncompresses.
            int32_t d = cyt_hash_gen_digest(static_cast<cyt_cipher_id>(port->hash_id), out + kHdr,
                                            body, port->cipher_buf + kHdr + clen, port->digest_len);
            // The receiver finds the digest by counting digest_len bytes back from the end, so a
            // digest of another length would shift the split.
            if (d != static_cast<int32_t>(port->digest_len)) {
                aq_fprintf_inner(stderr, "gen digest fail!\n");
                return COMM_ERR_ENCRYPT;
            }
        }
        out = port->cipher_buf;
        // digest_len is added whatever hash_id is, so it has to be 0 when no hash is chosen, as
        // comm_port_init_low sets it. With 112 bytes of cipher text and a digest of 20 the body
        // length becomes 132.
        out_len = kHdr + static_cast<uint32_t>(clen) + port->digest_len;
        comm_hdr_set_body_len(out, out_len - kHdr);
    }

    bool tailed = false;
    // These conditions must match the ones the receiver uses in comm_msg_tail_len_get and
    // comm_msg_recv_check_crc, or one side looks for a tail the other did not send.
    if (port->vio.kind == VIO_KIND_IPC || port->crc_flag != COMM_CRC_ON ||
        comm_hdr_code(out) == COMM_CMD_CRC_LESS) {
        comm_hdr_set_check_byte(out, comm_msg_check_byte(out, out_len));
    } else if (whole) {
        // The tail is counted in the body length before the CRC is made, because the receiver
        // computes the CRC over the header as it arrives.
        comm_hdr_set_body_len(out, out_len - kHdr + COMM_MSG_TAIL_LEN);
        comm_msg_set_crc(out, &out_len);
        tailed = true;
    }
    // The switch comes after the choice above: the present message still carries the check byte
    // and the following ones the CRC. It happens even if the send then fails.
    if (port->crc_flag == COMM_CRC_NEXT) {
        port->crc_flag = COMM_CRC_ON;
    }

    int32_t sent = transport_send(port, out, out_len);
    // out may be the caller's own block, so its header gets back the length without the tail. On
    // RDMA the header stays as it was sent.
    if (tailed && port->vio.kind != VIO_KIND_RDMA) {
        comm_hdr_set_body_len(out, out_len - kHdr - COMM_MSG_TAIL_LEN);
    }
    return sent == 1 ? 0 : COMM_ERR_CONNECTION;
}

int32_t
comm_msg_send(xqenv* env, comm_port* port, uint8_t* msg, uint32_t len)
{
    // The length is tested first, so a short block's header is not read, and the 64-bit sum keeps
    // a huge body length from wrapping into a match.
    int32_t whole = len >= kHdr && comm_hdr_body_len(msg) + static_cast<uint64_t>(kHdr) == len;
    return comm_msg_send_low(env, port, msg, len, whole);
}

// Sends header and data as two separate transport calls, without compression, encryption or CRC
// tail. The check byte is computed from the header block alone. If the second call fails, the
// header has already gone out.
int32_t
comm_msg_send_rio(xqenv* env, comm_port* port, uint8_t* hdr, uint32_t hdr_len, const uint8_t* data,
                  uint32_t data_len)
{
    (void)env;
    // The check byte routine reads 19 header bytes, so shorter blocks are refused.
    if (hdr_len < 20) {
        return COMM_ERR_CONNECTION;
    }
    comm_hdr_set_compress(hdr, 0);
    comm_hdr_set_check_byte(hdr, comm_msg_check_byte(hdr, hdr_len));
    if (transport_send(port, hdr, hdr_len) != 1) {
        return COMM_ERR_CONNECTION;
    }
    if (data != nullptr && transport_send(port, data, data_len) != 1) {
        return COMM_ERR_CONNECTION;
    }
    return 0;
}

// Returns the transport's own result, so here 1 means sent and 0 covers a block that is too short,
// unlike comm_msg_send, where 0 is success. The compression mark is left alone.
int32_t
comm_msg_send_simple(comm_port* port, uint8_t* msg, uint32_t len)
{
    if (len < 20) {
        return 0;
    }
    comm_hdr_set_check_byte(msg, comm_msg_check_byte(msg, len));
    return transport_send(port, msg, len);
}

// Checks a block that may hold several messages one behind the other and counts them. Returns 1
// when all pass, also for an empty block with a count of 0, and 0 at the first bad one, with the
// count of those that passed before it.
int32_t
comm_msg_recv_check_crc(uint8_t* buf, uint32_t len, int32_t crc_mode, comm_port* port,
                        uint32_t* count)
{
    *count = 0;
    uint32_t pos = 0;
    while (pos < len) {
        uint8_t* m = buf + pos;
        uint32_t left = len - pos;
        // Subtracting the header from what is left, after making sure it fits, keeps a huge body
        // length from wrapping the comparison.
        if (left < kHdr || comm_hdr_body_len(m) > left - kHdr) {
            check_failed(port, crc_mode, m, left);
            return 0;
        }
        uint32_t total = comm_hdr_body_len(m) + kHdr;
        if (crc_mode && comm_hdr_code(m) != COMM_CMD_CRC_LESS) {
            // The message must be long enough for a tail before the tail's place is computed, or
            // the subtraction would wrap.
            if (total < kHdr + COMM_MSG_TAIL_LEN ||
                utl_calc_crc32(m, total - COMM_MSG_TAIL_LEN) !=
                    cpu_read_4bytes(m + total - COMM_MSG_TAIL_LEN)) {
                check_failed(port, crc_mode, m, total);
                return 0;
            }
            // The body length loses the tail after the CRC has been verified, since the CRC covers
            // that field. The tail bytes stay where they are, so whoever walks the block later
            // must add them again, as comm_msg_recv_low does with msg_tail_of.
            comm_hdr_set_body_len(m, total - kHdr - COMM_MSG_TAIL_LEN);
        } else if (comm_msg_check_byte(m, total) != comm_hdr_check_byte(m)) {
            check_failed(port, crc_mode, m, total);
            return 0;
        }
        pos += total;
        (*count)++;
    }
    return 1;
}

// Receives through the port's transport and then checks what arrived. With a buf_size of 0 the
// check is skipped and *count stays 0.
int32_t
comm_msg_recv_with_memobj(xqenv* env, rt_memobj* memobj, comm_port* port, uint32_t* len,
                          uint8_t** buf, uint32_t buf_size, uint32_t* count)
{
    *count = 0;
    switch (port->vio.kind) {
    case VIO_KIND_TCP:
    case VIO_KIND_SSL:
    case VIO_KIND_RDMA:
    case VIO_KIND_UNIX:
    case VIO_KIND_GMSSL:
        if (comm_inet_msg_recv(env, memobj, port, len, buf, buf_size, COMM_MSG_LEN_OFF, kHdr) !=
            1) {
            return COMM_ERR_CONNECTION;
        }
        break;
    case VIO_KIND_IPC:
        if (comm_ipc_msg_recv(env, memobj, port, len, buf, buf_size) != 1) {
            return COMM_ERR_CONNECTION;
        }
        break;
    case VIO_KIND_UDP:
        if (vioudp_msg_recv(env, port, len, buf, buf_size) != 1) {
            return COMM_ERR_CONNECTION;
        }
        break;
    case VIO_KIND_CLOSED:
        return COMM_ERR_CONNECTION;
    default:
        return -1;
    }
    if (buf_size != 0) {
        // The mode is read after the receive, from the port's present crc_flag, and holds for the
        // whole block.
        int32_t crc_mode = comm_msg_tail_len_get(port) != 0 ? 1 : 0;
        if (comm_msg_recv_check_crc(*buf, *len, crc_mode, port, count) == 0) {
            return COMM_ERR_CONNECTION;
        }
    }
    return 0;
}

// Hands out the block with all its messages but not their number, so the caller has to walk it by
// the header lengths.
int32_t
comm_msg_mutil_recv(xqenv* env, comm_port* port, uint32_t* len, uint8_t** buf, uint32_t buf_size)
{
    uint32_t count = 0;
    return comm_msg_recv_with_memobj(env, nullptr, port, len, buf, buf_size, &count);
}

// Undoes encryption, then compression. *len must come in without the CRC tail. *buf may be
// exchanged for a larger block, which the caller then has to free; orig_buf tells the caller's own
// block, which is not freed here.
int32_t
comm_msg_decrypt_and_uncpr(xqenv* env, comm_port* port, uint32_t* len, uint8_t** buf,
                           uint32_t buf_size, uint8_t* orig_buf)
{
    recv_buf_trim trim{env, port};
    // The room in the current block: the transport may have supplied one larger than buf_size, and
    // then *len is the size that can be relied on. With a buf_size of 1000 and a *len of 5000, cap
    // is 5000.
    uint32_t cap = *len > buf_size ? *len : buf_size;
    uint8_t* m = *buf;

    if (port->cipher_id != -1 && *len > kHdr) {
        // Without this test the next subtraction would wrap for a body shorter than the digest.
        if (*len - kHdr < port->digest_len) {
            elog_report_ex(ELOG_WARNING, "decrypt failed!\n");
            return COMM_ERR_DECRYPT;
        }
        uint32_t c = *len - kHdr - port->digest_len;
        comm_alloc_msg_buf(env, &port->cipher_buf, &port->cipher_buf_len, c);
        if (port->cipher_buf == nullptr) {
            elog_report_ex(ELOG_WARNING, "decrypt buf alloc failed!\n");
            return COMM_ERR_DECRYPT;
        }
        const uint8_t* key;
        uint32_t key_len;
        msg_key(port, &key, &key_len);
        // Decrypts into a separate buffer, so the message is not overwritten until the digest has
        // been checked.
        int32_t plain =
            cyt_do_decrypt(env, static_cast<cyt_cipher_id>(port->cipher_id), key, key_len, m + kHdr,
                           c, port->cipher_buf, port->cipher_buf_len);
        // The plain text goes back over the cipher text, so it may not be longer.
        if (plain < 0 || static_cast<uint32_t>(plain) > c) {
            aq_fprintf_inner(stderr, "decrypt fail!\n");
            elog_report_ex(ELOG_WARNING, "decrypt failed!\n");
            return COMM_ERR_DECRYPT;
        }
        if (port->hash_id != -1 &&
            cyt_hash_check_digest(static_cast<cyt_cipher_id>(port->hash_id), port->cipher_buf,
                                  static_cast<uint32_t>(plain), m + kHdr + c,
                                  port->digest_len) != 1) {
            aq_fprintf_inner(stderr, "check digest fail!\n");
            elog_report_ex(ELOG_WARNING, "check digest failed!\n");
            return COMM_ERR_DECRYPT;
        }
        memcpy(m + kHdr, port->cipher_buf, static_cast<uint32_t>(plain));
        comm_hdr_set_body_len(m, static_cast<uint32_t>(plain));
        *len = kHdr + static_cast<uint32_t>(plain);
    }

    // With COMM_CPR_ALL the mark is not consulted: a message with a body is taken as compressed,
    // so both ends need the same setting. With COMM_CPR_REMOTE the sender decides per message, and
    // the mark tells.
    bool compressed =
        (port->vio.kind != VIO_KIND_IPC && port->cpr_mode == COMM_CPR_ALL && *len > kHdr) ||
        (port->cpr_mode == COMM_CPR_REMOTE && comm_hdr_compress(m) != 0);
    if (!compressed) {
        return 0;
    }
    if (*len < kHdr + 4) {
        elog_report_ex(ELOG_WARNING, "msg uncompress failed!\n");
        return COMM_ERR_RECV;
    }
    uint32_t orig_len = cpu_read_4bytes(m + kHdr);
    // The announced length comes from the peer, so it is limited before memory is asked for; the
    // limit also keeps orig_len + kHdr from wrapping.
    if (orig_len > COMM_MSG_MAX_LEN - kHdr) {
        elog_report_ex(ELOG_WARNING, "msg uncompress buf alloc failed!\n");
        return COMM_ERR_RECV;
    }
    comm_alloc_msg_buf(env, &port->cpr_buf, &port->cpr_buf_len, orig_len);
    if (port->cpr_buf == nullptr) {
        elog_report_ex(ELOG_WARNING, "msg uncompress buf alloc failed!\n");
        return COMM_ERR_RECV;
    }
    uint32_t dlen = orig_len;
    int32_t r;
    if (port->cpr_alg == COMM_CPR_ZLIB) {
        r = cpr_zstream_uncompress(port_zstream(port), port->cpr_buf, &dlen, m + kHdr + 4,
                                   *len - kHdr - 4);
    } else {
        r = cpr_snpy_uncompress(m + kHdr + 4, *len - kHdr - 4, port->cpr_buf, &dlen);
    }
    // A body shorter than announced would leave stale bytes in the message.
    if (r != 0 || dlen != orig_len) {
        aq_fprintf_inner(stderr, "msg uncompress fail!\n");
        elog_report_ex(ELOG_WARNING, "msg uncompress failed!\n");
        return COMM_ERR_RECV;
    }
    // A plain body that does not fit moves to a new block with its header. The old block is
    // released after the copy, and just when it is not the caller's.
    if (cap < orig_len + kHdr) {
        auto* bigger =
            static_cast<uint8_t*>(mem_malloc_ex(env, orig_len + kHdr, __FILE__, __LINE__));
        if (bigger == nullptr) {
            return COMM_ERR_RECV;
        }
        memcpy(bigger, m, kHdr);
        memcpy(bigger + kHdr, port->cpr_buf, orig_len);
        if (m != orig_buf) {
            mem_free(env, m);
        }
        *buf = bigger;
        m = bigger;
    } else {
        memcpy(m + kHdr, port->cpr_buf, orig_len);
    }
    comm_hdr_set_body_len(m, orig_len);
    *len = orig_len + kHdr;
    return 0;
}

// Delivers a single message, decrypted and uncompressed. With skip_hb set and a heart-beat timeout
// on the port, leading heart-beats are dropped, and a block of nothing else leads to another
// receive. When *buf differs from the pointer passed in, the caller has a new block to free.
int32_t
comm_msg_recv_low(xqenv* env, comm_port* port, uint32_t* len, uint8_t** buf, uint32_t buf_size,
                  int32_t skip_hb)
{
    uint8_t* orig = *buf;
    *len = 0;
    if (buf_size == 0) {
        // Nothing can be received into no room.
        return COMM_ERR_RECV;
    }
    uint32_t count = 0;
    for (;;) {
        int32_t r = comm_msg_recv_with_memobj(env, nullptr, port, len, buf, buf_size, &count);
        if (r < 0) {
            return r;
        }
        if (!(skip_hb && port->hb_timeout > 0)) {
            break;
        }
        uint32_t pos = 0;
        bool found = false;
        while (pos < *len && *len - pos >= kHdr) {
            uint8_t* m = *buf + pos;
            // The check has already taken the tail out of the body length, so it is added back to
            // reach the next message.
            uint32_t stride = comm_hdr_body_len(m) + kHdr + msg_tail_of(port, m);
            if (comm_hdr_code(m) == COMM_RET_HEART_BEAT) {
                count--;
                pos += stride;
                continue;
            }
            if (pos != 0) {
                // Source and target can overlap, hence memmove. The tail moves along, because *len
                // is reduced by it further down.
                memmove(*buf, m, stride);
            }
            *len = stride;
            found = true;
            break;
        }
        if (found) {
            break;
        }
        // Heart-beats only: receive again into the caller's block.
        if (*buf != orig) {
            mem_free(env, *buf);
            *buf = orig;
        }
    }
    // Messages behind the first remaining one are still in count. Since just one can be handed
    // out, two or more end the receive with an error.
    if (count >= 2) {
        elog_report_ex(ELOG_ERROR, "comm msg recv empty msg! length %d\n", static_cast<int>(*len));
        return COMM_ERR_CONNECTION;
    }
    if (*len >= kHdr) {
        *len -= msg_tail_of(port, *buf);
    }
    return comm_msg_decrypt_and_uncpr(env, port, len, buf, buf_size, orig);
}

int32_t
comm_msg_recv(xqenv* env, comm_port* port, uint32_t* len, uint8_t** buf, uint32_t buf_size)
{
    return comm_msg_recv_low(env, port, len, buf, buf_size, 0);
}

// Looks at incoming bytes without the message checks. IPC has no such form and gives -1; the other
// kinds that are not closed use the socket routines. A retry value other than 1 means a single
// attempt.
int32_t
comm_msg_peek(comm_port* port, uint32_t* n, uint8_t** buf, uint32_t len, int32_t retry)
{
    switch (port->vio.kind) {
    case VIO_KIND_IPC:
        return -1;
    case VIO_KIND_CLOSED:
        return COMM_ERR_CONNECTION;
    default:
        break;
    }
    int32_t r = retry == 1 ? comm_inet_msg_peek_retry(port, n, buf, len)
                           : comm_inet_msg_peek(port, n, buf, len);
    return r == 1 ? 0 : COMM_ERR_CONNECTION;
}

int32_t
comm_msg_dump(const uint8_t* msg, uint32_t len)
{
    int32_t y, mo, d, h, mi, s, ms;
    elog_time_now(&y, &mo, &d, &h, &mi, &s, &ms);
    char stamp[64];
    // Fields of fixed width down to the millisecond give 17 digits, so file names sort by time.
    snprintf(stamp, sizeof(stamp), "%04d%02d%02d%02d%02d%02d%03d", y, mo, d, h, mi, s, ms);
    char name[300];
    int n = snprintf(name, sizeof(name), "..%s%s%scomm_msg_%s.dmp", "/", "log", "/", stamp);
    // snprintf returns the full length even when it cut the text, so an overlong name is refused
    // here.
    if (n < 0 || n >= 257 || !is_valid_pathname(name, 1)) {
        return COMM_ERR_PATH;
    }
    // The working folder may lie in a shared folder, where anyone can put a link at
    // its sibling "log": the folder is opened as the event log opens its own (every
    // folder and link on the way judged, no link at its name, the user's or root's
    // and writable by no one else) and the dump, bytes the server chose, is made
    // inside what was opened. A refused folder gets no dump, nor does any other.
    char why[OS_SAFE_WHY_SIZE];
    const int dir_fd = os_path_open_trusted("../log", O_PATH | O_DIRECTORY, 0, why, sizeof(why));
    if (dir_fd < 0) {
        elog_report_ex(ELOG_WARNING, "message dump not written: ../log %s\n", why);
        return COMM_ERR_FILE_OPEN;
    }
    // The dump holds user data: owner-only, never through a planted link, never
    // over an existing file.
    const char* base = name + sizeof("../log/") - 1;
    // base is the name without the 7 characters of "../log/", because it is resolved against
    // dir_fd. O_EXCL makes a second dump within the same millisecond fail instead of replacing the
    // first.
    int fd = os_file_open_safe_at(dir_fd, base, O_WRONLY | O_CREAT | O_EXCL, 0600, OS_SAFE_WRITER,
                                  why, sizeof(why));
    close(dir_fd);
    if (fd < 0) {
        elog_report_ex(ELOG_WARNING, "message dump not written: %s %s\n", name, why);
        return COMM_ERR_FILE_OPEN;
    }
    uint32_t left = len < kDumpMax ? len : kDumpMax;
    const uint8_t* p = msg;
    // write may take fewer bytes than asked for, so the loop goes on from where it stopped. An
    // error ends it, and the file then keeps what was written while the result is still 0.
    while (left > 0) {
        ssize_t w = write(fd, p, left);
        if (w <= 0) {
            break;
        }
        p += w;
        left -= static_cast<uint32_t>(w);
    }
    fsync(fd);
    close(fd);
    return 0;
}

}  // extern "C"
