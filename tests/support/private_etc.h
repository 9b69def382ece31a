// A view of /etc of this test process's own, so that a test can put a system-wide
// settings file there without touching the machine's: the process moves into a
// mount namespace of its own and lays an overlay over /etc whose writable layer is
// a temporary folder. Files written under /etc land there and vanish with the
// process (the folder itself is removed at exit). Needs root and overlay mounts;
// elsewhere tests skip.
#ifndef XQ_TESTS_SUPPORT_PRIVATE_ETC_H
#define XQ_TESTS_SUPPORT_PRIVATE_ETC_H

#include <errno.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace private_etc {

namespace fs = std::filesystem;

inline std::string&
layer()
{
    static std::string dir;
    return dir;
}

inline void
remove_layer()
{
    umount2("/etc", MNT_DETACH);
    std::error_code ec;
    fs::remove_all(layer(), ec);
}

// Empty once /etc is this process's own (done on the first call), else the reason
// to skip.
inline std::string
enter()
{
    static std::string why = [] {
        if (geteuid() != 0) {
            return std::string("a private /etc needs root");
        }
        char tmpl[] = "/tmp/xq_private_etc_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            return std::string("mkdtemp: ") + strerror(errno);
        }
        layer() = tmpl;
        const std::string upper = layer() + "/upper", work = layer() + "/work";
        fs::create_directory(upper);
        fs::create_directory(work);
        const std::string opts = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
        if (unshare(CLONE_NEWNS) != 0) {
            const std::string e = std::string("unshare: ") + strerror(errno);
            fs::remove_all(layer());
            return e;
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("overlay", "/etc", "overlay", 0, opts.c_str()) != 0) {
            const std::string e = std::string("overlay over /etc: ") + strerror(errno);
            fs::remove_all(layer());
            return e;
        }
        atexit(remove_layer);
        return std::string();
    }();
    return why;
}

}  // namespace private_etc

#endif
