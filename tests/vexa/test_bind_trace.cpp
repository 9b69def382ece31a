// Trace records of the calls that take a written-length pointer and of the
// server probe: one record per call boundary, each with its own header.
#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_prep_util.h"
#include "vexa/vexa_trace.h"

namespace {

class TraceRecords : public PrepTest {
protected:
    void SetUp() override
    {
        PrepTest::SetUp();
        memcpy(saved_, vexa_trc_dir, sizeof(saved_));
        path_ = (dir_ / "trace.log").string();
        snprintf(vexa_trc_dir, sizeof(vexa_trc_dir), "%s", path_.c_str());
    }
    void TearDown() override
    {
        memcpy(vexa_trc_dir, saved_, sizeof(saved_));
        PrepTest::TearDown();
    }
    std::string text() const
    {
        std::ifstream f(path_);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // The records whose call text starts with "ENTER ", in order: each from its
    // header to the blank line that ends it.
    static std::vector<std::string> enter_records(const std::string& all)
    {
        std::vector<std::string> out;
        for (size_t at = all.find("\tENTER "); at != std::string::npos;
             at = all.find("\tENTER ", at + 1)) {
            const size_t start = all.rfind('\n', at);
            const size_t from = start == std::string::npos ? 0 : start + 1;
            const size_t end = all.find("\n\n", at);
            out.push_back(
                all.substr(from, end == std::string::npos ? std::string::npos : end + 2 - from));
        }
        return out;
    }
    static size_t count(const std::string& s, const std::string& what)
    {
        size_t n = 0;
        for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) {
            n++;
        }
        return n;
    }
    char saved_[sizeof(vexa_trc_dir)];
    std::string path_;
};

TEST_F(TraceRecords, WrittenLengthLineStaysInsideItsEnterRecord)
{
    char buf[8];
    int64_t ind = 0, written = 0;
    EXPECT_EQ(vexa_bind_col2(stmt_, 1, VSQL_C_NCHAR, buf, sizeof(buf), &ind, &written), 0);
    EXPECT_EQ(vexa_get_data2(stmt_, 1, VSQL_C_NCHAR, buf, sizeof(buf), &ind, &written), -1);
    EXPECT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_NCHAR, buf, sizeof(buf), &ind), 0);
    const std::string all = text();
    // The calls with a written-length pointer are traced under the names of their
    // one-pointer forms, with the pointer as one more parameter line.
    struct Case {
        const char* head;
        size_t pointers;  // slength* lines: the indicator, then the written length
    };
    const Case cases[] = {
        {"ENTER vexa_bind_col\n", 2},
        {"ENTER vexa_get_data\n", 2},
        {"ENTER vexa_bind_col\n", 1},
    };
    const std::vector<std::string> recs = enter_records(all);
    ASSERT_EQ(recs.size(), 3u) << all;
    for (size_t i = 0; i < 3; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.head);
        const std::string& rec = recs[i];
        EXPECT_NE(rec.find(c.head), std::string::npos) << rec;
        EXPECT_EQ(count(rec, "slength*\t"), c.pointers) << rec;
        // One header: the record's first line carries the only process and thread ids.
        EXPECT_EQ(count(rec, "]["), 1u) << rec;
    }
    // Every record ends with one blank line; no record consists of a parameter
    // line alone.
    EXPECT_EQ(count(all, "\n\n"), count(all, "ENTER ") + count(all, "EXIT ")) << all;
}

TEST_F(TraceRecords, ServerProbeWritesItsOwnExitText)
{
    EXPECT_EQ(vexa_server_is_alive(nullptr, 0), 0);
    const std::string all = text();
    EXPECT_NE(all.find("EXIT vexa_server_is_alive with return (0)\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("vexa_server_is_alive with return code"), std::string::npos) << all;
}

}  // namespace
