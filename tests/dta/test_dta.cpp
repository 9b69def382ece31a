/*
 * Checks the process-wide settings in global_dta_var, the string tie-break that depends on them,
 * and the conversion of LOB locators to records and back. The settings tests write to the real
 * global; their fixture copies it when built and restores it after each test, which lets the
 * defaults test run in any order among them. The LOB tests work on local byte arrays only. There a
 * locator is measured, written as a record and read back, so the size functions and both
 * converters must agree on one layout.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <vector>

#include "xq/cpu.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"

namespace {

class DtaVar : public testing::Test {
protected:
    void TearDown() override { global_dta_var = saved_; }
    dta_var saved_ = global_dta_var;
};

TEST_F(DtaVar, StaticDefaults)
{
    EXPECT_EQ(global_dta_var.bdta_size, 1000u);
    EXPECT_EQ(global_dta_var.str_case_sensitive, 1u);
    EXPECT_EQ(global_dta_var.hash_kind, 0);
    EXPECT_EQ(global_dta_var.max_str_len, 1024u);
    EXPECT_EQ(dta_var_get_compatible_mode(nullptr), 0u);
    EXPECT_EQ(dta_var_get_space_compare_mode(nullptr), 0u);
    EXPECT_EQ(dta_var_get_my_fault_tolerant(nullptr), 0u);
    for (dta_hook_fn f : global_dta_hook) {
        EXPECT_EQ(f, nullptr);
    }
}

TEST_F(DtaVar, InitCapsStringLength)
{
    // The string length follows the record length up to 8187 and stops there, so the rows sit just
    // below, at and far above that limit.
    const struct {
        uint32_t rec, str;
    } cases[] = {{0, 0}, {8186, 8186}, {8187, 8187}, {100000, 8187}};
    for (const auto& c : cases) {
        dta_dll_var_init(10000, 0, 0, c.rec, 1, (uint8_t)257, 0, 0, 4, 0, 1, 1, 0);
        EXPECT_EQ(global_dta_var.max_str_len, c.str) << c.rec;
        EXPECT_EQ(global_dta_var.hash_kind, 1);
    }
    EXPECT_EQ(dta_var_get_compatible_mode(nullptr), 4u);
    EXPECT_EQ(dta_var_get_space_compare_mode(nullptr), 1u);
    EXPECT_EQ(dta_var_get_my_fault_tolerant(nullptr), 1u);
}

TEST_F(DtaVar, FaultToleranceFromRunningStatement)
{
    auto envp = std::make_unique<xqenv>();
    xqenv& env = *envp;
    xqenv_init(&env);
    xqvm vm{};
    // The environment is given the address of vm, so the later changes to vm.para take effect
    // without setting the attribute again.
    xqenv_attr_set_ex(&env, XQENV_ATTR_VM, &vm);
    global_dta_var.my_fault_tolerant = 1;
    global_dta_var.compatible_mode = 4;
    EXPECT_EQ(dta_var_get_my_fault_tolerant(&env), 1u);
    vm.para.my_strict_tables = 1;
    EXPECT_EQ(dta_var_get_my_fault_tolerant(&env), 0u);
    vm.para.my_strict_tables = 0;
    global_dta_var.compatible_mode = 2;
    EXPECT_EQ(dta_var_get_my_fault_tolerant(&env), 0u);
    // Without an environment the global flag is returned as it stands, although the same call with
    // one gives 0 in mode 2.
    EXPECT_EQ(dta_var_get_my_fault_tolerant(nullptr), 1u);
}

/* a's bytes, b's bytes (equal over the shorter), blank counts, significant or not. */
TEST_F(DtaVar, StringTieBreak)
{
    // With significant 1, the longer side's extra bytes are held against the other's counted
    // blanks: a tab (9) is below a space (32), so "ab\t" loses to "ab" with 2 blanks. With 0 it
    // wins by having more bytes. If only spaces are involved, the side with more stored bytes
    // wins, even "ab  " against "ab" with 3 blanks.
    const struct {
        const char* a;
        uint32_t a_blanks;
        const char* b;
        uint32_t b_blanks;
        uint32_t significant;
        int32_t expect;
    } cases[] = {
        {"abc", 0, "ab", 5, 0, 1},   {"ab", 5, "abc", 0, 0, -1},  {"ab\t", 0, "ab", 2, 1, -1},
        {"ab\t", 0, "ab", 2, 0, 1},  {"ab", 2, "ab\t", 0, 1, 1},  {"abc", 0, "ab", 0, 1, 1},
        {"ab", 0, "abc", 0, 1, -1},  {"ab  x", 0, "ab", 2, 1, 1}, {"ab  ", 0, "ab", 3, 1, 1},
        {"ab   ", 0, "ab", 2, 1, 1}, {"ab", 3, "ab  ", 0, 1, -1}, {"ab ", 0, "ab", 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\"+" << c.a_blanks << " vs \"" << c.b
                                        << "\"+" << c.b_blanks << " sig " << c.significant);
        global_dta_var.space_compare_mode = c.significant;
        EXPECT_EQ(dta_str_cmp_phase2(nullptr, (const uint8_t*)c.a, (uint32_t)strlen(c.a),
                                     c.a_blanks, (const uint8_t*)c.b, (uint32_t)strlen(c.b),
                                     c.b_blanks),
                  c.expect);
        // Either setting alone must switch the comparison. The first is reset before the second is
        // tried, so that each result comes from one of them.
        global_dta_var.space_compare_mode = 0;
        global_dta_var.blank_cmp_flag = c.significant;
        EXPECT_EQ(dta_str_cmp_phase2(nullptr, (const uint8_t*)c.a, (uint32_t)strlen(c.a),
                                     c.a_blanks, (const uint8_t*)c.b, (uint32_t)strlen(c.b),
                                     c.b_blanks),
                  c.expect);
        global_dta_var.blank_cmp_flag = 0;
    }
}

