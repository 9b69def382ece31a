// The wide forms of cursor names, descriptor fields and records and column
// descriptions on a statement of a session with a loopback peer: the cursor name
// is read and sent for real, and texts reach the calls converted, or are refused
// before them.
#include <gtest/gtest.h>

#include "test_wide_util.h"

namespace {

using xqwide::bytes;
using xqwide::Guarded;
using xqwide::nts;

// Opens a UTF-8 session with a statement and keeps the statement's cursor name in both widths, as
// the expected value for the cursor cases. The name is widened one char at a time, which is right
// only while it is plain ASCII. The cases call the wide forms on the statement and its
// descriptors, then check the result, the diagnostic code and the guard bytes around the buffer.
class WideDesc : public WideLib {
protected:
    void SetUp() override
    {
        WideLib::SetUp();
        open_utf8();
        ASSERT_NE(stmt_, nullptr);
        name_ = stmt_->cursor_name;
        ASSERT_FALSE(name_.empty());
        for (char ch : name_) {
            wide_name_ += static_cast<char16_t>(ch);
        }
    }
    std::string name_;
    std::u16string wide_name_;
};

TEST_F(WideDesc, CursorNameReadWhole)
{
    Guarded g(64);
    int16_t len = -1;
    EXPECT_EQ(vexa_get_cursor_nameW(stmt_, g.data(), 64, &len), 0);
    EXPECT_EQ(g.text(), bytes(wide_name_));
    // The length is in bytes and leaves out the terminator, so it is two for each character of the
    // name.
    EXPECT_EQ(len, static_cast<int16_t>(2 * name_.size()));
    EXPECT_TRUE(g.intact());
    EXPECT_EQ(stmt_->diag.count, 0);
}

TEST_F(WideDesc, CursorNameCut)
{
    Guarded g(10);
    int16_t len = -1;
    EXPECT_EQ(vexa_get_cursor_nameW(stmt_, g.data(), 10, &len), 1);
    // Ten bytes hold five units. One is the terminator, so four characters are left, while len
    // still reports the whole name.
    EXPECT_EQ(g.text(), bytes(wide_name_.substr(0, 4)));
    EXPECT_EQ(len, static_cast<int16_t>(2 * name_.size()));
    EXPECT_TRUE(g.intact());
    EXPECT_EQ(code(1), 70004);
    // A length of 0 is the narrow form's: warning, its own length, nothing written.
    Guarded z(4);
    EXPECT_EQ(vexa_get_cursor_nameW(stmt_, z.data(), 0, &len), 1);
    EXPECT_EQ(len, static_cast<int16_t>(name_.size()));
    EXPECT_EQ(z.mem[0], xqwide::kGuard);
    // A null buffer too: refused.
    EXPECT_EQ(vexa_get_cursor_nameW(stmt_, nullptr, 10, &len), -1);
    EXPECT_EQ(code(1), -70023);
    EXPECT_EQ(vexa_get_cursor_nameW(nullptr, g.data(), 10, &len), -2);
}

TEST_F(WideDesc, NarrowCursorName)
{
    // Five bytes take four characters and the terminator. The narrow length counts one byte for
    // each character.
    char buf[5];
    int16_t len = -1;
    EXPECT_EQ(vexa_get_cursor_name(stmt_, buf, 5, &len), 1);
    EXPECT_EQ(std::string(buf), name_.substr(0, 4));
    EXPECT_EQ(len, static_cast<int16_t>(name_.size()));
    EXPECT_EQ(code(1), 70004);
    // Giving the statement the name it already has is refused with its own code, -70072. A name of
    // 129 characters fails earlier, as a bad argument.
    EXPECT_EQ(vexa_set_cursor_name(stmt_, name_.c_str(), VSQL_NTS), -1);
    EXPECT_EQ(code(1), -70072);
    EXPECT_EQ(vexa_set_cursor_name(stmt_, std::string(129, 'c').c_str(), VSQL_NTS), -1);
    EXPECT_EQ(code(1), -70023);
}

// One refused name: text holds raw UTF-16 bytes, len is the byte length passed to the call and may
// disagree with the text on purpose, and code is the first diagnostic expected.
struct NameCase {
    const char* name;
    std::string text;
    int16_t len;
    int32_t code;
};

TEST_F(WideDesc, CursorNameSet)
{
    std::string pair = bytes(u"\U0001F600");
    std::string lower = bytes(wide_name_);
    // Lowering byte by byte works on UTF-16 here because the name is ASCII: the upper byte of each
    // unit is zero, and tolower leaves zero alone.
    for (auto& ch : lower) {
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    }
    std::string fresh = bytes(u"CUR\u4E2D\U0001F600");
    const NameCase cases[] = {
        // Converted and checked by the narrow form: the current name in other case,
        // a new one reaching the server, whose peer here takes no names.
        {"current name", lower, static_cast<int16_t>(lower.size()), -70072},
        {"new name", fresh, static_cast<int16_t>(fresh.size()), xqpeer::kUnknownCmdCode},
        {"too long", bytes(std::u16string(129, u'c')), 258, -70023},
        {"length -1", fresh, -1, -70047},
        {"length -7", fresh, -7, -70047},
        {"odd", fresh, 5, -70023},
        {"lone high", pair.substr(0, 2), 2, -70023},
        {"lone low", pair.substr(2), 2, -70023},
    };
    // The cases run on one statement. A count of 1 each time shows that a call drops the records
    // of the call before it, and the last check shows that a refused name leaves the stored one in
    // place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vexa_set_cursor_nameW(stmt_, c.text.data(), c.len), -1);
        EXPECT_EQ(stmt_->diag.count, 1);
        EXPECT_EQ(code(1), c.code);
        EXPECT_EQ(std::string(stmt_->cursor_name), name_);
    }
    // A length of -3 marks terminated text, so this one is measured up to its zero unit. In the
    // table above -1 and -7 are refused.
    auto t = nts(u"CUR2");
    EXPECT_EQ(vexa_set_cursor_nameW(stmt_, t.data(), -3), -1);
    EXPECT_EQ(code(1), xqpeer::kUnknownCmdCode);
    // A null name or length 0 reach the narrow form as a null name.
    EXPECT_EQ(vexa_set_cursor_nameW(stmt_, nullptr, 8), -1);
    EXPECT_EQ(code(1), -70023);
    EXPECT_EQ(vexa_set_cursor_nameW(stmt_, t.data(), 0), -1);
    EXPECT_EQ(code(1), -70023);
    EXPECT_EQ(vexa_set_cursor_nameW(nullptr, t.data(), -3), -2);
}

