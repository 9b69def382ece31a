// UTF-16 entry points: texts as UTF-16 byte strings, buffers with guard bytes
// behind their stated length, and a session with a loopback peer whose
// connection works in UTF-8.
#ifndef XQ_TEST_WIDE_UTIL_H
#define XQ_TEST_WIDE_UTIL_H

#include <string.h>

#include <string>
#include <vector>

#include "test_execute_util.h"
#include "vexa/vexa_wide.h"
#include "xqvexa.h"

namespace xqwide {

// The bytes of a UTF-16 text in host order, without terminator.
inline std::string
bytes(const std::u16string& s)
{
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

// A UTF-16 text with its two-byte zero, for the -3 length.
inline std::vector<char16_t>
nts(const std::u16string& s)
{
    std::vector<char16_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kSlack = 16;

// A caller's buffer of len bytes followed by guard bytes that must stay intact.
struct Guarded {
    explicit Guarded(size_t len) : n(len), mem(len + kSlack, kGuard) {}
    uint8_t* data() { return mem.data(); }
    bool intact() const
    {
        for (size_t i = n; i < mem.size(); i++) {
            if (mem[i] != kGuard) {
                return false;
            }
        }
        return true;
    }
    // The UTF-16 text before the first two-byte zero within the buffer.
    std::string text() const
    {
        size_t i = 0;
        while (i + 1 < n && (mem[i] != 0 || mem[i + 1] != 0)) {
            i += 2;
        }
        return std::string(reinterpret_cast<const char*>(mem.data()), i);
    }
    bool terminated_at(size_t off) const
    {
        return off + 1 < n && mem[off] == 0 && mem[off + 1] == 0;
    }
    size_t n;
    std::vector<uint8_t> mem;
};

}  // namespace xqwide

class WideLib : public ExecuteLib {
protected:
    void use_utf8() { con_->local_code = PG_UTF8; }
    xqpeer::Peer& open_utf8(xqpeer::Config cfg = xqexec::scripts())
    {
        use_utf8();
        return open(std::move(cfg));
    }
    int32_t con_code(int32_t n = 1) { return diag_code(n); }
};

#endif
