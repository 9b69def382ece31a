// The row-end searches on outside bytes. Layout: terminator length (1..4), a
// byte holding the enclosure or escape length (0..2, the byte modulo 3) and the
// character code of the search by characters (UTF-8, GBK, EUC-KR, GB18030 by the
// byte divided by 3, modulo 4), those bytes, then the text. A row end must lie
// inside the text and start a whole terminator; the plain search must find the
// first one, and on a text of bytes below 0x80 the search by characters finds
// what the search by bytes finds, in each of the three modes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "fldr/fldr_rows.h"

namespace {

void
check(const char* text, int64_t len, const char* hit, const char* term, uint16_t tl)
{
    if (hit == nullptr) {
        return;
    }
    if (hit < text || hit + tl > text + len || memcmp(hit, term, tl) != 0) {
        abort();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const uint16_t tl = 1 + data[0] % 4;
    const uint16_t xl = data[1] % 3;
    if (size < 2u + tl + xl) {
        return 0;
    }
    const char* term = reinterpret_cast<const char*>(data + 2);
    const char* extra = term + tl;
    const int64_t len = static_cast<int64_t>(size - 2 - tl - xl);
    std::unique_ptr<char[]> text(new char[static_cast<size_t>(len) + 1]);
    memcpy(text.get(), extra + xl, static_cast<size_t>(len));
    const char* t = text.get();
    const char* plain = fldr_find_row_ex(t, len, tl, term);
    check(t, len, plain, term, tl);
    const void* first = len >= tl ? memmem(t, static_cast<size_t>(len), term, tl) : nullptr;
    if (plain != first) {
        abort();
    }
    const char* db2 = fldr_find_row_db2(t, len, term, tl, extra, xl);
    check(t, len, db2, term, tl);
    const char* by_bytes = fldr_find_row_mysql(t, len, term, tl, extra, xl);
    check(t, len, by_bytes, term, tl);
    constexpr int32_t kCodes[] = {1, 2, 6, 10};
    const int32_t code = kCodes[(data[1] / 3) % 4];
    const char* by_chars = fldr_find_row_mysql_mb(t, len, term, tl, extra, xl, code);
    check(t, len, by_chars, term, tl);
    const char* plain_chars = fldr_find_row_mb(t, len, tl, term, code);
    check(t, len, plain_chars, term, tl);
    const char* db2_chars = fldr_find_row_db2_mb(t, len, term, tl, extra, xl, code);
    check(t, len, db2_chars, term, tl);
    // The searches by characters never find a row end before the first whole
    // terminator.
    if ((plain_chars != nullptr && plain_chars < plain) ||
        (plain_chars != nullptr && plain == nullptr)) {
        abort();
    }
    bool ascii = true;
    for (size_t i = 2; i < size; i++) {
        ascii = ascii && data[i] < 0x80;
    }
    if (ascii && (by_chars != by_bytes || plain_chars != plain || db2_chars != db2)) {
        abort();
    }
    int64_t rows = 0;
    int64_t bytes = 0;
    fldr_read_rows(nullptr, t, len, 1, tl, term, 1000, nullptr, &rows, &bytes);
    if (bytes > len || rows > len + 1) {
        abort();
    }
    return 0;
}
