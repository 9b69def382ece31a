// Pattern search: every form against a naive reference, per family.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mbs_test_util.h"
#include "xq/mbs.h"
#include "xq/ucvt.h"

using namespace mbs_test;

namespace {

// Used by at_starts, so that the reference takes its character lengths from the converters and not
// from the search code under test.
pg_encoding
id_of(int32_t fam)
{
    return fam == kUtf8 ? PG_UTF8 : (fam == kGb ? PG_GB18030 : PG_EUC_KR);
}

// 1-based starts of every occurrence, overlapping ones included.
std::vector<int32_t>
naive(const std::string& t, const std::string& p)
{
    std::vector<int32_t> r;
    // Without this an empty pattern would match at every offset; the search functions report no
    // match for it.
    if (p.empty()) {
        return r;
    }
    // Written as a sum because t.size() - p.size() would wrap around for a pattern longer than the
    // text.
    for (size_t j = 0; j + p.size() <= t.size(); j++) {
        if (t.compare(j, p.size(), p) == 0) {
            r.push_back((int32_t)j + 1);
        }
    }
    return r;
}

// Keeps the matches that begin on a character start. For "a\xE4\xB8\xAD" and the pattern
// "\xB8\xAD" the naive match is at 3, but characters start at 1 and 2, so nothing is left.
std::vector<int32_t>
at_starts(int32_t fam, const std::string& t, const std::vector<int32_t>& all)
{
    std::vector<bool> start(t.size() + 1, false);
    for (size_t p = 0; p < t.size(); p += (size_t)encoding_mblen(id_of(fam), t.c_str(), p)) {
        start[p] = true;
    }
    std::vector<int32_t> r;
    for (int32_t x : all) {
        if (start[(size_t)x - 1]) {
            r.push_back(x);
        }
    }
    return r;
}

// Keeps a match when it begins at least m bytes after the last one kept, going from left to right.
// For "aaaa" and "aa" the input {1, 2, 3} becomes {1, 3}: 2 is too close to 1, and 3 is far
// enough.
std::vector<int32_t>
non_overlapping(const std::vector<int32_t>& all, size_t m)
{
    std::vector<int32_t> r;
    for (int32_t x : all) {
        if (r.empty() || (size_t)(x - r.back()) >= m) {
            r.push_back(x);
        }
    }
    return r;
}

// The positions of a list; its nodes go back to the memory object.
std::vector<int32_t>
list_of(rt_memobj* mo, const mbs_pos_lst& l)
{
    std::vector<int32_t> r;
    const mbs_pos_node* prev = nullptr;
    for (const mbs_pos_node* n = l.first; n != nullptr; n = n->next) {
        // The list has to be linked both ways, with last and count in step with the nodes reached
        // through next.
        EXPECT_EQ(n->prev, prev);
        EXPECT_EQ(n->reserved, 0);
        r.push_back((int32_t)n->pos);
        prev = n;
    }
    EXPECT_EQ(l.last, prev);
    EXPECT_EQ((size_t)l.count, r.size());
    for (mbs_pos_node* n = l.first; n != nullptr;) {
        // next is read before the node is freed. Afterwards first and last dangle, so a filled
        // list may go through here once, and it must, or the final live() checks fail.
        mbs_pos_node* next = n->next;
        mo->free_fn(nullptr, mo->ctx, n);
        n = next;
    }
    return r;
}

std::string
upper(std::string s)
{
    // Works in place and keeps the length, so positions found in the upper-case text hold for the
    // original too. No family is passed, so the wanted Family must already be selected.
    xq_mbsupper_ex(nullptr, s.data(), (uint32_t)s.size());
    return s;
}

// Texts over a small alphabet of lead, trail and ASCII bytes, so matches and
// matches inside characters are frequent.
std::string
random_text(std::mt19937& rng, size_t n)
{
    static const int kBytes[] = {'a',  'b',  'A',  'B',  0x81, 0x30,
                                 0xB0, 0xA1, 0xE4, 0xB8, 0xAD, 0xC3};
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s.push_back((char)kBytes[rng() % std::size(kBytes)]);
    }
    return s;
}

