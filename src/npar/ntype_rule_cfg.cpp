/* The one-time adjustment of the type-rule tables to the compatibility settings. */
#include <string.h>

#include "ntype_rule_tables.h"
#include "xq/ini.h"
#include "xq/ntype.h"

namespace {

// Rebuilds the run-time type-rule tables to suit the session's settings and looks up conversion
// values in them. ntype_priority_adjust first copies the delivered tables over the working ones,
// then runs the setting steps, which overwrite single cells. The step for compatibility mode 2 has
// to come last, because it copies ntype_cpt_map into ntype_cpt_map2 and blocks its cells in that
// copy alone. ntype_get_cpt_value_low then reads one of the two maps, as its selector asks.
constexpr int32_t NOT_CONVERTIBLE = -2;
// The case map has 29 rows and columns, so 29 lies one past its highest index and cannot be
// mistaken for a type the map covers.
constexpr int32_t NO_CASE_TYPE = 29;

int32_t
setting(xqenv* session, uint32_t para)
{
    return ini_get_value2(session, para);
}

void
restore_delivered()
{
    // The sizes are those of the working tables, so a delivered table must keep the same
    // dimensions. ntype_cpt_map2 is not restored here, since ntype_priority_cvt_for_oracle fills
    // it.
    memcpy(ntype_cast_map, ntype_cast_map_delivered, sizeof ntype_cast_map);
    memcpy(dtype_case_map, dtype_case_map_delivered, sizeof dtype_case_map);
    memcpy(ntype_cmp_map, ntype_cmp_map_delivered, sizeof ntype_cmp_map);
    memcpy(ntype_cpt_map, ntype_cpt_map_delivered, sizeof ntype_cpt_map);
}

const int kDecimals[] = {NTYPE_DEC, NTYPE_DEC4, NTYPE_DEC8};
const int kBinaries[] = {NTYPE_BINARY, NTYPE_VARBINARY};
const int kNumbers[] = {5, 6, 7, 8, 9, 10, 11, 24, 25};

}  // namespace

extern "C" {

void
ntype_priority_binary_to_lob(xqenv* session)
{
    /* Which LOB a binary value prefers to become. */
    const bool to_blob = setting(session, INI_PARA_BINARY_TO_LOB_FLAG) != 0;
    // The smaller number marks the preferred LOB: with the flag set, BLOB gets 1000000 and TEXT
    // 10000000.
    const int32_t text_cost = to_blob ? 10000000 : 1000000;
    const int32_t blob_cost = to_blob ? 1000000 : 10000000;
    for (int b : kBinaries) {
        ntype_cpt_map[NTYPE_TEXT][b] = text_cost;
        ntype_cpt_map[NTYPE_BLOB][b] = blob_cost;
    }
}

void
ntype_priority_binary_dec_cvt(xqenv* session)
{
    if (setting(session, INI_PARA_DEC_BIN_CVT_MODE) != 0) {
        return;
    }
    /* Decimals may not become binaries. */
    dtype_case_map[NTYPE_DEC][NTYPE_BINARY] = NO_CASE_TYPE;
    for (int b : kBinaries) {
        for (int d : kDecimals) {
            ntype_cast_map[b][d] = 0;
            dtype_case_map[b][d] = NO_CASE_TYPE;
            ntype_cpt_map[b][d] = NOT_CONVERTIBLE;
        }
    }
}

void
ntype_priority_cvt_for_mysql(xqenv* session)
{
    if (setting(session, INI_PARA_COMPATIBLE_MODE) != 4) {
        return;
    }
    for (int b : kBinaries) {
        for (int c : kNumbers) {
            ntype_cpt_map[b][c] = NOT_CONVERTIBLE;
        }
    }
    /* BOOLEAN compares as the other operand. */
    const int32_t as_char[][2] = {{0, 0}, {1, 0}, {3, 0}, {2, 2}};
    // Each pair is the other operand's code and the comparison type, set in both operand orders.
    // Codes 1 and 3 both compare as 0, while 2 stays 2.
    for (const auto& p : as_char) {
        ntype_cmp_map[NTYPE_BOOL][p[0]] = ntype_cmp_map[p[0]][NTYPE_BOOL] = p[1];
    }
    for (int c : kNumbers) {
        ntype_cmp_map[NTYPE_BOOL][c] = ntype_cmp_map[c][NTYPE_BOOL] = c;
    }
}

void
ntype_priority_case_type_mode(xqenv* session)
{
    if (setting(session, INI_PARA_CASE_TYPE_MODE) != 0) {
        return;
    }
    for (int c = NTYPE_CHAR; c <= NTYPE_VARCHAR; c++) {
        dtype_case_map[NTYPE_TEXT][c] = dtype_case_map[c][NTYPE_TEXT] = NTYPE_VARCHAR;
    }
}

void
ntype_priority_cvt_for_oracle(xqenv* session)
{
    // The copy stands before the mode test because lookups read ntype_cpt_map2 in every mode;
    // behind the test it would keep the values of an earlier run.
    memcpy(ntype_cpt_map2, ntype_cpt_map, sizeof ntype_cpt_map2);
    if (setting(session, INI_PARA_COMPATIBLE_MODE) != 2) {
        return;
    }
    /* No conversion between the LOBs, between binaries and TEXT, nor from character
     * to BLOB. */
    const int32_t cells[][2] = {{19, 12}, {19, 17}, {19, 18}, {12, 19}, {12, 0}, {12, 1},
                                {12, 2},  {17, 19}, {18, 19}, {0, 12},  {1, 12}, {2, 12}};
    for (const auto& c : cells) {
        ntype_cpt_map2[c[0]][c[1]] = NOT_CONVERTIBLE;
    }
}

void
ntype_priority_adjust(xqenv* session)
{
    /* Every step only sets cells: starting from the delivered values each time keeps
     * a later run with other settings from inheriting cells of an earlier one. */
    restore_delivered();
    ntype_priority_binary_to_lob(session);
    ntype_priority_binary_dec_cvt(session);
    ntype_priority_cvt_for_mysql(session);
    ntype_priority_case_type_mode(session);
    ntype_priority_cvt_for_oracle(session);
}

int32_t
ntype_get_cpt_value_low(int32_t target, int32_t source, int32_t selector)
{
    // Tested ahead of the range check, so a NULL source gives 0 even for a target outside the
    // tables.
    if (source == NTYPE_NULL) {
        return 0;
    }
    if (target == NTYPE_PL120 && source == NTYPE_PL120) {
        return 0;
    }
    if (target < 0 || source < 0 || target > NTYPE_NULL || source > NTYPE_NULL) {
        return NOT_CONVERTIBLE;
    }
    // The first index is the target and the second the source. Selector 'i' sees the map without
    // the blocks of mode 2.
    return selector == 'i' ? ntype_cpt_map[target][source] : ntype_cpt_map2[target][source];
}

}  // extern "C"
