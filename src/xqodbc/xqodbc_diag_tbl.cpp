// The SQLSTATE table: the driver's own codes with their texts (xqodbc_msg_tbl.inc,
// generated from xqodbc_msg_tbl.tsv by gen_xqodbc_msg_tbl.py), then the codes of
// the call interface and of the server grouped by their ODBC 3 / ODBC 2 states.
// The rows are laid out once at start-up, in this order, before the hash is built.
#include <stdlib.h>
#include <string.h>

#include "xqodbc_int.h"

ddiag_info ddiag_info_table[DDIAG_INFO_ROWS];

namespace {

struct OwnRow {
    int32_t code;
    const char* s3;
    const char* s2;
    const char* zhs;
    const char* zht;
    const char* en;
};

const OwnRow kOwn[] = {
#include "xqodbc_msg_tbl.inc"
};

// A group: two states and its codes; a pair {a, 0, b} in the list is the range a
// down to b (the server's codes run downward).
struct Group {
    const char* s3;
    const char* s2;
    const char* codes;
};

// Codes as text keep the groups readable as the table is written; "a..b" is a range.
const Group kGroups[] = {
    {"01S07", "01S07", "70005"},
    {"01004", "01004", "70004 101"},
    {"01S02", "01S02", "70007"},
    {"HY090", "S1090", "-70001 -70002"},
    {"HY004", "S1004", "-70003"},
    {"07006", "07006", "-70008 -6105"},
    {"08002", "08002", "-70024"},
    {"24000", "24000", "-70027 -7006"},
    {"HY105", "S1105", "-70038"},
    {"HY091", "HY091", "-70071"},
    {"HY092", "HY092", "-70041 -70079"},
    {"HY092", "S1092", "-70042"},
    {"07009", "S1002", "-70045 -70033"},
    {"HY016", "HY016", "-70048"},
    {"HY104", "S1104", "-70049"},
    {"HY091", "S1091", "-70050"},
    {"HY024", "S1009", "-70053"},
    {"HYC00", "S1C00", "-70054"},
    {"HY106", "S1106", "-70055"},
    {"HY021", "HY021", "-70056"},
    {"HY007", "S1010", "-70057"},
    {"HY109", "HY109", "-70046"},
    {"HY090", "HY090", "-70047"},
    {"34000", "34000", "-70023 -2123"},
    {"07002", "07002", "-70039"},
    {"07005", "24000", "-70052 -70051"},
    {"01S06", "01S06", "70013"},
    {"3C000", "3C000", "-70072 -2217"},
    {"22001", "22001", "70003 -70005 -6108"},
    {"22002", "22002", "-70032"},
    {"07S01", "07S01", "-70078"},
    {"22008", "22008", "-70016"},
    {"22007", "22008", "-70015 -6112 -6118"},
    {"HY019", "22003", "-70034"},
    {"08S01", "08S01", "-70019 -70025 -70028"},
    {"HY009", "S1009", "-70035 -70084"},
    {"22018", "22005", "-70011 -6101 -6111"},
    {"01S01", "01S01", "-70080"},
    {"HY107", "S1107", "-70081 -2665"},
    {"HY020", "HY020", "-70085"},
    {"00000", "00000", "0 104 105 106 200 201 204 505 506"},
    {"02000", "02000", "100"},
    {"01003", "01003", "102"},
    {"01006", "01006", "108"},
    {"42000", "37000",
     "-2007 -2001 -2102 -2109 -2110 -2118 -2193 -2638 -2639 -2649 -2650 -2651 -2655 -2668 "
     "-2672 -3506 -4501 -4503 -4015 -5501 -5502 -5503 -5659 -5504 -5505 -5506 -5660 "
     "-5507..-5521 -5530..-5541 -5547 -5548 -5550..-5556 -5567 -5568 -5569 -5571..-5578 "
     "-5582 -7046"},
    {"3D000", "3D000", "-2200 -7015"},
    {"3F000", "3F000", "-2103 -7018"},
    {"42S02", "S0002", "-2104 -2105 -2106 -7019 -7020"},
    {"42S11", "S0011", "-2108 -2140 -7021"},
    {"42S22", "S0022", "-2111 -2115 -7086 -7022"},
    {"42S21", "S0021", "-2114 -2116"},
    {"42S01", "S0001", "-2124"},
    {"01007", "01007", "-2201 -7001"},
    {"42S12", "S0012", "-2139"},
    {"25000", "25000", "-6506 -6510"},
    {"28000", "28000", "-2512 -200"},
    {"21S01", "21S01", "-2661 -3208 -4022 -4024"},
    {"21S02", "21S02", "-2662"},
    {"22012", "22012", "-3722 -6103"},
    {"22003", "22003", "-6102"},
    {"22019", "22019", "-6106 -6119"},
    {"22025", "22025", "-6107"},
    {"22027", "22027", "-6109"},
    {"22011", "22011", "-6110"},
    {"22006", "22006", "-6115"},
    {"22015", "22015", "-6117"},
    {"40001", "40001", "-6403"},
    {"23000", "23000", "-6612 -6601 -6602 -6604 -6606 -6628 -6607 -6605 -6609"},
    {"44000", "44000", "-6603"},
    {"21000", "21000", "-7045"},
};

void
put(size_t* n, int32_t code, const char* s3, const char* s2, const char* zhs, const char* zht,
    const char* en)
{
    if (*n >= DDIAG_INFO_ROWS) {
        return;
    }
    ddiag_info* r = &ddiag_info_table[(*n)++];
    r->code = code;
    memcpy(r->state3, s3, 6);
    memcpy(r->state2, s2, 6);
    r->text_zhs = zhs;
    r->text_zht = zht;
    r->text_en = en;
    r->next = nullptr;
}

}  // namespace

extern "C" size_t
xqodbc_diag_info_layout(void)
{
    static const char kEmpty[] = "";
    size_t n = 0;
    for (const auto& o : kOwn) {
        put(&n, o.code, o.s3, o.s2, o.zhs, o.zht, o.en);
    }
    for (const auto& g : kGroups) {
        const char* p = g.codes;
        while (*p != '\0') {
            char* end = nullptr;
            long a = strtol(p, &end, 10);
            long b = a;
            if (end[0] == '.' && end[1] == '.') {
                b = strtol(end + 2, &end, 10);
            }
            for (long c = a; c >= b; c--) {
                put(&n, static_cast<int32_t>(c), g.s3, g.s2, kEmpty, kEmpty, kEmpty);
            }
            p = end;
            while (*p == ' ') {
                p++;
            }
        }
    }
    return n;
}