// Two draws in three cut the pattern out of a non-empty text, which guarantees a match, possibly
// one that begins inside a character. The pattern is never empty, but substr may return fewer than
// m bytes near the end.
std::string
random_pattern(std::mt19937& rng, const std::string& t, size_t max_len)
{
    size_t m = 1 + rng() % max_len;
    if (!t.empty() && rng() % 3 != 0) {
        size_t at = rng() % t.size();
        return t.substr(at, m);
    }
    return random_text(rng, m);
}

}  // namespace

TEST(MbsSearch, EdgeCases)
{
    TestMemobj mo;
    Family f(kUtf8, 0, 1);
    int32_t pos[8] = {};
    int32_t count = 0;
    // One bad-character entry per byte value, and one good-suffix entry per pattern byte. Both
    // tables must be built from the same pattern that is later searched for.
    int32_t bc[256];
    int32_t gs[2];
    preprocess_bmbc("aa", 2, bc);
    preprocess_bmgs(nullptr, mo.get(), "aa", 2, gs);
    xq_strbmncmp_arrex2(nullptr, mo.get(), "aaaa", 4, "aa", 2, pos, &count, bc, gs);
    EXPECT_EQ(std::vector<int32_t>(pos, pos + count), (std::vector<int32_t>{1, 2, 3}));

    mbs_pos_lst lst;
    struct Lst {
        int32_t max, overlap;
        std::vector<int32_t> expect;
    };
    // A max of 0 means no limit. Without overlap the match at 2 is skipped, as it shares a byte
    // with the one at 1; with overlap and a max of 2 the list ends after {1, 2}.
    for (const Lst& c : {Lst{0, 0, {1, 3}}, Lst{0, 1, {1, 2, 3}}, Lst{2, 1, {1, 2}}}) {
        EXPECT_EQ(xq_strbmncmp_arr_ret_lst(nullptr, mo.get(), "aaaa", 4, "aa", 2, nullptr, 0, c.max,
                                           1, c.overlap, &lst),
                  0);
        EXPECT_EQ(list_of(mo.get(), lst), c.expect);
        EXPECT_EQ(xq_mbshiftor_ncmp_arr_ret_lst(nullptr, mo.get(), "aaaa", 4, "aa", 2, nullptr, 0,
                                                c.max, 1, c.overlap, &lst),
                  0);
        EXPECT_EQ(list_of(mo.get(), lst), c.expect);
    }

    int32_t p = 0;
    // The bytes B8 AD occur at position 3, but inside a character, so this form finds nothing. The
    // whole character matches and gives the 1-based position 2.
    EXPECT_EQ(xq_strbmncmp(nullptr, mo.get(), "a\xE4\xB8\xAD", 4, "\xB8\xAD", 2, &p, 1, 1), 0);
    EXPECT_EQ(xq_strbmncmp(nullptr, mo.get(), "a\xE4\xB8\xAD", 4, "\xE4\xB8\xAD", 3, &p, 1, 1), 1);
    EXPECT_EQ(p, 2);
    // The last argument 0 ignores case, although the Family was set up with 1.
    EXPECT_EQ(xq_strbmncmp(nullptr, mo.get(), "xAbx", 4, "aB", 2, &p, 1, 0), 1);
    EXPECT_EQ(p, 2);
    EXPECT_EQ(xq_strbmncmp(nullptr, mo.get(), "xAbx", 4, "", 0, &p, 1, 1), 0);
    // The argument after &p picks the occurrence: "bc" is at 2 and 5, so the second gives 5 and a
    // third does not exist.
    EXPECT_EQ(xq_mbshiftor_ncmp(nullptr, mo.get(), "abcabc", 6, "bc", 2, &p, 2, 1), 1);
    EXPECT_EQ(p, 5);
    EXPECT_EQ(xq_mbshiftor_ncmp(nullptr, mo.get(), "abcabc", 6, "bc", 2, &p, 3, 1), 0);
    // Overlapping occurrences count, hence 3 and not 2.
    EXPECT_EQ(xq_get_occur_num(nullptr, mo.get(), "aaaa", 4, "aa", 2), 3);
    EXPECT_EQ(xq_get_occur_num(nullptr, mo.get(), "aaaa", 4, nullptr, 2), 0);

    int32_t five[5] = {9, 9, 9, 9, 9};
    xq_strbmncmp_arrex(nullptr, mo.get(), "xabxab", 6, "ab", 2, five, 5, 1);
    // A 0 closes the result, which cannot be mistaken for a match since positions start at 1. The
    // slots behind it keep their 9.
    EXPECT_EQ(std::vector<int32_t>(five, five + 5), (std::vector<int32_t>{2, 5, 0, 9, 9}));

    EXPECT_EQ(xq_findnumber(3, std::vector<int32_t>{1, 3, 5}.data(), 3), 1);
    EXPECT_EQ(xq_findnumber(4, std::vector<int32_t>{1, 3, 5}.data(), 3), 0);
    EXPECT_EQ(mo.live(), 0u);
}

