/* BFILE locator texts and the loader's LOB references. Every length and offset here
 * comes from outside text and is checked before use. */
#include <string.h>

#include <string_view>

#include "xq/utl.h"

namespace {

constexpr uint32_t kBfileDirMax = 128; /* bytes of a directory name */
constexpr uint32_t kBfileFileMax = 256; /* bytes of a file name */
constexpr uint32_t kBfileIdDigits = 10;
// The largest 64-bit value, 18446744073709551615, has 20 digits.
constexpr uint32_t kLobNumMax = 20;

constexpr int32_t kErrBfile = -2255;
constexpr int32_t kErrLobPath = -9107;
constexpr int32_t kErrLobLen = -9109;
constexpr int32_t kErrLobOffset = -9110;
constexpr int32_t kErrLobFormat = -9114;

bool
is_digit(char c)
{
    return c >= '0' && c <= '9';
}

/* True when every byte is a digit or a blank; the value of the digits goes to *value. */
bool
bfile_id_digits(std::string_view s, int64_t* value)
{
    // There is no overflow check here: callers pass exactly kBfileIdDigits bytes, and ten digits
    // fit easily in 64 bits. Blanks are skipped wherever they stand, so "1 2" reads as 12 and an
    // all-blank text as 0.
    int64_t v = 0;
    for (char c : s) {
        if (c == ' ') {
            continue;
        }
        if (!is_digit(c)) {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

/* Unsigned decimal of all-digit text (non-empty); false beyond 64 bits. */
bool
parse_u64(std::string_view s, uint64_t* out)
{
    uint64_t v = 0;
    for (char c : s) {
        uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, since v * 10 + d would wrap silently. With v at
        // 1844674407370955161 a final digit 5 still fits and a 6 is refused.
        if (v > (UINT64_MAX - d) / 10) {
            return false;
        }
        v = v * 10 + d;
    }
    *out = v;
    return true;
}

// An empty text passes, so callers that need at least one digit test for emptiness themselves.
bool
all_digits(std::string_view s)
{
    for (char c : s) {
        if (!is_digit(c)) {
            return false;
        }
    }
    return true;
}

/* Signed 32-bit value of "-?digits" already checked to hold digits only after the
 * sign; false outside 32 bits. */
bool
parse_i32(std::string_view s, int32_t* out)
{
    bool neg = !s.empty() && s[0] == '-';
    uint64_t v = 0;
    if (!parse_u64(neg ? s.substr(1) : s, &v)) {
        return false;
    }
    // The negative side reaches one further, to -2147483648. The negation below is done in 64 bits
    // because 2147483648 has no positive 32-bit form.
    if (neg ? v > 2147483648ull : v > 2147483647ull) {
        return false;
    }
    *out = neg ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return true;
}

// Does not check the size: callers limit name to kBfileFileMax bytes first, so file must have room
// for 257 bytes with the terminator.
void
store_file(std::string_view name, char* file)
{
    memcpy(file, name.data(), name.size());
    file[name.size()] = '\0';
}

}  // namespace

extern "C" {

// Accepts "dir:file" with exactly one colon, so a locator that still carries an id is refused. An
// empty directory or file name is valid but reported as null through is_null, which may itself be
// null.
int
utl_is_valid_bfile_str(const char* text, uint32_t* length, int32_t* is_null)
{
    if (text == nullptr || length == nullptr) {
        return 0;
    }
    uint32_t n = *length;
    // Trailing blanks do not count, and the shorter length goes back to the caller even if the
    // text is then refused: "DOCS:a.txt" with three blanks goes from 13 to 10.
    while (n > 0 && text[n - 1] == ' ') {
        n--;
    }
    *length = n;
    std::string_view s(text, n);
    size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon > kBfileDirMax) {
        return 0;
    }
    std::string_view file = s.substr(colon + 1);
    if (file.find(':') != std::string_view::npos || file.size() > kBfileFileMax) {
        return 0;
    }
    if (is_null != nullptr) {
        *is_null = (colon == 0 || file.empty()) ? 1 : 0;
    }
    return 1;
}

// Separates the id from "dir:file:id" without changing the text. For "DOCS:a.txt:0000000007" the
// length drops from 21 to 10 and the result points at the second colon. Without a second colon the
// result is null and the length stays as it was.
const char*
utl_trunc_bfile_id(const char* text, uint16_t* length)
{
    if (text == nullptr || length == nullptr || *length <= 9) {
        return nullptr;
    }
    std::string_view s(text, *length);
    size_t first = s.find(':');
    if (first == std::string_view::npos) {
        return nullptr;
    }
    size_t second = s.find(':', first + 1);
    if (second == std::string_view::npos) {
        return nullptr;
    }
    *length = static_cast<uint16_t>(second);
    return text + second;
}

// Stricter than utl_trunc_bfile_id: the sizes of both names and the form of the id are checked. A
// text without an id is fine and keeps its length; with a valid id the length is cut to end before
// the second colon. On an error the length is untouched.
int32_t
utl_trunc_bfile_id_ex(const char* text, uint32_t* length)
{
    if (text == nullptr || length == nullptr) {
        return kErrBfile;
    }
    std::string_view s(text, *length);
    size_t first = s.find(':');
    if (first == std::string_view::npos || first < 1 || first > kBfileDirMax) {
        return kErrBfile;
    }
    size_t second = s.find(':', first + 1);
    if (second == std::string_view::npos) {
        size_t file = s.size() - first - 1;
        return (file >= 1 && file <= kBfileFileMax) ? 0 : kErrBfile;
    }
    size_t file = second - first - 1;
    std::string_view id = s.substr(second + 1);
    int64_t value = 0;
    // The id runs to the end of the text, so a third colon lands in it and fails the digit test.
    if (file < 1 || file > kBfileFileMax || id.size() != kBfileIdDigits ||
        !bfile_id_digits(id, &value)) {
        return kErrBfile;
    }
    *length = static_cast<uint32_t>(second);
    return 0;
}

// Has no return code, so a caller recognizes a refused text by its empty outputs. dir needs room
// for 129 bytes and file for 257.
void
utl_get_bfile_info(const char* text, uint32_t length, char* dir, char* file, int32_t* id)
{
    // The outputs are cleared before the inputs are judged, so each early return leaves defined
    // values in those that were given.
    if (dir != nullptr) {
        dir[0] = '\0';
    }
    if (file != nullptr) {
        file[0] = '\0';
    }
    if (id != nullptr) {
        *id = 0;
    }
    if (text == nullptr || dir == nullptr || file == nullptr) {
        return;
    }
    std::string_view s(text, length);
    size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon > kBfileDirMax) {
        return;
    }
    memcpy(dir, text, colon);
    dir[colon] = '\0';
    std::string_view rest = s.substr(colon + 1);
    size_t second = rest.find(':');
    // Without a second colon the count is npos and the name is all of rest. A name that is too
    // long leaves file empty, while dir stays filled and the id is still read.
    std::string_view name = rest.substr(0, second);
    if (name.size() <= kBfileFileMax) {
        store_file(name, file);
    }
    if (second == std::string_view::npos || id == nullptr) {
        return;
    }
    std::string_view digits = rest.substr(second + 1);
    int64_t value = 0;
    /* Ten digits reach 9999999999, beyond 32 bits: such an id is no id. */
    if (digits.size() == kBfileIdDigits && bfile_id_digits(digits, &value) && value <= INT32_MAX) {
        *id = static_cast<int32_t>(value);
    }
}

// Splits "file:offset:length", for example "lob.dat:4096:-1" into "lob.dat", 4096 and -1. The
// outputs are written after all checks have passed, so an error leaves them unchanged.
int32_t
utl_lob_get_info(const char* text, char* file, uint64_t* offset, int32_t* length)
{
    if (text == nullptr || file == nullptr || offset == nullptr || length == nullptr) {
        return kErrLobFormat;
    }
    std::string_view s(text);
    size_t first = s.find(':');
    if (first == std::string_view::npos) {
        return kErrLobFormat;
    }
    if (first == 0 || first > kBfileFileMax) {
        return kErrLobPath;
    }
    size_t second = s.find(':', first + 1);
    if (second == std::string_view::npos) {
        return kErrLobFormat;
    }
    std::string_view off = s.substr(first + 1, second - first - 1);
    std::string_view len = s.substr(second + 1);
    uint64_t off_value = 0;
    if (off.empty() || off.size() > kLobNumMax || !all_digits(off) || !parse_u64(off, &off_value)) {
        return kErrLobOffset;
    }
    if (len.empty() || !(is_digit(len[0]) || len[0] == '-')) {
        return kErrLobLen;
    }
    std::string_view len_digits = len[0] == '-' ? len.substr(1) : len;
    // At most ten digits, the width of 2147483647; parse_i32 then refuses ten-digit values beyond
    // 32 bits.
    if (len_digits.empty() || len_digits.size() >= 11) {
        return kErrLobLen;
    }
    if (!all_digits(len_digits)) {
        return kErrLobOffset;
    }
    int32_t len_value = 0;
    if (!parse_i32(len, &len_value)) {
        return kErrLobLen;
    }
    store_file(s.substr(0, first), file);
    *offset = off_value;
    *length = len_value;
    return 0;
}

// Splits "file.offset.length/": "exp.001.lob.4096.120/" gives "exp.001.lob", 4096 and 120. The
// slash is required, and what follows it is ignored. The outputs are written only on success.
int32_t
utl_lob_get_info_db2(char* text, char* file, uint64_t* offset, int32_t* length)
{
    if (text == nullptr || file == nullptr || offset == nullptr || length == nullptr) {
        return kErrLobFormat;
    }
    char* slash = strchr(text, '/');
    if (slash == nullptr) {
        return kErrLobFormat;
    }
    /* The reference ends at its first slash, so its file name holds none, as the
     * export writes it; the two numbers follow the last two dots before the slash,
     * so the name may hold dots of its own. */
    std::string_view head(text, static_cast<size_t>(slash - text));
    size_t dot2 = head.rfind('.');
    // A dot at position 0 must be refused here, because dot2 - 1 would wrap around and the next
    // search would start from the end again.
    if (dot2 == std::string_view::npos || dot2 == 0) {
        return kErrLobFormat;
    }
    size_t dot1 = head.rfind('.', dot2 - 1);
    if (dot1 == std::string_view::npos) {
        return kErrLobFormat;
    }
    *slash = '\0';
    // These cuts change the caller's text, and they stay even if a check below fails, so the same
    // text cannot be parsed a second time. The views hold their own lengths and leave out the
    // overwritten bytes.
    text[dot2] = '\0';
    text[dot1] = '\0';
    std::string_view name = head.substr(0, dot1);
    std::string_view off = head.substr(dot1 + 1, dot2 - dot1 - 1);
    std::string_view len = head.substr(dot2 + 1);
    if (len.empty() || len.size() > kLobNumMax || !(is_digit(len[0]) || len[0] == '-')) {
        return kErrLobLen;
    }
    std::string_view len_digits = len[0] == '-' ? len.substr(1) : len;
    int32_t len_value = 0;
    if (len_digits.empty() || !all_digits(len_digits) || !parse_i32(len, &len_value)) {
        return kErrLobLen;
    }
    uint64_t off_value = 0;
    if (off.empty() || off.size() > kLobNumMax || !all_digits(off) || !parse_u64(off, &off_value)) {
        return kErrLobOffset;
    }
    if (name.empty() || name.size() > kBfileFileMax) {
        return kErrLobPath;
    }
    store_file(name, file);
    *offset = off_value;
    *length = len_value;
    return 0;
}

}  // extern "C"
