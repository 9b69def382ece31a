#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "fldr_test_env.h"

namespace {

using fldr_test::Inst;

struct CvtCase {
    const char* name;
    uint32_t svr;
    int32_t local;
    std::string src;
    uint32_t cap;
    int32_t rc;
    std::string out;
};

// "表" is E8 A1 A8 in UTF-8, B1 ED in GB18030 and GBK.
const CvtCase kCvt[] = {
    {"utf8 to gb18030", 1, 10, "T\xe8\xa1\xa8", 128, 0, "T\xb1\xed"},
    {"gb18030 to utf8", 10, 1, "T\xb1\xed", 128, 0, "T\xe8\xa1\xa8"},
    {"gb18030 to gbk", 10, 2, "T\xb1\xed", 128, 0, "T\xb1\xed"},
    {"same code copied", 1, 1, "T\xe8\xa1\xa8", 128, 0, "T\xe8\xa1\xa8"},
    {"other pair copied", 3, 6, "ab", 128, 0, "ab"},
    {"cut by capacity", 1, 1, "abcdef", 4, -1, ""},
    {"does not fit", 1, 10, "T\xe8\xa1\xa8", 2, -1, ""},
    {"broken source", 1, 10, "T\xe8\xa1", 128, -1, ""},
};

TEST(FldrTabInfo, ServerTextIsConvertedWholeOrRefused)
{
    for (const auto& c : kCvt) {
        SCOPED_TRACE(c.name);
        Inst inst;
        inst->opts.silent = 1;
        inst->server_code = c.svr;
        inst->opts.local_code = c.local;
        char dst[130];
        memset(dst, 0x7E, sizeof(dst));
        uint32_t len = 999;
        EXPECT_EQ(fldr_cvt_data_from_svr(inst.get(), c.src.data(),
                                         static_cast<uint32_t>(c.src.size()), c.cap, dst, &len),
                  c.rc);
        EXPECT_EQ(static_cast<uint8_t>(dst[c.cap]), 0x7E);  // nothing past the capacity
        if (c.rc == 0) {
            EXPECT_EQ(std::string(dst, len), c.out);
        } else {
            EXPECT_EQ(len, 999u);
            EXPECT_EQ(inst->diag.first.recs[0].code, -65043);
        }
    }
}

}  // namespace
