// The scratch folder of a fuzz target that reads its input from files: one folder per
// process, made on first use and removed when the process ends. libFuzzer's -fork
// children that die on a fault never reach their exit handlers, so each new folder
// first removes those of its target whose process is gone (the name carries the pid).
// The folder is put where the readers accept it: not under a temporary folder (the
// parameter reader refuses those), in the shared-memory folder when there is one
// and the target takes it, else in the folder the target was started in or the
// home folder.
#ifndef XQ_FUZZ_SCRATCH_DIR_H
#define XQ_FUZZ_SCRATCH_DIR_H

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

inline bool
scratch_under_temp(const std::string& real)
{
    auto under = [&](const char* top) {
        size_t n = strlen(top);
        return n > 0 && real.compare(0, n, top) == 0 && (real.size() == n || real[n] == '/');
    };
    const char* tmpdir = getenv("TMPDIR");
    return under("/tmp") || under("/var/tmp") || (tmpdir != nullptr && under(tmpdir));
}

// Leftovers of this target's processes that are gone: "fuzz_<stem>.<pid>.XXXXXX".
inline void
scratch_sweep(const std::string& base, const std::string& stem)
{
    std::error_code ec;
    std::string head = "fuzz_" + stem + ".";
    for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
        std::string n = e.path().filename().string();
        if (n.compare(0, head.size(), head) != 0) {
            continue;
        }
        char* end = nullptr;
        long pid = strtol(n.c_str() + head.size(), &end, 10);
        if (pid <= 0 || end == nullptr || *end != '.' || pid == (long)getpid()) {
            continue;
        }
        if (kill((pid_t)pid, 0) != 0 && errno == ESRCH) {
            std::error_code rm;
            std::filesystem::remove_all(e.path(), rm);
        }
    }
}

inline std::string&
scratch_path()
{
    static std::string path;
    return path;
}

// The folder of this process for target stem, made on the first call; "" when none
// can be made. shm false keeps it out of the shared-memory folder, for readers that
// take a folder under /dev for one of raw devices.
inline const std::string&
scratch_dir(const char* stem, bool shm = true)
{
    std::string& path = scratch_path();
    if (!path.empty()) {
        return path;
    }
    std::string bases[3] = {shm ? "/dev/shm" : "", ".", ""};
    const char* home = getenv("HOME");
    if (home != nullptr) {
        bases[2] = home;
    }
    for (const std::string& b : bases) {
        char real[4096];
        if (b.empty() || realpath(b.c_str(), real) == nullptr || scratch_under_temp(real) ||
            access(real, W_OK) != 0) {
            continue;
        }
        scratch_sweep(real, stem);
        std::string tmpl =
            std::string(real) + "/fuzz_" + stem + "." + std::to_string(getpid()) + ".XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            continue;
        }
        path = tmpl;
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch_path(), ec);
        });
        break;
    }
    return path;
}

// The whole file at path, or "" when it cannot be read.
inline std::string
scratch_get(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes n bytes from p as the whole file at path: false when it cannot be written.
inline bool
scratch_put(const std::string& path, const void* p, size_t n)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = fwrite(p, 1, n, f) == n;
    return fclose(f) == 0 && ok;
}

// The working folder moved to dir for the object's life, for code that writes files
// of default names into the folder it runs in. Only for that span: libFuzzer writes
// its artifacts and new inputs relative to the folder the target was started in.
struct ScratchHere {
    int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok;
    explicit ScratchHere(const std::string& dir)
        : ok(back >= 0 && !dir.empty() && chdir(dir.c_str()) == 0)
    {}
    ~ScratchHere()
    {
        if (back >= 0) {
            if (fchdir(back) != 0) {
                abort();
            }
            close(back);
        }
    }
    ScratchHere(const ScratchHere&) = delete;
    ScratchHere& operator=(const ScratchHere&) = delete;
};

}  // namespace

#endif