// The table check: damaged tables give -6865 and no match.
TEST(MbsSearch, TableCheck)
{
    Family f(kUtf8);
    int32_t bc[256];
    int32_t gs[2];
    preprocess_bmbc("ab", 2, bc);
    preprocess_bmgs(nullptr, nullptr, "ab", 2, gs);
    int32_t pos = 0, err = 1;
    // err starts at 1 so that the 0 written on success can be seen.
    EXPECT_EQ(xq_strbmncmp_arr_ex("xxab", 4, "ab", 2, 1, &pos, bc, gs, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(pos, 3);
    // The first window is "xx", so the search meets this entry at once. A shift of 0 could never
    // move the window on; it is reported, and the match at 3 is not.
    bc[(uint8_t)'x'] = 0;
    EXPECT_EQ(xq_strbmncmp_arr_ex("xxab", 4, "ab", 2, 1, &pos, bc, gs, &err), 0);
    EXPECT_EQ(err, -6865);
    // The first table is rebuilt so that the good-suffix entry is the one damaged value. Asking
    // for the second match forces a shift after the full match at 1, and a shift of 3 exceeds the
    // pattern length 2.
    preprocess_bmbc("ab", 2, bc);
    gs[0] = 3;
    EXPECT_EQ(xq_strbmncmp_arr_ex("abab", 4, "ab", 2, 2, &pos, bc, gs, &err), 0);
    EXPECT_EQ(err, -6865);
}

// Every form against the naive reference over random texts in each family.
TEST(MbsSearch, FormsMatchNaiveReference)
{
    std::mt19937 rng(3);
    TestMemobj mo;
    for (int32_t fam : {kUtf8, kGb, kKorean}) {
        Family f(fam, 1, 1);
        for (int iter = 0; iter < 1500; iter++) {
            std::string t = random_text(rng, rng() % 60);
            // Every tenth pattern may reach 45 bytes, which goes beyond the 32-bit state of the
            // Shift-Or forms.
            std::string p = random_pattern(rng, t, iter % 10 == 0 ? 45 : 6);
            int32_t n = (int32_t)t.size();
            int32_t m = (int32_t)p.size();
            SCOPED_TRACE(testing::Message() << fam << " " << testing::PrintToString(t) << " / "
                                            << testing::PrintToString(p));
            std::vector<int32_t> all = naive(t, p);
            // Two references are needed because the forms follow different rules: xq_strbmncmp and
            // the two array forms accept matches at character starts, whereas the list forms, the
            // Shift-Or forms and the occurrence count work on bytes and return all matches.
            std::vector<int32_t> starts = at_starts(fam, t, all);

            std::vector<int32_t> bc(256), gs((size_t)m);
            preprocess_bmbc(p.data(), m, bc.data());
            preprocess_bmgs(nullptr, mo.get(), p.data(), m, gs.data());
            // There are at most n matches, so n + 2 slots also leave room for the closing 0.
            std::vector<int32_t> out((size_t)n + 2, -1);
            int32_t count = -1;
            xq_strbmncmp_arrex2(nullptr, mo.get(), t.data(), n, p.data(), m, out.data(), &count,
                                bc.data(), gs.data());
            ASSERT_EQ(std::vector<int32_t>(out.begin(), out.begin() + count), starts);
            // Refilled so that values from the previous call cannot pass for results of this one.
            std::fill(out.begin(), out.end(), -1);
            xq_strbmncmp_arrex(nullptr, mo.get(), t.data(), n, p.data(), m, out.data(), n + 2, 1);
            ASSERT_EQ(std::vector<int32_t>(out.begin(), out.begin() + (long)starts.size()), starts);
            ASSERT_EQ(out[starts.size()], 0);

            // k runs one past the number of byte matches, so both forms are also asked for an
            // occurrence that does not exist.
            for (int32_t k = 1; k <= (int32_t)all.size() + 1; k++) {
                int32_t pos = -1;
                int32_t r = xq_strbmncmp(nullptr, mo.get(), t.data(), n, p.data(), m, &pos, k, 1);
                ASSERT_EQ(r, k <= (int32_t)starts.size() ? 1 : 0) << k;
                if (r) {
                    ASSERT_EQ(pos, starts[(size_t)k - 1]);
                }
                r = xq_mbshiftor_ncmp(nullptr, mo.get(), t.data(), n, p.data(), m, &pos, k, 1);
                ASSERT_EQ(r, k <= (int32_t)all.size() ? 1 : 0) << k;
                if (r) {
                    ASSERT_EQ(pos, all[(size_t)k - 1]);
                }
            }

            // Wanted positions: every other match, and a limit.
            std::vector<int32_t> wanted;
            // Taking every second match keeps the list ascending and makes it empty only when
            // there is no match at all. That matters below, since a count of 0 is also how the
            // other calls ask for no filter.
            for (size_t i = 0; i < all.size(); i += 2) {
                wanted.push_back(all[i]);
            }
            for (int32_t overlap : {0, 1}) {
                std::vector<int32_t> expect = overlap ? all : non_overlapping(all, (size_t)m);
                mbs_pos_lst lst;
                ASSERT_EQ(xq_strbmncmp_arr_ret_lst(nullptr, mo.get(), t.data(), n, p.data(), m,
                                                   nullptr, 0, 0, 1, overlap, &lst),
                          0);
                ASSERT_EQ(list_of(mo.get(), lst), expect);
                ASSERT_EQ(xq_mbshiftor_ncmp_arr_ret_lst(nullptr, mo.get(), t.data(), n, p.data(), m,
                                                        nullptr, 0, 0, 1, overlap, &lst),
                          0);
                ASSERT_EQ(list_of(mo.get(), lst), expect);
                if (overlap == 1) {
                    // The limit counts wanted matches, not matches seen: with matches {1, 2, 3}
                    // and wanted {1, 3} a max of 2 gives {1, 3}.
                    ASSERT_EQ(xq_strbmncmp_arr_ret_lst(nullptr, mo.get(), t.data(), n, p.data(), m,
                                                       wanted.data(), (int32_t)wanted.size(), 2, 1,
                                                       1, &lst),
                              0);
                    std::vector<int32_t> w2(
                        wanted.begin(), wanted.begin() + (long)std::min<size_t>(2, wanted.size()));
                    ASSERT_EQ(list_of(mo.get(), lst), w2);
                }
            }

            // Prepared Shift-Or table: the k-th wanted match with a base offset.
            std::vector<uint32_t> table(256);
            // The value returned with the table belongs to this pattern and has to be handed to
            // the search together with it.
            uint32_t limit = preshiftorprocess(p.data(), m, table.data());
            std::vector<int32_t> shifted;
            for (int32_t w : wanted) {
                // The search adds its base, 10 here, before looking a match up in the wanted list,
                // but returns the position without it: a match at 5 is looked up as 15 and
                // reported as 5.
                shifted.push_back(w + 10);
            }
            for (int32_t k = 0; k <= (int32_t)wanted.size() + 1; k++) {
                int32_t pos = -1;
                xq_mbshiftor_ncmp_arr_ex(t.data(), n, p.data(), m, shifted.data(),
                                         (int32_t)shifted.size(), k, &pos, table.data(), limit, 10);
                // k = 0 gives the first match, which here is also the first wanted one. Past the
                // last wanted match pos is still -1.
                int32_t expect = k == 0
                                     ? (all.empty() ? -1 : all[0])
                                     : (k <= (int32_t)wanted.size() ? wanted[(size_t)k - 1] : -1);
                ASSERT_EQ(pos, expect) << k;
            }
            if (m < 32) {
                ASSERT_EQ(xq_get_occur_num(nullptr, mo.get(), t.data(), n, p.data(), m),
                          (int32_t)all.size());
            }
        }
    }
    EXPECT_EQ(mo.live(), 0u);
}

// Case-insensitive forms search the upper-case forms of both sides.
TEST(MbsSearch, CaseInsensitiveForms)
{
    std::mt19937 rng(9);
    TestMemobj mo;
    for (int32_t fam : {kUtf8, kGb, kKorean}) {
        Family f(fam, 1, 0);
        for (int iter = 0; iter < 300; iter++) {
            // Long enough now and then for the copies to leave the stack.
            std::string t = random_text(rng, iter % 20 == 0 ? 300 + rng() % 200 : rng() % 40);
            std::string p = random_pattern(rng, t, 5);
            int32_t n = (int32_t)t.size(), m = (int32_t)p.size();
            std::vector<int32_t> all = naive(upper(t), upper(p));
            // Character starts are taken from the upper-case text, the one in which the matches
            // were found.
            std::vector<int32_t> starts = at_starts(fam, upper(t), all);
            int32_t pos = -1;
            int32_t r = xq_strbmncmp(nullptr, mo.get(), t.data(), n, p.data(), m, &pos, 1, 0);
            ASSERT_EQ(r, starts.empty() ? 0 : 1);
            if (r) {
                ASSERT_EQ(pos, starts[0]);
            }
            r = xq_mbshiftor_ncmp(nullptr, mo.get(), t.data(), n, p.data(), m, &pos, 1, 0);
            ASSERT_EQ(r, all.empty() ? 0 : 1);
            // Up to n matches and the closing 0 fit into n + 1 slots.
            std::vector<int32_t> out((size_t)n + 1, -1);
            xq_strbmncmp_arrex(nullptr, mo.get(), t.data(), n, p.data(), m, out.data(), n + 1, 0);
            ASSERT_EQ(std::vector<int32_t>(out.begin(), out.begin() + (long)starts.size()), starts);
            mbs_pos_lst lst;
            ASSERT_EQ(xq_strbmncmp_arr_ret_lst(nullptr, mo.get(), t.data(), n, p.data(), m, nullptr,
                                               0, 0, 0, 1, &lst),
                      0);
            ASSERT_EQ(list_of(mo.get(), lst), all);
            // This function has no case argument, unlike the calls above, and follows the setting
            // made by the Family, whose last argument is 0 here.
            ASSERT_EQ(xq_get_occur_num(nullptr, mo.get(), t.data(), n, p.data(), m),
                      (int32_t)all.size());
        }
    }
    EXPECT_EQ(mo.live(), 0u);
}

// Shift-Or forms with patterns beyond the 32-bit state.
TEST(MbsSearch, LongPatternsInShiftOrForms)
{
    TestMemobj mo;
    Family f(kUtf8, 0, 1);
    std::string p(40, 'a');
    p[39] = 'b';
    // The two b bytes are at offsets 50 and 90, so the 40-byte pattern matches at positions 12 and
    // 52. The matches touch but do not overlap, which is why the list form below finds both with
    // overlap 0.
    std::string t = std::string(50, 'a') + "b" + std::string(39, 'a') + "b";
    std::vector<int32_t> all = naive(t, p);
    ASSERT_EQ(all.size(), 2u);
    int32_t pos = 0;
    EXPECT_EQ(
        xq_mbshiftor_ncmp(nullptr, mo.get(), t.data(), (int32_t)t.size(), p.data(), 40, &pos, 2, 1),
        1);
    EXPECT_EQ(pos, all[1]);
    // Forty a bytes agree with the pattern in its first 39 bytes. A search that stopped after the
    // 32 bytes of its state would report a match here.
    std::string miss = std::string(40, 'a');
    EXPECT_EQ(xq_mbshiftor_ncmp(nullptr, mo.get(), miss.data(), 40, p.data(), 40, &pos, 1, 1), 0);
    mbs_pos_lst lst;
    EXPECT_EQ(xq_mbshiftor_ncmp_arr_ret_lst(nullptr, mo.get(), t.data(), (int32_t)t.size(),
                                            p.data(), 40, nullptr, 0, 0, 1, 0, &lst),
              0);
    EXPECT_EQ(list_of(mo.get(), lst), all);
    EXPECT_EQ(xq_get_occur_num(nullptr, mo.get(), t.data(), (int32_t)t.size(), p.data(), 40), 2);
}

// No memory: the forms without a failure result report no match, the list forms
// -503 with the nodes appended before, and a missing suffix array only slows the
// good-suffix table.
TEST(MbsSearch, AllocationFailures)
{
    Family f(kUtf8, 0, 1);
    TestMemobj mo;
    // From here on every allocation from mo fails. The text is long enough for the
    // case-insensitive copies to need memory, and "needle" is in it, so a result of no match comes
    // from the failure and not from the data.
    mo.fail_after(0);
    std::string t(600, 'x');
    t += "needle";
    int32_t pos = 0;
    EXPECT_EQ(xq_strbmncmp(nullptr, mo.get(), t.data(), (int32_t)t.size(), "NEEDLE", 6, &pos, 1, 0),
              0);
    EXPECT_EQ(
        xq_mbshiftor_ncmp(nullptr, mo.get(), t.data(), (int32_t)t.size(), "NEEDLE", 6, &pos, 1, 0),
        0);
    std::vector<int32_t> out(t.size() + 1, -1);
    xq_strbmncmp_arrex(nullptr, mo.get(), t.data(), (int32_t)t.size(), "NEEDLE", 6, out.data(),
                       (int32_t)out.size(), 0);
    // No match shows as the closing 0 in the first slot.
    EXPECT_EQ(out[0], 0);
    mbs_pos_lst lst;
    EXPECT_EQ(xq_strbmncmp_arr_ret_lst(nullptr, mo.get(), t.data(), (int32_t)t.size(), "NEEDLE", 6,
                                       nullptr, 0, 0, 0, 1, &lst),
              -503);
    // lst was not initialised by the caller, so the call has to leave a valid empty list even when
    // it fails.
    EXPECT_EQ(lst.count, 0);

    TestMemobj one;
    // One allocation succeeds, the node for the match at 1; the node for the match at 3 fails. The
    // caller still owns the partial list and must free it, which list_of does.
    one.fail_after(1);
    EXPECT_EQ(
        xq_strbmncmp_arr_ret_lst(nullptr, one.get(), "abab", 4, "ab", 2, nullptr, 0, 0, 1, 1, &lst),
        -503);
    EXPECT_EQ(list_of(one.get(), lst), std::vector<int32_t>{1});
    // Arms the counter again, since the first call used up its one allocation.
    one.fail_after(1);
    EXPECT_EQ(xq_mbshiftor_ncmp_arr_ret_lst(nullptr, one.get(), "abab", 4, "ab", 2, nullptr, 0, 0,
                                            1, 1, &lst),
              -503);
    EXPECT_EQ(list_of(one.get(), lst), std::vector<int32_t>{1});

    std::string p(300, 'a');
    p += "ba";
    std::vector<int32_t> gs(p.size());
    // The result is -503, yet the table is filled in and used below. A caller may go on with it.
    EXPECT_EQ(preprocess_bmgs(nullptr, mo.get(), p.data(), (int32_t)p.size(), gs.data()), -503);
    std::vector<int32_t> bc(256);
    preprocess_bmbc(p.data(), (int32_t)p.size(), bc.data());
    // The a that ends the first copy completes the shortened second one, so the matches are at 1,
    // 302 and 604, the first two sharing a byte. This exercises the shift after a full match.
    std::string hay = p + p.substr(1) + p;
    std::vector<int32_t> found(hay.size(), 0);
    int32_t count = 0;
    xq_strbmncmp_arrex2(nullptr, mo.get(), hay.data(), (int32_t)hay.size(), p.data(),
                        (int32_t)p.size(), found.data(), &count, bc.data(), gs.data());
    EXPECT_EQ(std::vector<int32_t>(found.begin(), found.begin() + count), naive(hay, p));
}

TEST(MbsSearch, CharacterWiseSearch)
{
    TestMemobj mo;
    Family f(kUtf8, 0, 1);
    const char* t = "a\xE4\xB8\xAD"
                    "bc\xE4\xB8\xAD"
                    "b";
    EXPECT_EQ(xq_mbsstr(nullptr, mo.get(), t,
                        "\xE4\xB8\xAD"
                        "b"),
              t + 1);
    // The bytes are in the text, but not at a character start, so the character-wise search finds
    // nothing.
    EXPECT_EQ(xq_mbsstr(nullptr, mo.get(), t, "\xB8\xAD"), nullptr);
    EXPECT_EQ(xq_mbsstr(nullptr, mo.get(), t, "zz"), nullptr);
    EXPECT_EQ(xq_mbsstr_low(nullptr, mo.get(), "abc", 3, "abcd", 4), nullptr);
    const char* abc = "abc";
    // An empty pattern matches at the start of the text; the reverse search below returns the end
    // instead. The text is held in a variable so that the pointers compared belong to the same
    // array.
    EXPECT_EQ(xq_mbsstr_low(nullptr, mo.get(), abc, 3, "", 0), abc);
    // The lengths are in characters, not bytes: t has 6 characters in 10 bytes, and the pattern
    // has 2. The last occurrence starts at byte offset 6.
    EXPECT_EQ(xq_mbsrstr_low(t, 6,
                             "\xE4\xB8\xAD"
                             "b",
                             2),
              t + 6);
    EXPECT_EQ(xq_mbsrstr_low(t, 6, "a", 1), t);
    EXPECT_EQ(xq_mbsrstr_low(t, 6, "q", 1), nullptr);
    // The end is reported as a byte address, t + 10, although the length passed was 6 characters.
    EXPECT_EQ(xq_mbsrstr_low(t, 6, "", 0), t + 10);
    {
        Family g(kUtf8, 0, 0);
        const char* u = "xyABcd";
        // There is no case argument here either; the search ignores case because g was set up with
        // 0.
        EXPECT_EQ(xq_mbsstr(nullptr, mo.get(), u, "abC"), u + 2);
        EXPECT_EQ(xq_mbsstr(nullptr, mo.get(), u, "bC"), u + 3);
        std::string big(3000, 'q');
        big += "Tail";
        EXPECT_EQ(xq_mbsstr(nullptr, mo.get(), big.c_str(), "TAIL"), big.c_str() + 3000);
        TestMemobj none;
        none.fail_after(0);
        // The same search succeeded two statements earlier with memory at hand, so a null result
        // can mean a failed allocation as well as no match.
        EXPECT_EQ(xq_mbsstr(nullptr, none.get(), big.c_str(), "TAIL"), nullptr);
    }
    EXPECT_EQ(mo.live(), 0u);
}
