// Internal helpers of the communication layer: codes and the few header fields of
// the client message that the envelope reads and writes.
#ifndef XQ_COMM_PRIV_H
#define XQ_COMM_PRIV_H

#include <stdint.h>

#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq/os.h"

#define COMM_ERR_CONNECTION (-6007)
#define COMM_ERR_RECV (-6008)
#define COMM_ERR_CPR (-6009)
#define COMM_ERR_TIMEOUT (-6029)
#define COMM_ERR_ENCRYPT (-6148)
#define COMM_ERR_DECRYPT (-6153)
#define COMM_ERR_PATH (-7039)
#define COMM_ERR_FILE_OPEN (-4546)
#define COMM_ERR_NO_MEMORY (-503)

// Rows 2001-2004 of xq_client_errors, which the connects format.
#define CR_TEXT_SOCKET_CREATE "Can't create UNIX socket (%d)"
#define CR_TEXT_CONNECTION "Can't connect to local XQ server through socket '%-.100s' (%d)"
#define CR_TEXT_CONN_HOST "Can't connect to XQ server on '%-.100s' port(%d) errno(%d)"
#define CR_TEXT_IPSOCK "Can't create TCP/IP socket (%d)"

#define COMM_CMD_CRC_LESS 65  // never carries a CRC tail
#define COMM_CMD_STARTUP 200
#define COMM_RET_HEART_BEAT 269
#define COMM_CMD_SUM_LO 379  // codes whose check byte sums the body
#define COMM_CMD_SUM_HI 398

// Header fields of the 64-byte client message (little-endian).
static inline uint16_t
comm_hdr_code(const uint8_t* msg)
{
    return cpu_read_2bytes(msg + 4);
}

static inline uint32_t
comm_hdr_body_len(const uint8_t* msg)
{
    return cpu_read_4bytes(msg + COMM_MSG_LEN_OFF);
}

static inline void
comm_hdr_set_body_len(uint8_t* msg, uint32_t len)
{
    cpu_write_4bytes(msg + COMM_MSG_LEN_OFF, len);
}

static inline uint8_t
comm_hdr_compress(const uint8_t* msg)
{
    return cpu_read_1byte(msg + 18);
}

static inline void
comm_hdr_set_compress(uint8_t* msg, uint32_t flag)
{
    cpu_write_1byte(msg + 18, flag);
}

static inline uint8_t
comm_hdr_check_byte(const uint8_t* msg)
{
    return cpu_read_1byte(msg + 19);
}

static inline void
comm_hdr_set_check_byte(uint8_t* msg, uint32_t v)
{
    cpu_write_1byte(msg + 19, v);
}

extern "C" {
// Fills err_code and err_msg of the port (err_msg is cut to fit).
void comm_port_set_error(comm_port* port, uint32_t code, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// The check byte over a message of len bytes: the body sum for codes 379-398 (only
// the body bytes present within len count), else the XOR of header bytes 0-18.
uint8_t comm_msg_check_byte(const uint8_t* msg, uint32_t len);
// Gives a block back: through memobj when it can free, else mem_free.
void comm_block_free(xqenv* env, rt_memobj* memobj, void* block);
}

// One remembered zone id: the link-local address and the interface that reached it.
struct comm_zid_node {
    char addr[COMM_ZID_NAME_LEN];
    char zone[COMM_ZID_NAME_LEN];
    comm_zid_node* prev;
    comm_zid_node* next;
};

struct comm_zid_adapt {
    uint32_t n_names;
    char names[COMM_ZID_MAX][COMM_ZID_NAME_LEN];
    uint32_t n_zid;
    comm_zid_node* first;  // insertion order
    comm_zid_node* last;
    os_mutex2 mutex;  // guards the names and the remembered list
};

// The host text of a connect: the address, or "address%zone" when zone is not null,
// into out (cap bytes, NUL included). False, out empty, when it does not fit: a cut
// text names another host or interface, so the caller refuses the connect instead.
bool comm_host_text(char* out, size_t cap, const char* address, const char* zone);
static_assert(COMM_ZID_NAME_LEN <= COMM_HOST_LEN, "a host text fits a port's host field");

extern "C" {
// As comm_proxy_protocol for bytes read into an area of cap bytes: a header that
// cannot fit it is malformed instead of waited for.
int32_t comm_proxy_protocol_ex(xqenv* env, rt_memobj* memobj, comm_port* port, uint8_t* buf,
                               uint32_t* len, uint32_t cap);
}

#endif
