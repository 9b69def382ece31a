// Input: byte 0 the code page (an index into the seven that pair with UTF-16 and
// one that does not), byte 1 the output buffer length, byte 2 bit 0 the length
// form (given or -3) and bit 1 the work size (login or general), then UTF-16 text.
// The text goes in through the text-in path, a stubbed narrow call hands the
// narrow text back through a 1025-byte work buffer, and the text-out path writes
// it into a buffer followed by guard bytes. Checks that nothing is written past
// the buffer, that outputs end in a two-byte zero, that the reported length is
// that of the whole text and that UTF-8 round trips are exact.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "vexa/vexa_wide.h"
#include "vexa/vexa_msg_codes.h"

namespace {

void
Check(bool ok)
{
    if (!ok) {
        abort();
    }
}

constexpr uint8_t kGuard = 0x5A;
constexpr size_t kSlack = 8;

// The narrow function of a text-out form: copies the stored text into the work
// buffer up to its first zero byte, cut to the buffer length - 1 and terminated,
// as the narrow calls do.
size_t
StubNarrow(const char* text, size_t len, char* work, size_t cap)
{
    size_t n = strnlen(text, len < cap - 1 ? len : cap - 1);
    memcpy(work, text, n);
    work[n] = '\0';
    return n;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    static const pg_encoding codes[] = {PG_UTF8,       PG_GBK,     PG_ISO_8859_9,  PG_EUC_KR,
                                        PG_ISO_8859_1, PG_GB18030, PG_ISO_8859_11, PG_BIG5};
    pg_encoding code = codes[data[0] % 8];
    size_t out_len = data[1];
    bool nts = (data[2] & 1) != 0;
    uint32_t cap = (data[2] & 2) != 0 ? VEXA_WIDE_LOGIN_WORK : VEXA_WIDE_WORK;
    std::vector<uint8_t> wide(data + 3, data + size);
    int64_t len = static_cast<int64_t>(wide.size());
    if (nts) {
        wide.push_back(0);
        wide.push_back(0);
        wide.push_back(0);  // an odd text still ends in a two-byte zero
        len = vexa_wide_in_len(wide.data(), -3);
        Check(len >= 0 && static_cast<size_t>(len) <= size - 3 + 1);
    }
    Check(vexa_wide_in_len(wide.data(), -1) == -1);

    vexa_wide_text t;
    int32_t rc = vexa_wide_to_local(wide.empty() ? nullptr : wide.data(),
                                    static_cast<uint32_t>(len), code, cap, &t);
    Check(rc == 0 || rc == VEXA_E_PARAMETER_VALUE);
    if (rc != 0) {
        Check(t.text[0] == '\0');
        vexa_wide_text_free(&t);
        Check(len > 0);
        return 0;
    }
    Check(code != PG_BIG5 || len == 0);
    Check(t.text[t.len] == '\0');
    Check((t.heap != nullptr) == (t.len > cap));

    char work[VEXA_WIDE_WORK + 1];
    size_t n = StubNarrow(t.text, t.len, work, sizeof(work));

    std::vector<uint8_t> out(out_len + kSlack, kGuard);
    int64_t wide_len = -1;
    int32_t cut = vexa_local_to_wide(work, static_cast<uint32_t>(n), code, out.data(),
                                     static_cast<int64_t>(out_len), &wide_len);
    for (size_t i = out_len; i < out.size(); i++) {
        Check(out[i] == kGuard);
    }
    Check(wide_len >= 0);
    if (out_len >= 2) {
        size_t z = 0;
        while (z + 1 < out_len && (out[z] != 0 || out[z + 1] != 0)) {
            z += 2;
        }
        Check(z + 1 < out_len && z <= out_len - 2);
        if (cut == 0) {
            Check(static_cast<int64_t>(z) == wide_len);
        }
    }
    Check(cut == 0 || cut == 1);
    if (out_len < 3) {
        Check(cut == 1);
    }
    // UTF-8 carries every code point: what fits comes back as it went in.
    if (code == PG_UTF8 && n == t.len && cut == 0) {
        Check(wide_len == len);
        Check(len == 0 || memcmp(out.data(), wide.data(), static_cast<size_t>(len)) == 0);
    }
    vexa_wide_text_free(&t);
    return 0;
}