TEST_F(WideDesc, DescriptorFields)
{
    vhdesc_t* ard = stmt_->cur_ard;
    vhdesc_t* ipd = &stmt_->imp_ipd;
    // Code of the n-th record of a descriptor, or 0 when there is none. The count is checked as
    // well as the pointer, so a record beyond the current count is not taken for a live one.
    auto dcode = [](vhdesc_t* d, int32_t n) {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&d->diag, n);
        return r != nullptr && d->diag.count >= n ? r->code : 0;
    };
    std::string pair = bytes(u"\U0001F600");
    std::string good = bytes(u"N\u4E2D\U0001F600");
    // Text fields are converted; a text that cannot be is -70050. The format goes
    // to an application record, the name to an IPD record.
    for (int16_t field : {1000, 1011}) {
        SCOPED_TRACE(field);
        vhdesc_t* d = field == 1000 ? ard : ipd;
        // Two bytes of the pair are a high surrogate alone, and the three bytes used next end in
        // the middle of a unit. Both give -70050 here, where the cursor name calls give -70023. A
        // negative length such as -9 keeps its own code, -70047.
        EXPECT_EQ(vexa_set_desc_fieldW(d, 1, field, pair.data(), 2), -1);
        EXPECT_EQ(d->diag.count, 1);
        EXPECT_EQ(dcode(d, 1), -70050);
        EXPECT_EQ(vexa_set_desc_fieldW(d, 1, field, good.data(), 3), -1);
        EXPECT_EQ(dcode(d, 1), -70050);
        EXPECT_EQ(vexa_set_desc_fieldW(d, 1, field, good.data(), -9), -1);
        EXPECT_EQ(dcode(d, 1), -70047);
    }
    std::string fmt = bytes(u"YYYY-MM-DD");
    ASSERT_EQ(vexa_set_desc_fieldW(ard, 1, 1000, fmt.data(), static_cast<int32_t>(fmt.size())), 0);
    auto* ar = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(ard, 1));
    // The record holds the converted narrow text, so it can be compared with an ordinary literal.
    EXPECT_STREQ(ar->dtfmt_text, "YYYY-MM-DD");
    // A converted text the narrow form refuses: not a format.
    EXPECT_EQ(vexa_set_desc_fieldW(ard, 1, 1000, good.data(), static_cast<int32_t>(good.size())),
              -1);
    EXPECT_EQ(dcode(ard, 1), -70015);
    ASSERT_EQ(vexa_set_desc_fieldW(ipd, 1, 1011, good.data(), static_cast<int32_t>(good.size())),
              0);
    auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(ipd, 1));
    EXPECT_EQ(std::string(ir->col.name), "N\xE4\xB8\xAD\xF0\x9F\x98\x80");
    // Other fields pass unchanged.
    EXPECT_EQ(vexa_set_desc_fieldW(ard, 1, 2, reinterpret_cast<void*>(4), 0), 0);
    // The number 4 travelled in the pointer argument itself and not in memory it points to, so a
    // conversion of this field would have read from address 4.
    EXPECT_EQ(ar->type.concise_type, 4);
    EXPECT_EQ(vexa_set_desc_fieldW(nullptr, 1, 1011, good.data(), 8), -2);
    // A statement passed as a descriptor gets the same -2 as null: the handle's kind is checked
    // and not just its presence.
    EXPECT_EQ(vexa_set_desc_fieldW(stmt_, 1, 1011, good.data(), 8), -2);

    // Reading: the name back in UTF-16, a field of an application record refused
    // before anything is written.
    Guarded g(20);
    // The starting value 7 differs from the expected length. The text is N, one CJK unit and a
    // pair, four units or 8 bytes, so 20 bytes hold it with its terminator.
    int32_t len = 7;
    EXPECT_EQ(vexa_get_desc_fieldW(ipd, 1, 1011, g.data(), 20, &len), 0);
    EXPECT_EQ(g.text(), good);
    EXPECT_EQ(len, static_cast<int32_t>(good.size()));
    EXPECT_TRUE(g.intact());
    Guarded n(20);
    len = 7;
    EXPECT_EQ(vexa_get_desc_fieldW(ard, 1, 1011, n.data(), 20, &len), -1);
    EXPECT_EQ(dcode(ard, 1), -70050);
    // The refusal comes before any output: len keeps its 7 and the first byte of the buffer is
    // still the guard value.
    EXPECT_EQ(len, 7);
    EXPECT_EQ(n.mem[0], xqwide::kGuard);
    int16_t concise = 0;
    // An integer field is written to the caller's variable as it is, and 4 is the value set
    // through the wide form above.
    EXPECT_EQ(vexa_get_desc_fieldW(ard, 1, 2, &concise, 2, &len), 0);
    EXPECT_EQ(concise, 4);
    EXPECT_EQ(vexa_get_desc_fieldW(nullptr, 1, 1011, g.data(), 20, &len), -2);
    Guarded r(20);
    int16_t nlen = 7, type = 0;
    EXPECT_EQ(vexa_get_desc_recW(ipd, 1, r.data(), 20, &nlen, &type, nullptr, nullptr, nullptr,
                                 nullptr, nullptr),
              0);
    EXPECT_EQ(r.text(), good);
    EXPECT_EQ(nlen, static_cast<int16_t>(good.size()));
    EXPECT_TRUE(r.intact());
    EXPECT_EQ(vexa_get_desc_recW(nullptr, 1, r.data(), 20, &nlen, &type, nullptr, nullptr, nullptr,
                                 nullptr, nullptr),
              -2);
}

