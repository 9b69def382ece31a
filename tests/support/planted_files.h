// What another local user plants at a name this process will open: a link to a
// file of the user, a link to nowhere, a FIFO, a second hard link to a file of the
// user, another user's file anyone may write, and a link to the zero device. Tests
// of every file opened in a shared folder run over kPlants.
#ifndef XQ_TESTS_SUPPORT_PLANTED_FILES_H
#define XQ_TESTS_SUPPORT_PLANTED_FILES_H

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace planted {

namespace fs = std::filesystem;

enum class Kind { LinkToFile, LinkToNowhere, Fifo, HardLink, OthersFile, LinkToZero };

struct Case {
    const char* name;
    Kind kind;
    const char* why;  // the words the refusal's reason carries
};

inline const Case kPlants[] = {
    {"a link to the user's file", Kind::LinkToFile, "symbolic link"},
    {"a link to no file yet", Kind::LinkToNowhere, "symbolic link"},
    {"a FIFO", Kind::Fifo, "not a regular file"},
    {"a second name of the user's file", Kind::HardLink, "hard links"},
    {"another user's 0666 file", Kind::OthersFile, "owned by uid 65534"},
    {"a link to the zero device", Kind::LinkToZero, "symbolic link"},
};

// The user id tests give files of "another user": nobody's.
constexpr uid_t kOtherUid = 65534;

inline std::string
slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty when a file of another user can be made (the tests run as root, as CI
// does), else the reason to skip.
inline std::string
cannot_make_others_file()
{
    return geteuid() == 0 ? "" : "making another user's file needs root (chown)";
}

// Gives p to another user (uid 65534) with mode; false when that cannot be done.
inline bool
give_away(const fs::path& p, mode_t mode)
{
    return geteuid() == 0 && chown(p.c_str(), kOtherUid, kOtherUid) == 0 &&
           chmod(p.c_str(), mode) == 0;
}

// Plants kind at `at`. victim is a file of the user's (made here with "secret\n",
// mode 0600) that a link or second name leads to, and `absent` a name that must
// stay absent. "" when planted, else the reason the test cannot plant it.
inline std::string
plant(Kind kind, const fs::path& at, const fs::path& victim, const fs::path& absent)
{
    std::error_code ec;
    fs::remove(at, ec);
    fs::remove(absent, ec);
    {
        std::ofstream(victim, std::ios::trunc) << "secret\n";
    }
    fs::permissions(victim, fs::perms(0600));
    switch (kind) {
    case Kind::LinkToFile:
        fs::create_symlink(victim, at);
        break;
    case Kind::LinkToNowhere:
        fs::create_symlink(absent, at);
        break;
    case Kind::Fifo:
        if (mkfifo(at.c_str(), 0666) != 0) {
            return "mkfifo failed";
        }
        break;
    case Kind::HardLink:
        fs::create_hard_link(victim, at, ec);
        if (ec) {
            return "hard link failed: " + ec.message();
        }
        break;
    case Kind::OthersFile: {
        std::string why = cannot_make_others_file();
        if (!why.empty()) {
            return why;
        }
        std::ofstream(at) << "others\n";
        if (!give_away(at, 0666)) {
            return "chown failed";
        }
        break;
    }
    case Kind::LinkToZero:
        fs::create_symlink("/dev/zero", at);
        break;
    }
    return "";
}

// True when nothing planted at `at` by plant() received or lost anything.
inline bool
untouched(Kind kind, const fs::path& at, const fs::path& victim, const fs::path& absent)
{
    if (slurp(victim) != "secret\n" || fs::exists(absent)) {
        return false;
    }
    return kind != Kind::OthersFile || slurp(at) == "others\n";
}

}  // namespace planted

#endif
