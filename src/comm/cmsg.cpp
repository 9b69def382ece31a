// Control messages between local processes over a pipe: the 18-byte header with
// its accessors, the error reply and the receive that grows the caller's buffer.
#include <string.h>

#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "xq/os_file.h"

namespace {

constexpr uint32_t kFirstRead = 4096;
constexpr uint64_t kMaxMsg = 0x20000000u;

// Exactly len bytes, however the writer split them: 1, or 0 when a read fails,
// runs out of time or the writer closed.
int32_t
read_exact(os_pipe* pipe, uint8_t* p, uint32_t len, int32_t timeout_ms)
{
    while (len > 0) {
        int32_t got = 0;
        uint32_t want = len < kFirstRead ? len : kFirstRead;
        if (os_pipe_read(pipe, p, want, &got, timeout_ms) != 1 || got <= 0) {
            return 0;
        }
        p += got;
        len -= static_cast<uint32_t>(got);
    }
    return 1;
}

}  // namespace

extern "C" {

void
cmsg_set_retcode(uint8_t* m, int32_t v)
{
    cpu_write_4bytes(m + 2, static_cast<uint32_t>(v));
}
int32_t
cmsg_get_retcode(const uint8_t* m)
{
    return static_cast<int32_t>(cpu_read_4bytes(m + 2));
}
void
cmsg_set_param_num(uint8_t* m, uint16_t v)
{
    cpu_write_2bytes(m + 6, v);
}
uint16_t
cmsg_get_param_num(const uint8_t* m)
{
    return cpu_read_2bytes(m + 6);
}
void
cmsg_set_ret_type(uint8_t* m, int16_t v)
{
    cpu_write_2bytes(m + 8, static_cast<uint16_t>(v));
}
int16_t
cmsg_get_ret_type(const uint8_t* m)
{
    return static_cast<int16_t>(cpu_read_2bytes(m + 8));
}
void
cmsg_set_ret_len(uint8_t* m, int16_t v)
{
    cpu_write_2bytes(m + 10, static_cast<uint16_t>(v));
}
int16_t
cmsg_get_ret_len(const uint8_t* m)
{
    return static_cast<int16_t>(cpu_read_2bytes(m + 10));
}
void
cmsg_set_ret_prec(uint8_t* m, int16_t v)
{
    cpu_write_2bytes(m + 12, static_cast<uint16_t>(v));
}
int16_t
cmsg_get_ret_prec(const uint8_t* m)
{
    return static_cast<int16_t>(cpu_read_2bytes(m + 12));
}
void
cmsg_set_data_len(uint8_t* m, uint32_t v)
{
    cpu_write_4bytes(m + 14, v);
}
uint32_t
cmsg_get_data_len(const uint8_t* m)
{
    return cpu_read_4bytes(m + 14);
}

int32_t
cmsg_send_err_msg(os_pipe* pipe, uint8_t* msg, int32_t code)
{
    cmsg_set_data_len(msg, 0);
    cmsg_set_retcode(msg, code);
    return os_pipe_send(pipe, msg, CMSG_HDR_LEN);
}

int32_t
cmsg_recv_buf(xqenv* env, os_pipe* pipe, uint8_t** buf, uint32_t* buf_len, int32_t timeout_ms)
{
    int32_t got = 0;
    uint32_t first = *buf_len < kFirstRead ? *buf_len : kFirstRead;
    if (os_pipe_read(pipe, *buf, first, &got, timeout_ms) != 1 || got <= 0) {
        return 0;
    }
    // The header comes from another process: it must be whole, and the length it
    // announces is bounded before anything is allocated for it.
    if (static_cast<uint32_t>(got) < CMSG_HDR_LEN) {
        if (read_exact(pipe, *buf + got, CMSG_HDR_LEN - static_cast<uint32_t>(got), timeout_ms) !=
            1) {
            return 0;
        }
        got = CMSG_HDR_LEN;
    }
    uint64_t total = static_cast<uint64_t>(cmsg_get_data_len(*buf)) + CMSG_HDR_LEN;
    if (total > kMaxMsg || static_cast<uint64_t>(got) > total) {
        return 0;
    }
    if (static_cast<uint64_t>(got) == total) {
        return 1;
    }
    if (*buf_len < total) {
        auto* fresh = static_cast<uint8_t*>(mem_malloc_ex(env, total, __FILE__, __LINE__));
        if (fresh == nullptr) {
            return 0;
        }
        memcpy(fresh, *buf, static_cast<size_t>(got));
        if (*buf_len > kFirstRead) {
            mem_free(env, *buf);
        }
        *buf = fresh;
        *buf_len = static_cast<uint32_t>(total);
    }
    return read_exact(pipe, *buf + got, static_cast<uint32_t>(total) - static_cast<uint32_t>(got),
                      timeout_ms);
}

}  // extern "C"