std::vector<uint8_t>
record(uint8_t kind, uint32_t n, uint32_t len_field)
{
    std::vector<uint8_t> r(n, 0x5A);
    if (n > 0) {
        r[0] = kind;
    }
    // The length field takes bytes 9 to 12, so shorter records are left without one; writing it
    // would run past the vector.
    if (n >= 13) {
        cpu_write_4bytes(&r[9], len_field);
    }
    return r;
}

TEST(DopLob, SizesFromRecordForms)
{
    // The plain size goes by the record length alone: 20 bytes of kind 1 give 47 + (20 - 13) = 54
    // whatever the length field says. The checked one returns 0 when the two disagree, as with
    // field 6, or when kind 2 is not 21 bytes or kind 4 not 29.
    const struct {
        uint8_t kind;
        uint32_t n, len_field, plain, checked;
    } cases[] = {
        {1, 13, 0, 47, 47},         {1, 20, 7, 54, 54}, {1, 20, 6, 54, 0},
        {1, 12, 0xFFFFFFFF, 46, 0}, {2, 21, 0, 47, 47}, {2, 22, 0, 47, 0},
        {4, 29, 0, 47, 47},         {4, 21, 0, 47, 0},  {3, 5, 0, 47, 47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << "/" << c.n);
        std::vector<uint8_t> r = record(c.kind, c.n, c.len_field);
        EXPECT_EQ(dop_lob_size_calc_from_rec(r.data(), c.n), c.plain);
        EXPECT_EQ(dop_lob_size_calc_from_rec_for_xqdul(r.data(), c.n), c.checked);
    }
    uint8_t one = 1;
    EXPECT_EQ(dop_lob_size_calc_from_rec_for_xqdul(&one, 0), 0u);
}

TEST(DopLob, RecordFormRoundTrip)
{
    for (uint8_t kind : {1, 2, 4}) {
        SCOPED_TRACE(int(kind));
        uint8_t head[60];
        // No byte is zero and no two are alike, so a part copied from or to the wrong offset is
        // noticed.
        for (int i = 0; i < 60; i++) {
            head[i] = (uint8_t)(i + 1);
        }
        head[0] = kind;
        if (kind == 1) {
            cpu_write_4bytes(head + 9, 13);
        }
        uint32_t rec_len = dop_lob_size_calc_to_rec(head);
        // Kind 1 is 13 bytes of head plus 13 of data, kind 2 is 13 + 8, and kind 4 adds 8 more
        // taken from offset 39.
        EXPECT_EQ(rec_len, kind == 1 ? 26u : kind == 2 ? 21u : 29u);
        uint8_t rec[64];
        EXPECT_EQ(dop_lob_data_to_rec(rec, head, 0), rec_len);
        // With 1 as the last argument kind 1 writes its head without the data. The offset 32 keeps
        // this second record clear of the first, which has at most 29 bytes.
        EXPECT_EQ(dop_lob_data_to_rec(rec + 32, head, 1), kind == 1 ? 13u : rec_len);
        uint8_t back[64];
        memset(back, 0xEE, sizeof back);
        EXPECT_EQ(dop_lob_data_from_rec(back, rec, rec_len), kind == 1 ? 60u : 47u);
        EXPECT_EQ(memcmp(back, head, 13), 0);
        if (kind != 1) {
            EXPECT_EQ(memcmp(back + 13, head + 13, 8), 0);
        } else {
            EXPECT_EQ(memcmp(back + 47, head + 47, 13), 0);
        }
        // Bytes 21 to 38 are not carried by a record and come back as ones. The 8 bytes at 39 are
        // restored for kind 4 and zero for the others. The 0xEE fill shows that the reader really
        // wrote them.
        EXPECT_EQ(cpu_read_4bytes(back + 21), 0xFFFFFFFFu);
        EXPECT_EQ(cpu_read_2bytes(back + 25), 0xFFFFu);
        for (int i = 27; i < 39; i++) {
            EXPECT_EQ(back[i], 0xFF) << i;
        }
        EXPECT_EQ(cpu_read_lint64(back + 39), kind == 4 ? cpu_read_lint64(head + 39) : 0u);
    }
    // Kind 7 has no record form, so both its size and the bytes written are 0.
    uint8_t other[47] = {7};
    uint8_t out[47] = {};
    EXPECT_EQ(dop_lob_size_calc_to_rec(other), 0u);
    EXPECT_EQ(dop_lob_data_to_rec(out, other, 0), 0u);
}

TEST(DopLob, CharacterCount)
{
    int32_t tail = -1;
    EXPECT_EQ(dop_data_get_clen("abc", 3, &tail), 3u);
    EXPECT_EQ(tail, 0);
    // The tail pointer may be null when the caller does not need it.
    EXPECT_EQ(dop_data_get_clen("", 0, nullptr), 0u);
}

}  // namespace
