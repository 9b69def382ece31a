/* Anonymous pipes between threads or processes, moved in pieces no larger than
 * the size the OS writes atomically. */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include "os_file_priv.h"

namespace {

/* 1 when data (or the writer's end) is waiting, 0 on time-out, -1 on failure. */
int
wait_readable(int fd, int32_t timeout_ms)
{
    struct pollfd p;
    p.fd = fd;
    p.events = POLLIN;
    p.revents = 0;
    for (;;) {
        // Any negative time-out waits without limit. After a signal the wait starts again with the
        // full timeout_ms.
        int rc = poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc <= 0) {
            return rc;
        }
        // A hang-up counts as readable because the read that follows then returns the remaining
        // data or 0 for the end. An error event alone gives -1.
        return (p.revents & (POLLIN | POLLHUP)) != 0 ? 1 : -1;
    }
}

// Setting the field to -1 makes a repeated close harmless; the number could by then belong to
// another open file.
void
close_end(int32_t* fd)
{
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
}

}  // namespace

extern "C" int32_t
os_pipe_create(os_pipe* pipe)
{
    if (pipe == nullptr) {
        return 0;
    }
    int fds[2];
    // Close-on-exec keeps both ends out of programs started by exec; a stray copy of the write end
    // would keep the reader from seeing the end of the data.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        pipe->read_fd = -1;
        pipe->write_fd = -1;
        os_file_log_err(__func__, "pipe", nullptr, errno);
        return 0;
    }
    pipe->read_fd = fds[0];
    pipe->write_fd = fds[1];
    return 1;
}

extern "C" void
os_pipe_close(os_pipe* pipe)
{
    if (pipe == nullptr) {
        return;
    }
    close_end(&pipe->read_fd);
    close_end(&pipe->write_fd);
}

extern "C" void
os_pipe_close_read(os_pipe* pipe)
{
    if (pipe != nullptr) {
        close_end(&pipe->read_fd);
    }
}

extern "C" void
os_pipe_close_write(os_pipe* pipe)
{
    if (pipe != nullptr) {
        close_end(&pipe->write_fd);
    }
}

// A return of 1 with a count of 0 means the writer's end is closed, or that size was 0. On failure
// the count stays -1.
extern "C" int32_t
os_pipe_read(os_pipe* pipe, void* buf, uint32_t size, int32_t* count, int32_t timeout_ms)
{
    if (count != nullptr) {
        *count = -1;
    }
    if (pipe == nullptr || pipe->read_fd < 0 || (buf == nullptr && size > 0)) {
        return 0;
    }
    if (wait_readable(pipe->read_fd, timeout_ms) != 1) {
        return 0;
    }
    // Capped so that the number of bytes read fits the int32_t count.
    size_t want = size > (uint32_t)INT32_MAX ? (size_t)INT32_MAX : size;
    ssize_t n;
    do {
        n = read(pipe->read_fd, buf, want);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return 0;
    }
    if (count != nullptr) {
        *count = (int32_t)n;
    }
    return 1;
}

extern "C" int32_t
os_pipe_recv(os_pipe* pipe, void* buf, uint32_t len, int32_t timeout_ms)
{
    // A short message must arrive in a single read; fewer bytes than len is a failure, and those
    // bytes are already consumed.
    if (len <= OS_PIPE_PIECE) {
        int32_t n = -1;
        return os_pipe_read(pipe, buf, len, &n, timeout_ms) == 1 && n == (int32_t)len ? 1 : 0;
    }
    uint32_t got = 0;
    while (got < len) {
        uint32_t want = len - got < OS_PIPE_PIECE ? len - got : OS_PIPE_PIECE;
        int32_t n = -1;
        // Longer messages may come in parts, and timeout_ms applies to each read, not to the
        // whole. A count of 0 means the writer closed before len bytes came.
        if (os_pipe_read(pipe, (char*)buf + got, want, &n, timeout_ms) != 1 || n <= 0) {
            return 0;
        }
        got += (uint32_t)n;
    }
    return 1;
}

extern "C" int32_t
os_pipe_send(os_pipe* pipe, const void* data, uint32_t len)
{
    if (pipe == nullptr || pipe->write_fd < 0 || (data == nullptr && len > 0)) {
        return 0;
    }
    for (uint32_t off = 0; off < len;) {
        // A message of OS_PIPE_PIECE + 10 bytes goes out as one full piece and one of 10. Another
        // writer's data may land between the two but not inside either.
        uint32_t piece = len - off < OS_PIPE_PIECE ? len - off : OS_PIPE_PIECE;
        ssize_t n;
        do {
            n = write(pipe->write_fd, (const char*)data + off, piece);
        } while (n < 0 && errno == EINTR);
        // A failure here leaves the earlier pieces in the pipe for the reader.
        if (n != (ssize_t)piece) {
            return 0;
        }
        off += piece;
    }
    return 1;
}
