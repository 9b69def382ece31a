// Serial lines of the server programs: a terminal device in raw mode at 9600 baud
// carrying newline-ended lines.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "xq/comm.h"
#include "xq/os_file.h"

extern "C" {

int32_t
comm_serial_port_init(const char* path, int32_t* fd)
{
    int d = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (d < 0) {
        return 0;
    }
    termios t{};
    if (tcgetattr(d, &t) != 0) {
        close(d);
        return 0;
    }
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    if (tcsetattr(d, TCSANOW, &t) != 0) {
        close(d);
        return 0;
    }
    *fd = d;
    return 1;
}

int32_t
comm_serial_port_send(int32_t* fd, const void* data, uint32_t len)
{
    return write(*fd, data, len) < 0 ? 0 : 1;
}

int32_t
comm_serial_port_recv(int32_t* fd, uint8_t* buf, uint32_t max, uint32_t* got)
{
    *got = 0;
    for (;;) {
        uint8_t c = 0;
        ssize_t n = read(*fd, &c, 1);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // Nothing yet on a non-blocking line: wait for it instead of spinning.
            pollfd pfd{*fd, POLLIN, 0};
            poll(&pfd, 1, 1000);
            continue;
        }
        if (n <= 0) {
            return 0;
        }
        if (c == '\n' || *got >= max) {
            return 1;
        }
        buf[(*got)++] = c;
    }
}

void
comm_serial_port_close(int32_t* fd)
{
    if (*fd != -1) {
        os_file_close_normal(*fd);
    }
}

}  // extern "C"
