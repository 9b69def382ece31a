// Outside bytes for a reader that takes its input from a file: the bytes go into a
// file of their own in /tmp, removed when the object goes out of scope.
#ifndef XQ_FUZZ_INPUT_FILE_H
#define XQ_FUZZ_INPUT_FILE_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

class FuzzInputFile {
public:
    FuzzInputFile(const char* stem, const void* data, size_t size)
    {
        snprintf(path_, sizeof path_, "/tmp/%s.XXXXXX", stem);
        int fd = mkstemp(path_);
        if (fd < 0) {
            path_[0] = '\0';
            return;
        }
        ok_ = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
        close(fd);
    }
    ~FuzzInputFile()
    {
        if (path_[0] != '\0') {
            unlink(path_);
        }
    }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    // false when the file could not be made or written whole.
    bool ok() const { return ok_; }
    const char* path() const { return path_; }

private:
    char path_[96];
    bool ok_ = false;
};

#endif
