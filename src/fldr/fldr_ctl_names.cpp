// Names of option values in control texts and their codes, and the single-byte
// test the grammar puts to field separators.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "fldr_int.h"

namespace {

struct fpar_name {
    const char* name;
    int32_t code;
};

// CHARACTER_CODE spells EUC-KR with a hyphen; LOCAL_CODE writes it with a blank.
const fpar_name kCharacterCodes[] = {
    {"UTF-8", 1}, {"GBK", 2}, {"EUC-KR", 6}, {"SINGLE_BYTE", 9}, {"GB18030", 10},
};

const fpar_name kLocalCodes[] = {
    {"UTF-8", 1},  {"GBK", 2},      {"BIG5", 3},         {"ISO 8859 9", 4},
    {"EUC JP", 5}, {"EUC KR", 6},   {"KOI8R", 7},        {"ISO 8859 1", 8},
    {"ASCII", 9},  {"GB18030", 10}, {"ISO 8859 11", 11},
};

const fpar_name kModes[] = {
    {"IN", 1},
    {"OUT", 2},
    {"OUTORA", 3},
    {"LOCAL_FILE", 4},
};

// Returns the code of the first row whose name matches without regard to case, so "utf-8" finds
// "UTF-8". A null or unknown name gives none; the callers below pass 0, which no table uses as a
// code.
template <size_t N>
int32_t
fpar_code_of(const fpar_name (&table)[N], const char* name, int32_t none)
{
    if (name == nullptr) {
        return none;
    }
    for (const auto& row : table) {
        if (strcasecmp(row.name, name) == 0) {
            return row.code;
        }
    }
    return none;
}

// An unlisted code leaves out as an empty string, and out itself is returned so the call can be
// used as an expression. No size is passed: out must hold the longest name and its terminator, 12
// bytes for "ISO 8859 11".
template <size_t N>
char*
fpar_name_of(const fpar_name (&table)[N], int32_t code, char* out)
{
    out[0] = '\0';
    for (const auto& row : table) {
        if (row.code == code) {
            memcpy(out, row.name, strlen(row.name) + 1);
            break;
        }
    }
    return out;
}

}  // namespace

extern "C" {

int32_t
fpar_get_charactor_code(const char* name)
{
    return fpar_code_of(kCharacterCodes, name, 0);
}

char*
fpar_get_charactor(int32_t code, char* out, int32_t unused)
{
    (void)unused;
    return fpar_name_of(kCharacterCodes, code, out);
}

int32_t
fpar_get_local_code(const char* name)
{
    return fpar_code_of(kLocalCodes, name, 0);
}

char*
fpar_get_local_code_str(int32_t code, char* out, int32_t unused)
{
    (void)unused;
    return fpar_name_of(kLocalCodes, code, out);
}

int32_t
fpar_get_mode_code(const char* name)
{
    return fpar_code_of(kModes, name, 0);
}

// HEX gives 1 and HEX_CHAR gives 0, so 0 is a real answer here and cannot stand for an unknown
// name. 0xFFFF does that, and option() stores it as -1 in an int16_t.
uint16_t
fpar_get_blob_type(const char* name)
{
    if (name != nullptr && strcasecmp(name, "HEX") == 0) {
        return 1;
    }
    if (name != nullptr && strcasecmp(name, "HEX_CHAR") == 0) {
        return 0;
    }
    return 0xFFFF;
}

// Passes only bytes below 0x80; an empty separator passes too. The cast matters where char is
// signed, since there a byte such as 0xA3 would compare as negative.
int32_t
fpar_delimiter_is_single_byte(const char* bytes, int32_t len)
{
    for (int32_t i = 0; i < len; i++) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            return 0;
        }
    }
    return 1;
}

}  // extern "C"
