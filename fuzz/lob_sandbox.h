// The LOB-file sandbox of the loader targets: a folder "box" with three files, one
// of them in a sub-folder, below a folder that holds one more file outside it.
// Every file's bytes are its own (byte k of a file is (k * 7 + its number) mod
// 256), so a piece read from the wrong file or offset shows. Made once per process;
// the working folder is moved into the box, where relative names resolve.
#ifndef XQ_FUZZ_LOB_SANDBOX_H
#define XQ_FUZZ_LOB_SANDBOX_H

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

inline std::string
lob_sandbox_bytes(size_t n, int no)
{
    std::string b(n, '\0');
    for (size_t k = 0; k < n; k++) {
        b[k] = static_cast<char>((k * 7 + static_cast<size_t>(no)) % 256);
    }
    return b;
}

inline void
lob_sandbox_file(const std::string& path, size_t n, int no)
{
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) {
        abort();
    }
    const std::string bytes = lob_sandbox_bytes(n, no);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        abort();
    }
    close(fd);
}

// The real path of the box.
inline const std::string&
lob_sandbox()
{
    static std::string box;
    if (box.empty()) {
        char tmpl[] = "/tmp/xq_fuzz_lob_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            abort();
        }
        const std::string root = tmpl;
        box = root + "/box";
        mkdir(box.c_str(), 0700);
        mkdir((box + "/sub").c_str(), 0700);
        lob_sandbox_file(box + "/a", 64, 1);
        lob_sandbox_file(box + "/b.c.d", 16, 2);
        lob_sandbox_file(box + "/sub/e", 8, 3);
        lob_sandbox_file(root + "/outside", 32, 4);
        char real[4096];
        if (realpath(box.c_str(), real) == nullptr) {
            abort();
        }
        box = real;
        if (chdir(box.c_str()) != 0) {
            abort();
        }
    }
    return box;
}

}  // namespace

#endif