TEST_F(WideDesc, ColumnForms)
{
    ASSERT_EQ(vexa_prepare(stmt_, xqexec::kQuery.c_str()), 0);
    // When the statement reports 1 here, vexa_reprepare has to succeed before the columns are
    // asked for. A positive result, a warning, is accepted too.
    if (stmt_is_prepared(stmt_) == 1) {
        ASSERT_GE(vexa_reprepare(stmt_), 0);
    }
    Guarded g(20);
    int16_t len = 7;
    slength num = -1;
    EXPECT_EQ(vexa_col_attrW(stmt_, 1, 1011, g.data(), 20, &len, &num), 0);
    EXPECT_EQ(g.text(), bytes(u"A"));
    // The name A is one unit, so the length is 2 bytes.
    EXPECT_EQ(len, 2);
    EXPECT_TRUE(g.intact());
    EXPECT_EQ(vexa_col_attrW(stmt_, 1, 2, g.data(), 20, &len, &num), 0);
    // Field 2 is a number and comes back through num, not in the buffer. It is the same 7 that
    // vexa_desc_columnW gives as the type below.
    EXPECT_EQ(num, 7);
    EXPECT_EQ(vexa_col_attrW(stmt_, 2, 1011, g.data(), 20, &len, &num), -1);
    EXPECT_EQ(code(1), -70045);
    EXPECT_EQ(vexa_col_attrW(nullptr, 1, 1011, g.data(), 20, &len, &num), -2);
    int16_t type = 0, digits = -1, nullable = -1;
    uint64_t size = 0;
    Guarded d(20);
    EXPECT_EQ(vexa_desc_columnW(stmt_, 1, d.data(), 20, &len, &type, &size, &digits, &nullable), 0);
    EXPECT_EQ(d.text(), bytes(u"A"));
    EXPECT_EQ(len, 2);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(digits, 0);
    EXPECT_TRUE(d.intact());
    Guarded z(4);
    // There is no column 9, so the call fails before it touches the name buffer.
    EXPECT_EQ(vexa_desc_columnW(stmt_, 9, z.data(), 4, &len, &type, &size, &digits, &nullable), -1);
    EXPECT_EQ(code(1), -70045);
    EXPECT_EQ(z.mem[0], xqwide::kGuard);
    // A connection handle in place of the statement is an invalid handle, not an error with a
    // diagnostic record.
    EXPECT_EQ(vexa_desc_columnW(con_, 1, g.data(), 20, &len, &type, &size, &digits, &nullable), -2);
}

}  // namespace
