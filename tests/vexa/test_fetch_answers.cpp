// FETCH answers in the row and block forms, packed block chains, the result-set
// part of an EXECUTE answer and their validators, parsed from answers placed in a
// message buffer.
#include <gtest/gtest.h>

#include <atomic>

#include "os/os_heap.h"

#include "test_fetch_util.h"
#include "test_prep_util.h"

using namespace fetch_test;

namespace {

// The total is a 64-bit unsigned field in the answer, hence the cast of the constant.
constexpr uint64_t kUnknown = static_cast<uint64_t>(VEXA_ROWS_UNKNOWN);

// Joins the encoded rows end to end with nothing between them, so a reader must know the row count
// from the message.
xqpeer::Bytes
records(uint16_t ver, const std::vector<std::vector<xqpeer::Field>>& rows)
{
    xqpeer::Bytes out;
    for (const auto& r : rows) {
        xqpeer::Bytes b = xqpeer::row_record(ver, r, true);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Each test opens a cursor of one form, places an answer in buf_ and hands it to a parser or
// validator; the results are then read from the cursor and the diagnostics.
class FetchAnswer : public PrepTest {
protected:
    void SetUp() override
    {
        // The base goes first, since the statement and buffer used below come from it.
        PrepTest::SetUp();
        env_ = vexa_get_env();
        m_ = rt_memobj_mem2_pool_create_low(env_, "fetch answers", RT_MEMOBJ_NO_PARENT, 1 << 16,
                                            1 << 16, 0, 0, 0, nullptr, __FILE__, __LINE__);
        ASSERT_NE(m_, nullptr);
        // Two columns, to match the rows and blocks the tests send.
        ASSERT_EQ(vexa_set_desc_count(&stmt_->imp_ird, 2), 70000);
        // vexa_validate_fetch() receives only the buffer, so the statement has to be attached to
        // it.
        msgbuf_set_stmt(buf_.get(), stmt_);
    }
    void TearDown() override
    {
        // The blocks were allocated from m_, so they are freed before the pool is destroyed.
        for (bdta3* b : blocks_) {
            bdta3_free2(env_, m_, b);
        }
        rt_memobj_destroy(env_, m_);
        PrepTest::TearDown();
    }
    // The tests use form 0 for rows, 1 for the loader and 2 for blocks.
    void open(uint8_t form) { ASSERT_EQ(vexa_resp_open_cursor(stmt_, form, 0), 0); }
    // A FETCH answer: code, total, rows returned, print text and body bytes.
    void fetch_answer(int32_t code, uint64_t total, uint32_t ret, const std::string& print,
                      const xqpeer::Bytes& body, const std::string& err = "")
    {
        xqpeer::MsgWriter w;
        w.h16(4, 7);
        w.h32(10, static_cast<uint32_t>(code));
        w.h64(20, total);
        w.h32(28, ret);
        // -7036 marks the end of the result and is negative without being an error, so it carries
        // no error part. For codes of zero or more err is ignored.
        if (code < 0 && code != -7036) {
            w.err_part(err);
        }
        // The print text's length sits at offset 39, where a test below overwrites it; the text
        // comes before the body.
        w.h32(39, static_cast<uint32_t>(print.size()));
        w.bytes(print.data(), print.size());
        w.bytes(body.data(), body.size());
        answer(w);
    }
    // Rows of INT i * 10 and BIGINT i, packed per rows to a package, end to end.
    xqpeer::Bytes chain(uint32_t n, uint32_t per, std::vector<uint32_t>* lens = nullptr)
    {
        // Type 7 takes four bytes a value and type 8 eight, which sets the strides used in the
        // copies below.
        const uint16_t types[] = {7, 8};
        bdta3* b = bdta3_create_with_col_data_ex(env_, m_, 2, types, n, __FILE__, __LINE__);
        // EXPECT rather than ASSERT, as gtest's ASSERT macros need a function that returns void.
        EXPECT_NE(b, nullptr);
        // Handed to blocks_ so that TearDown frees it; the bytes returned are a separate copy.
        blocks_.push_back(b);
        for (uint32_t i = 0; i < n; i++) {
            int32_t v = static_cast<int32_t>(i * 10);
            int64_t w = i;
            b->cols[0].data->states[i] = 1;
            memcpy(static_cast<uint8_t*>(b->cols[0].data->values) + 4 * i, &v, 4);
            b->cols[1].data->states[i] = 1;
            memcpy(static_cast<uint8_t*>(b->cols[1].data->values) + 8 * i, &w, 8);
        }
        b->n_rows = n;
        xqpeer::Bytes out;
        for (const auto& ch : xqpeer::block_chunks(env_, m_, b, per)) {
            // Package lengths let a caller find where each package starts: the second begins at
            // lens[0].
            if (lens != nullptr) {
                lens->push_back(static_cast<uint32_t>(ch.bytes.size()));
            }
            out.insert(out.end(), ch.bytes.begin(), ch.bytes.end());
        }
        return out;
    }
    std::vector<int32_t> block_ints()
    {
        std::vector<int32_t> v;
        const bdta3* b = stmt_->cursor->cache.bdta.block;
        // Without a block the result is an empty vector, so a comparison fails instead of reading
        // through null.
        for (uint32_t i = 0; b != nullptr && i < b->n_rows; i++) {
            int32_t x = 0;
            memcpy(&x, static_cast<uint8_t*>(b->cols[0].data->values) + 4 * i, 4);
            v.push_back(x);
        }
        return v;
    }

    xqenv* env_ = nullptr;
    rt_memobj* m_ = nullptr;
    std::vector<bdta3*> blocks_;
};

TEST_F(FetchAnswer, RowsForm)
{
    open(0);
    vexa_cursor* c = stmt_->cursor;
    uint64_t rows = 9;

    // Rows after ten bytes of print text, loaded at the asked position.
    fetch_answer(0, 40, 2, "0123456789", records(22, int_text_rows(2)));
    // The asked position becomes cache_first, while rows inside the cache count from 0: cache row
    // 1 is row 31 of the result and holds 1.
    ASSERT_EQ(vexa_resp_fetch(stmt_, 30, buf_.get(), &rows), 0) << first_code();
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(c->total_rows, 40);
    EXPECT_EQ(c->cache_first, 30);
    EXPECT_EQ(cached_int(c, 1, 0), 1);

    // The end of the result: the total, and the rows held stay.
    fetch_answer(-7036, 32, 0, "", {});
    // The end is reported as 100, not as an error. The total of 32 replaces the earlier 40.
    EXPECT_EQ(vexa_resp_fetch(stmt_, 32, buf_.get(), &rows), 100);
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(c->total_rows, 32);
    EXPECT_EQ(c->cache_rows, 2u);
    EXPECT_EQ(c->cache_first, 30);

    struct Case {
        const char* what;
        int32_t code;
        uint64_t total;
        uint32_t ret;
        std::string print;
        int32_t rc;
        int32_t diag;
    };
    // An answer without rows is acceptable only when the total is known: total 3 gives 100, an
    // unknown total gives -70101. A warning such as 126 still returns 0 and leaves its code in the
    // diagnostics.
    const Case cases[] = {
        {"no rows and no end", 0, kUnknown, 0, "", -1, -70101},
        {"no rows with the total", 0, 3, 0, "", 100, 0},
        {"print text past the body", 0, 3, 1, "", -1, -70101},
        {"warning", 126, 5, 2, "", 0, 126},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Without this, first_code() would still report the record of the case before.
        vexa_diag_clear(&stmt_->diag);
        fetch_answer(k.code, k.total, k.ret, k.print,
                     k.ret != 0 && k.diag != -70101 ? records(22, int_text_rows(2))
                                                    : xqpeer::Bytes{},
                     "no such table");
        // The message ends right after the length field, so a claimed five bytes of print text
        // reach past it.
        if (std::string(k.what) == "print text past the body") {
            cpu_write_4bytes(buf_->recv + 39, 5);
        }
        EXPECT_EQ(vexa_resp_fetch(stmt_, 0, buf_.get(), &rows), k.rc);
        EXPECT_EQ(first_code(), k.diag);
    }
}

TEST_F(FetchAnswer, ServerErrorKeepsItsText)
{
    open(0);
    uint64_t rows = 0;
    fetch_answer(-2106, 0, 0, "", {}, "no such table");
    EXPECT_EQ(vexa_resp_fetch(stmt_, 0, buf_.get(), &rows), -1);
    vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->code, -2106);
    // Searched for as a part, so the record may hold other words around the server's text.
    EXPECT_NE(strstr(r->text, "no such table"), nullptr);
}

TEST_F(FetchAnswer, BlockChains)
{
    std::vector<uint32_t> lens;
    // Seven rows at four to a package make packages of 4 and 3 rows.
    const xqpeer::Bytes good = chain(7, 4, &lens);
    ASSERT_EQ(lens.size(), 2u);
    struct Case {
        const char* what;
        size_t len;  // data length handed over
        uint32_t rows;
        size_t at;  // stored length to overwrite (SIZE_MAX: none)
        uint32_t value;
        int32_t diag;
    };
    // A package keeps its own length at offset 6 of its header, so this is the length field of the
    // second package.
    const size_t second = lens[0] + 6;
    // Each case bends one thing: the bytes handed over, a stored length, or the row count. The
    // count errors differ: too few rows in the chain give -70101, too many give -9505.
    const Case cases[] = {
        {"two packages into one block", good.size(), 7, SIZE_MAX, 0, 0},
        {"data one byte short", good.size() - 1, 7, SIZE_MAX, 0, -70101},
        {"first package longer than the data", lens[0] - 1, 7, SIZE_MAX, 0, -70101},
        {"stored length below the header", good.size(), 7, second, 10, -70101},
        {"stored length of zero", good.size(), 7, second, 0, -70101},
        {"second package past the data", good.size(), 7, second, lens[1] + 1, -70101},
        {"fewer rows than counted", good.size(), 8, SIZE_MAX, 0, -70101},
        // Refused before the columns are sized by the count.
        {"a count no memory holds", good.size(), 4000000000u, SIZE_MAX, 0, -70101},
        {"more rows than counted", good.size(), 5, SIZE_MAX, 0, -9505},
        {"no header at all", 10, 7, SIZE_MAX, 0, -70101},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Opened anew for each case, so that the null block expected after a refusal is not mixed
        // up with the block the first case loads.
        open(2);
        vexa_diag_clear(&stmt_->diag);
        // A fresh copy, so a length overwritten in one case does not leak into the next.
        xqpeer::Bytes data = good;
        if (k.at != SIZE_MAX) {
            cpu_write_4bytes(data.data() + k.at, k.value);
        }
        const uint32_t len = static_cast<uint32_t>(k.len);
        EXPECT_EQ(vexa_resp_rs_bdta_data(stmt_, 7, k.rows, data.data(), len), k.diag == 0 ? 0 : -1);
        EXPECT_EQ(first_code(), k.diag);
        // Only the lengths are the validator's: the row counts are the parser's.
        const bool adds_up = k.diag == 0 || k.rows != 7;
        EXPECT_EQ(vexa_validate_resp_rs_bdta_data(data.data(), len, 0, len),
                  adds_up ? 70000 : -70101);
        if (k.diag == 0) {
            EXPECT_EQ(block_ints(), (std::vector<int32_t>{0, 10, 20, 30, 40, 50, 60}));
        } else {
            EXPECT_EQ(stmt_->cursor->cache.bdta.block, nullptr);
        }
        // Holds after refusals too: the total passed in is stored even when the block is not.
        EXPECT_EQ(stmt_->cursor->cache.bdta.server_total, 7);
    }
    // The chain must lie within the message it came in.
    EXPECT_EQ(vexa_validate_resp_rs_bdta_data(good.data(), static_cast<uint32_t>(good.size()), 1,
                                              static_cast<uint32_t>(good.size())),
              -70101);
}

// The largest allocation asked of the OS heap while it is watched.
std::atomic<size_t> g_largest{0};

// A hook for os_heap_set_fault(). It returns 0 whatever the size and keeps only the maximum.
int32_t
note_size(size_t n)
{
    size_t was = g_largest.load();
    // A failed exchange reloads was with the current maximum. If n is 500 and another thread has
    // just stored 800, the loop ends and 800 stays.
    while (n > was && !g_largest.compare_exchange_weak(was, n)) {
    }
    return 0;
}

// A chain whose blocks are bare headers, each claiming 10,000 rows, after one real
// row: the count adds up to the claims, and the answer is refused without the
// columns ever being sized for rows the bytes do not carry.
TEST_F(FetchAnswer, ClaimedRowsOfABlockChainSizeNoColumns)
{
    constexpr uint32_t kBare = 400;
    xqpeer::Bytes data = chain(1, 1);
    for (uint32_t i = 0; i < kBare; i++) {
        uint8_t head[BDTA3_PKG_HEAD_LEN] = {};
        cpu_write_4bytes(head, BDTA3_PKG_MAX_ROWS);
        cpu_write_2bytes(head + 4, 2);
        // The stored length covers the header alone, so the chain of lengths still adds up to the
        // data handed over.
        cpu_write_4bytes(head + 6, BDTA3_PKG_HEAD_LEN);
        data.insert(data.end(), head, head + sizeof(head));
    }
    // 1 + 400 * 10,000 = 4,000,001 rows, claimed by little more than 400 headers.
    const uint32_t rows = 1 + kBare * BDTA3_PKG_MAX_ROWS;
    open(2);
    vexa_diag_clear(&stmt_->diag);
    // Reset after the chain is built, since building it allocates as well. The hook is on for the
    // one parser call only, so no other work can raise the maximum.
    g_largest = 0;
    os_heap_set_fault(note_size);
    const int32_t rc =
        vexa_resp_rs_bdta_data(stmt_, rows, rows, data.data(), static_cast<uint32_t>(data.size()));
    os_heap_set_fault(nullptr);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(first_code(), -838);  // the first bare header is no package
    EXPECT_EQ(stmt_->cursor->cache.bdta.block, nullptr);
    // Four million rows of INT and BIGINT would ask for 16 MB at least.
    EXPECT_LT(g_largest.load(), size_t{1} << 20);
}

// Blocks that carry more rows than bytes (compressed constant values) still load
// whole: the columns start at what the bytes carry and grow as the blocks are read.
TEST_F(FetchAnswer, DenseBlocksGrowTheColumns)
{
    constexpr uint32_t kRows = 25000;
    constexpr uint32_t kPer = 5000;
    const uint16_t types[] = {7, 8};
    bdta3* b = bdta3_create_with_col_data_ex(env_, m_, 2, types, kRows, __FILE__, __LINE__);
    ASSERT_NE(b, nullptr);
    blocks_.push_back(b);
    for (uint32_t i = 0; i < kRows; i++) {
        // The same value in every row is what lets a package take fewer bytes than it has rows.
        const int32_t v = 7;
        const int64_t w = 9;
        b->cols[0].data->states[i] = 1;
        memcpy(static_cast<uint8_t*>(b->cols[0].data->values) + 4 * i, &v, 4);
        b->cols[1].data->states[i] = 1;
        memcpy(static_cast<uint8_t*>(b->cols[1].data->values) + 8 * i, &w, 8);
    }
    b->n_rows = kRows;
    xqpeer::Bytes data;
    for (uint32_t first = 0; first < kRows; first += kPer) {
        // The computed length gets 64 spare bytes. The packing call takes len by address, and only
        // the len bytes it leaves are appended.
        uint32_t len = bdta3_get_byte_len_low_ex(b, first, kPer, nullptr, 1, 1) + 64;
        xqpeer::Bytes pkg(len);
        int32_t err = 0;
        bdta3_package_with_space_low(env_, m_, b, first, kPer, pkg.data(), &len, 1, nullptr, 1,
                                     &err);
        ASSERT_EQ(err, 0);
        data.insert(data.end(), pkg.begin(), pkg.begin() + len);
    }
    // A precondition of the test: with a byte or more for each row, the columns would not have to
    // grow.
    ASSERT_LT(data.size(), kRows) << "the packages are not compressed";
    open(2);
    vexa_diag_clear(&stmt_->diag);
    ASSERT_EQ(vexa_resp_rs_bdta_data(stmt_, kRows, kRows, data.data(),
                                     static_cast<uint32_t>(data.size())),
              0)
        << first_code();
    const bdta3* got = stmt_->cursor->cache.bdta.block;
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->n_rows, kRows);
    // A step of 4999 reads rows 0, 4999, 9998, 14997, 19996 and 24995, which touches each of the
    // five packages.
    for (uint32_t i = 0; i < kRows; i += 4999) {
        int32_t v = 0;
        int64_t w = 0;
        memcpy(&v, static_cast<uint8_t*>(got->cols[0].data->values) + 4 * i, 4);
        memcpy(&w, static_cast<uint8_t*>(got->cols[1].data->values) + 8 * i, 8);
        EXPECT_EQ(v, 7);
        EXPECT_EQ(w, 9);
    }
}

TEST_F(FetchAnswer, BlockForms)
{
    open(2);
    // Set by hand because no query answer has been parsed here; the validation calls below depend
    // on the form.
    stmt_->rs_form = 2;
    // All three codes load the rows; the chain holds a package of two rows and one of a single
    // row.
    for (int32_t code : {0, 100, 126}) {
        SCOPED_TRACE(code);
        fetch_answer(code, 9, 3, "", chain(3, 2));
        EXPECT_EQ(vexa_validate_fetch(buf_.get()), 70000);
        EXPECT_EQ(vexa_resp_fetch_bdta(stmt_, buf_.get()), 0) << first_code();
        EXPECT_EQ(block_ints(), (std::vector<int32_t>{0, 10, 20}));
        EXPECT_EQ(stmt_->cursor->cache.bdta.last_answer_rows, 3);
    }
    // A positive code is not enough for success: 5 is refused even with a sound chain behind it,
    // and becomes the diagnostic.
    fetch_answer(5, 9, 3, "", chain(3, 2));
    EXPECT_EQ(vexa_resp_fetch_bdta(stmt_, buf_.get()), -1);
    EXPECT_EQ(first_code(), 5);
    // The end keeps the block and names the total.
    bdta3* held = stmt_->cursor->cache.bdta.block;
    fetch_answer(-7036, 11, 0, "", {});
    EXPECT_EQ(vexa_validate_fetch(buf_.get()), 70000);
    EXPECT_EQ(vexa_resp_fetch_bdta(stmt_, buf_.get()), 100);
    EXPECT_EQ(stmt_->cursor->cache.bdta.block, held);
    EXPECT_EQ(stmt_->cursor->cache.bdta.server_total, 11);
    // A body that is no chain fails validation.
    fetch_answer(0, 9, 3, "", xqpeer::Bytes(40, 0));
    EXPECT_EQ(vexa_validate_fetch(buf_.get()), -70101);
}

TEST_F(FetchAnswer, LoaderFormGrowsItsArea)
{
    open(1);
    // The filler is no valid package. This form stores the body as it came, so the parser accepts
    // it.
    const xqpeer::Bytes body(30000, 0x5A);
    fetch_answer(0, 500, 500, "", body);
    ASSERT_EQ(vexa_resp_fetch_bdta(stmt_, buf_.get()), 0);
    const vexa_bdta_rs& rs = stmt_->cursor->cache.bdta;
    // The area is the body plus 1024 bytes: 30000 + 1024 = 31024, and 40000 + 1024 = 41024 further
    // down.
    EXPECT_EQ(rs.recv_capacity, 31024u);
    EXPECT_EQ(rs.recv_used, 30000u);
    EXPECT_EQ(rs.last_answer_rows, 500);
    EXPECT_EQ(rs.server_total, 500);
    EXPECT_EQ(memcmp(rs.recv_buf, body.data(), body.size()), 0);
    // A smaller answer reuses the area.
    fetch_answer(0, 500, 1, "", xqpeer::Bytes(10, 1));
    // Ten bytes fit the existing area, so its capacity does not shrink.
    ASSERT_EQ(vexa_resp_fetch_bdta(stmt_, buf_.get()), 0);
    EXPECT_EQ(stmt_->cursor->cache.bdta.recv_capacity, 31024u);

    // A query answer of this form is kept whole, header fields and all.
    xqpeer::MsgWriter w;
    // The total is at offset 24 and the fetched rows at 35, other places than in a FETCH answer.
    // They end up in total_rows and last_answer_rows.
    w.h64(24, 800);
    w.h32(35, 300);
    const xqpeer::Bytes more(40000, 0x33);
    w.bytes(more.data(), more.size());
    w.finish();
    ASSERT_EQ(vexa_resp_keep_bdta(stmt_, w.msg().data(), static_cast<uint32_t>(w.size())), 0);
    EXPECT_EQ(rs.recv_capacity, 41024u);
    // Only the bytes after the header count as used.
    EXPECT_EQ(rs.recv_used, 40000u);
    EXPECT_EQ(rs.last_answer_rows, 300);
    EXPECT_EQ(stmt_->cursor->total_rows, 800);
    EXPECT_EQ(rs.recv_buf[39999], 0x33);
}

TEST_F(FetchAnswer, ValidationOfRowsForm)
{
    open(0);
    stmt_->rs_form = 0;
    // The validator is stricter than the parser here: code 0 with a known total and no rows is
    // refused, whereas vexa_resp_fetch() answers 100 to such a message.
    fetch_answer(0, 5, 0, "", {});
    EXPECT_EQ(vexa_validate_fetch(buf_.get()), -70101);
    fetch_answer(0, 5, 2, "", records(22, int_text_rows(2)));
    EXPECT_EQ(vexa_validate_fetch(buf_.get()), 70000);
    fetch_answer(-2106, 0, 0, "", {}, "bad");
    EXPECT_EQ(vexa_validate_fetch(buf_.get()), 70000);
    // The message length is stored at offset 6; raising it by one makes it disagree with the bytes
    // present.
    cpu_write_4bytes(buf_->recv + 6, nmsg_res_get_len(buf_->recv) + 1);
    EXPECT_EQ(vexa_validate_fetch(buf_.get()), -70101);
}

// ---------------------------------------------------------------- EXECUTE result set

class ResultSet : public FetchAnswer {
protected:
    // cache_ has to be set before the base SetUp runs, as the derived fixture below does; a later
    // change would miss the configuration.
    std::string initial_conf() override { return cache_ ? "ENABLE_RS_CACHE=(1)\n" : "# empty\n"; }
    // A query answer of form 0 with two columns, rows and optional cache information.
    uint32_t query_answer(const xqpeer::Bytes& rows, uint32_t fetched, uint64_t total,
                          const xqpeer::Bytes& cache_info)
    {
        // The order is fixed: header fields, two column descriptions, rows, then the optional
        // cache information.
        xqpeer::MsgWriter w;
        w.h16(4, 6);
        w.h16(20, 160);
        w.h16(22, 2);
        w.h64(24, total);
        w.h32(35, fetched);
        for (const auto& c : {column("ID", 7, 4, "INT"), column("NAME", 2, 20, "VARCHAR")}) {
            xqpeer::write_desc(w, c, false);
        }
        w.bytes(rows.data(), rows.size());
        if (!cache_info.empty()) {
            // Written before the information is appended, so the current size is exactly its
            // starting offset. Without information the field is not set.
            w.h32(55, static_cast<uint32_t>(w.size()));
        }
        w.bytes(cache_info.data(), cache_info.size());
        answer(w);
        return static_cast<uint32_t>(w.size());
    }
    // off starts behind the header and comes back as the first byte not consumed. The counts are
    // taken from the message itself, so a wrong count in query_answer() reaches the parser.
    int32_t parse(uint32_t* off)
    {
        const uint8_t* m = buf_->recv;
        *off = NMSG_HEAD_LEN;
        return vexa_resp_rs_rowbuf(0, stmt_, m, buf_->recv_len, nmsg_res_execute_get_col_num(m),
                                   nmsg_res_execute_get_row_num(m),
                                   nmsg_res_execute_get_fetched_rows(m),
                                   nmsg_res_execute_get_cc_offset(m), off);
    }
    static xqpeer::Bytes cache_info(uint16_t n)
    {
        // Two bytes of count, then twelve zeroed bytes for each table.
        xqpeer::Bytes b(2 + 12u * n, 0);
        cpu_write_2bytes(b.data(), n);
        return b;
    }
    bool cache_ = false;
};

TEST_F(ResultSet, RowsUpToTheEndOrTheCacheInformation)
{
    open(0);
    const xqpeer::Bytes rows = records(22, int_text_rows(3));
    uint32_t size = query_answer(rows, 3, 3, {});
    EXPECT_EQ(vexa_validate_resp_rs_rowbuf(stmt_, buf_->recv, buf_->recv_len, NMSG_HEAD_LEN),
              70000);
    uint32_t off = 0;
    ASSERT_EQ(parse(&off), 0) << first_code();
    // With no cache information the rows must end exactly where the message does.
    EXPECT_EQ(off, size);
    EXPECT_EQ(stmt_->cursor->cache_rows, 3u);
    EXPECT_EQ(cached_int(stmt_->cursor, 2, 0), 2);
    EXPECT_EQ(stmt_->cursor->total_rows, 3);

    // With the cache off, the information after the rows is left alone.
    size = query_answer(rows, 3, 3, cache_info(2));
    ASSERT_EQ(parse(&off), 0);
    // Two entries take 2 + 2 * 12 = 26 bytes, so off stops right where the rows end.
    EXPECT_EQ(off, size - 26);
    EXPECT_EQ(stmt_->cursor->cache_rows, 3u);

    // Rows that run past the cache offset do not hold together.
    query_answer(rows, 4, 4, cache_info(2));
    EXPECT_EQ(parse(&off), -1);
    EXPECT_EQ(first_code(), -70101);
}

class CachedResultSet : public ResultSet {
protected:
    void SetUp() override
    {
        // Before the base SetUp, because initial_conf() reads it.
        cache_ = true;
        ResultSet::SetUp();
    }
};

TEST_F(CachedResultSet, CacheInformationIsReadAndChecked)
{
    open(0);
    const xqpeer::Bytes rows = records(22, int_text_rows(2));
    vexa_rs_cache_info* cache = nullptr;
    // Confirms that the configuration took effect, and yields the cache whose nodes are counted
    // below.
    ASSERT_EQ(vexa_mdl_get_enable_rs_cache(con_, &cache), 1);
    for (uint16_t n : {uint16_t{3}, uint16_t{101}}) {
        SCOPED_TRACE(n);
        uint32_t size = query_answer(rows, 2, 2, cache_info(n));
        EXPECT_EQ(vexa_validate_resp_rs_rowbuf(stmt_, buf_->recv, buf_->recv_len, NMSG_HEAD_LEN),
                  70000);
        uint32_t off = 0;
        ASSERT_EQ(parse(&off), 0) << first_code();
        // Unlike the run with the cache off, the information is consumed, up to the end of the
        // message, even for the answer that is not kept.
        EXPECT_EQ(off, size);
        EXPECT_EQ(stmt_->cursor->cache_rows, 2u);
    }
    // The answer with three tables is kept; one with 101 tables is not.
    EXPECT_EQ(cache->n_nodes, 1u);
    // Entries that run past the message.
    xqpeer::Bytes info = cache_info(3);
    // The count now asks for 2 + 4 * 12 = 50 bytes where 38 are present.
    cpu_write_2bytes(info.data(), 4);
    query_answer(rows, 2, 2, info);
    EXPECT_EQ(vexa_validate_resp_rs_rowbuf(stmt_, buf_->recv, buf_->recv_len, NMSG_HEAD_LEN),
              -70101);
    uint32_t off = 0;
    // The parser finds the same overrun by itself and does not depend on the validator having run.
    EXPECT_EQ(parse(&off), -1);
    EXPECT_EQ(first_code(), -70101);
}

}  // namespace
