// A library that only tells it was loaded: its constructor appends MARK and a
// newline to the file $XQ_TEST_MARK_FILE. Tests put it where only a library no one
// else can change may be loaded from, and count the lines.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void
mark_loaded()
{
    const char* path = getenv("XQ_TEST_MARK_FILE");
    if (path == nullptr) {
        return;
    }
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const char line[] = MARK "\n";
    if (write(fd, line, sizeof(line) - 1) < 0) {
        // Nothing to do: the test then counts one load fewer.
    }
    close(fd);
}
