// What another local user does while this process runs: a child that drops to
// nobody (uid and gid 65534) and keeps turning a link of its own between two
// targets with rename(2), as someone does who wants a check and the use after it
// to see different files. Tests run as root, as CI does; elsewhere they skip.
#ifndef XQ_TESTS_SUPPORT_OTHER_USER_H
#define XQ_TESTS_SUPPORT_OTHER_USER_H

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace other_user {

namespace fs = std::filesystem;

constexpr uid_t kUid = 65534;

// Empty when this process can act as another user, else the reason to skip.
inline std::string
cannot_act()
{
    return geteuid() == 0 ? "" : "acting as another user needs root";
}

// The value of fs.protected_symlinks ("?" when it cannot be read): at 1 the kernel
// itself refuses to follow another user's link in a sticky folder, at 0 it follows.
inline std::string
protected_symlinks()
{
    std::ifstream in("/proc/sys/fs/protected_symlinks");
    std::string v;
    return (in >> v) ? v : "?";
}

// Gives p to the other user with mode.
inline bool
give(const fs::path& p, mode_t mode)
{
    return chown(p.c_str(), kUid, kUid) == 0 && chmod(p.c_str(), mode) == 0;
}

// Makes the link at -> target as the other user; false when that failed.
inline bool
link_as_other(const fs::path& target, const fs::path& at)
{
    const std::string t = target.string(), a = at.string();
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kUid) != 0 || setuid(kUid) != 0) {
            _exit(2);
        }
        _exit(symlink(t.c_str(), a.c_str()) == 0 ? 0 : 1);
    }
    int status = -1;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A TCP connection to 127.0.0.1:port from a socket the other user made (in a child
// that drops to that user), handed back to this process: the kernel counts the
// socket as theirs while this process speaks on it. The descriptor, or -1.
inline int
connect_as_other(uint16_t port)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(pair[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kUid) != 0 || setuid(kUid) != 0) {
            _exit(2);
        }
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)) != 0) {
            _exit(1);
        }
        char one = 1;
        struct iovec iov = {&one, 1};
        alignas(struct cmsghdr) char ctl[CMSG_SPACE(sizeof(int))] = {};
        struct msghdr mh {};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = ctl;
        mh.msg_controllen = sizeof(ctl);
        struct cmsghdr* cm = CMSG_FIRSTHDR(&mh);
        cm->cmsg_level = SOL_SOCKET;
        cm->cmsg_type = SCM_RIGHTS;
        cm->cmsg_len = CMSG_LEN(sizeof(int));
        memcpy(CMSG_DATA(cm), &fd, sizeof(int));
        _exit(sendmsg(pair[1], &mh, 0) == 1 ? 0 : 1);
    }
    close(pair[1]);
    int got = -1;
    if (pid > 0) {
        char one = 0;
        struct iovec iov = {&one, 1};
        alignas(struct cmsghdr) char ctl[CMSG_SPACE(sizeof(int))] = {};
        struct msghdr mh {};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = ctl;
        mh.msg_controllen = sizeof(ctl);
        if (recvmsg(pair[0], &mh, MSG_CMSG_CLOEXEC) == 1) {
            struct cmsghdr* cm = CMSG_FIRSTHDR(&mh);
            if (cm != nullptr && cm->cmsg_type == SCM_RIGHTS) {
                memcpy(&got, CMSG_DATA(cm), sizeof(int));
            }
        }
        waitpid(pid, nullptr, 0);
    }
    close(pair[0]);
    return got;
}

// Runs in a child as the other user until destroyed: link, made by that user, is
// turned between a and b as fast as the system allows.
class LinkSwapper {
public:
    LinkSwapper(const fs::path& link, const fs::path& a, const fs::path& b)
    {
        const std::string at = link.string(), next = at + ".next";
        const std::string ta = a.string(), tb = b.string();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (setgroups(0, nullptr) != 0 || setgid(kUid) != 0 || setuid(kUid) != 0) {
                _exit(2);
            }
            for (unsigned i = 0;; i++) {
                unlink(next.c_str());
                if (symlink((i & 1) != 0 ? tb.c_str() : ta.c_str(), next.c_str()) == 0) {
                    rename(next.c_str(), at.c_str());
                }
            }
        }
        // The link exists, made by the other user, before the test goes on.
        struct stat st;
        for (int i = 0; i < 1000 && pid_ > 0; i++) {
            if (lstat(at.c_str(), &st) == 0 && st.st_uid == kUid) {
                made_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~LinkSwapper()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;
    // True once the other user's link stands.
    bool running() const { return made_; }

private:
    pid_t pid_ = -1;
    bool made_ = false;
};

// Lines equal to mark in the file the mark libraries write.
inline int
count_marks(const fs::path& file, const std::string& mark)
{
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        n += line == mark ? 1 : 0;
    }
    return n;
}

// The shared folders a planted link stands in: root's sticky 1777 one, as /tmp,
// and a 0777 one without the sticky bit.
struct Shared {
    const char* name;
    mode_t mode;
};
inline const Shared kShared[] = {{"sticky 1777 folder", 01777}, {"0777 folder", 0777}};

}  // namespace other_user

#endif
