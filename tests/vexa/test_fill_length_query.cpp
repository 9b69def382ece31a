// A length query (get data without a buffer) answers what the value needs in the
// C type asked for, whether the rows came as row records or as column blocks:
// the demo server on SQLite sends the same row both ways, every C type is asked
// of every column, and a buffer sized by the answer takes the value whole.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "test_execute_util.h"
#include "xq/ucvt.h"
#include "xqvexa.h"

namespace {

const char* const kColumns[] = {"I",  "B",  "D",  "N",  "S",  "DT", "TS",
                                "BN", "T1", "S2", "BT", "TM", "C8"};
constexpr uint16_t kNCols = sizeof(kColumns) / sizeof(kColumns[0]);

// Every C type of the interface.
std::vector<int16_t>
all_ctypes()
{
    std::vector<int16_t> out;
    for (int16_t c = VSQL_C_NCHAR; c <= VSQL_C_SARRAY; c++) {
        out.push_back(c);
    }
    for (int16_t c : {VSQL_C_LOB_HANDLE, VSQL_C_RSET, VSQL_C_WCHAR, VSQL_C_BFILE, VSQL_C_CHAR}) {
        out.push_back(c);
    }
    return out;
}

struct Answer {
    int32_t rc;
    int64_t ind;
    int32_t code;
    bool operator==(const Answer& o) const { return rc == o.rc && ind == o.ind && code == o.code; }
};

class LengthQuery : public ExecuteLib {
protected:
    void start(uint8_t form)
    {
        con_->local_code = PG_UTF8;
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.rs_bdta_flag = form;
        cfg.users = {{"SYSDBA", "secret"}};
        open(cfg);
        ASSERT_NE(stmt_, nullptr);
        for (const char* sql :
             {"CREATE TABLE V (I INT, B BIGINT, D DOUBLE, N DEC(10,2), S VARCHAR(20), DT DATE, "
              "TS TIMESTAMP, BN VARBINARY(10), T1 TINYINT, S2 SMALLINT, BT BIT, TM TIME, "
              "C8 CHAR(8))",
              "INSERT INTO V VALUES (1234567, -9876543210, 2.5, 12345.67, 'hello world', "
              "'2024-03-05', '2024-03-05 12:30:45', X'0A0B0C', -12, 30000, 1, '12:30:45', "
              "'abc')"}) {
            ASSERT_EQ(vexa_exec_direct(stmt_, sql), 0) << code();
        }
    }
    void open_row()
    {
        ASSERT_EQ(
            vexa_exec_direct(stmt_, "SELECT I, B, D, N, S, DT, TS, BN, T1, S2, BT, TM, C8 FROM V"),
            0)
            << code();
        ASSERT_EQ(vexa_fetch(stmt_, nullptr), 0) << code();
        ASSERT_EQ(stmt_->rs_form, form_);
    }
    // (column, C type) -> the answer of a length query.
    std::map<std::pair<uint16_t, int16_t>, Answer> ask_all()
    {
        std::map<std::pair<uint16_t, int16_t>, Answer> out;
        open_row();
        for (uint16_t col = 1; col <= kNCols; col++) {
            for (int16_t ct : all_ctypes()) {
                int64_t ind = -99;
                const int32_t rc = vexa_get_data(stmt_, col, ct, nullptr, 0, &ind);
                out[{col, ct}] = Answer{rc, ind, code()};
            }
        }
        EXPECT_EQ(vexa_close_cursor(stmt_), 0);
        return out;
    }
    uint8_t form_ = 0;
};

TEST_F(LengthQuery, SameAnswerOnBothRoadsAndTheBufferItSizesTakesTheValue)
{
    std::map<std::pair<uint16_t, int16_t>, Answer> by_form[2];
    for (int f = 0; f < 2; f++) {
        form_ = f == 0 ? 0 : 2;
        start(form_);
        by_form[f] = ask_all();

        // Text and bytes: a buffer of the answered length (and room for the zero
        // the C type ends with) takes the whole value in one piece.
        struct Sized {
            int16_t ctype;
            int64_t end;  // bytes of the terminating zero
        };
        for (const Sized& s : {Sized{VSQL_C_NCHAR, 1}, Sized{VSQL_C_CHAR, 0},
                               Sized{VSQL_C_WCHAR, 2}, Sized{VSQL_C_BINARY, 0}}) {
            for (uint16_t col = 1; col <= kNCols; col++) {
                const Answer a = by_form[f][{col, s.ctype}];
                if (a.rc != 1 || a.ind < 0) {
                    continue;
                }
                SCOPED_TRACE(std::string(kColumns[col - 1]) + " as C type " +
                             std::to_string(s.ctype) + (form_ == 0 ? ", rows" : ", blocks"));
                EXPECT_EQ(a.code, 70004);
                open_row();
                std::vector<uint8_t> buf(static_cast<size_t>(a.ind + s.end) + 1, 0xEE);
                int64_t ind = 0;
                EXPECT_EQ(vexa_get_data(stmt_, col, s.ctype, buf.data(), a.ind + s.end, &ind), 0)
                    << code();
                EXPECT_EQ(ind, a.ind);
                EXPECT_EQ(buf[static_cast<size_t>(a.ind + s.end)], 0xEE);
                ASSERT_EQ(vexa_close_cursor(stmt_), 0);
            }
        }
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
    for (const auto& [key, rows] : by_form[0]) {
        SCOPED_TRACE(std::string(kColumns[key.first - 1]) + " as C type " +
                     std::to_string(key.second));
        const Answer blocks = by_form[1][key];
        EXPECT_EQ(rows.rc, blocks.rc);
        EXPECT_EQ(rows.ind, blocks.ind);
        EXPECT_EQ(rows.code, blocks.code);
    }
    // The integer as text: the characters it needs, not the bytes of its cell.
    EXPECT_EQ((by_form[1][{1, VSQL_C_NCHAR}]), (Answer{1, 7, 70004}));
    EXPECT_EQ((by_form[1][{1, VSQL_C_WCHAR}]), (Answer{1, 14, 70004}));
}

}  // namespace
