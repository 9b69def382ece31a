// The column-key answer: checked before it is read, read only when whole.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_msg_util.h"
#include "vexa/vexa_fenc_int.h"
#include "vexa/vexa_msg.h"

namespace {

// Checks the request and answer that fetch a column key, and the screening of floating-point
// values. This helper writes a 4-byte cipher, a 2-byte key length and the key; the stated length
// and the bytes present are separate arguments, so a case can cut the key short. Each case builds
// the request, puts the answer in the same buffer, then runs the validator and the parser, each
// with its own expected result.
std::vector<uint8_t>
feck_answer(uint32_t cipher, uint16_t n, size_t bytes)
{
    return Answer().ret(80).u32(cipher).u16(n).raw(std::string(bytes, 'k').data(), bytes).build();
}

TEST(MsgFenc, ColumnKeyAnswer)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> answer;
        int32_t valid;
        int32_t parsed;
    };
    // A length of 1025 is refused although its bytes are all there, and a stated 256 with 255
    // present is refused as cut. Five bytes miss the 6-byte head by one. A refusal is a valid
    // frame, so only the parser returns its -2007.
    const Case cases[] = {
        {"key of 256 bytes", feck_answer(2052, 256, 256), VEXA_W_SUCCESS, VEXA_W_SUCCESS},
        {"key of 1024 bytes", feck_answer(2052, 1024, 1024), VEXA_W_SUCCESS, VEXA_W_SUCCESS},
        {"key past 1024 bytes", feck_answer(2052, 1025, 1025), VEXA_E_COMM_MSG, VEXA_E_COMM_MSG},
        {"key cut", feck_answer(2052, 256, 255), VEXA_E_COMM_MSG, VEXA_E_COMM_MSG},
        {"five bytes", Answer().ret(80).u32(1).u8(0).build(), VEXA_E_COMM_MSG, VEXA_E_COMM_MSG},
        {"refusal", Answer().ret(80).sql(-2007).err("no key").build(), VEXA_W_SUCCESS, -2007},
    };
    vexa_cnvt_info cnvt{1, 1, 1, 0, 0};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MsgBuf b;
        ASSERT_EQ(vexa_req_fe_get_feck(b.get(), 77), VEXA_W_SUCCESS);
        const std::vector<uint8_t> req = b.request();
        EXPECT_EQ(cpu_read_2bytes(req.data() + 4), 80);
        EXPECT_EQ(req.size(), 68u);
        EXPECT_EQ(cpu_read_4bytes(req.data() + 64), 77u);
        b.receive(k.answer);
        EXPECT_EQ(vexa_msg_validate(80, b.get(), nullptr), k.valid);
        char text[NMSG_ERR_OUT_MAX];
        uint8_t key[VEXA_FE_FECK_MAX];
        uint32_t cipher = 0, len = 0;
        // Called even after the validator has refused the answer, so the parser must find the
        // damage itself before copying into key.
        EXPECT_EQ(vexa_resp_fe_get_feck(b.get(), &cnvt, text, &cipher, &len, key), k.parsed);
        if (k.parsed == VEXA_W_SUCCESS) {
            EXPECT_EQ(cipher, 2052u);
            // The key length follows the 64-byte header and the 4-byte cipher, at offset 68.
            EXPECT_EQ(len, cpu_read_2bytes(k.answer.data() + 68));
        } else if (k.parsed < 0 && k.parsed != VEXA_E_COMM_MSG) {
            EXPECT_STREQ(text, "no key");
        }
    }
}

TEST(MsgFenc, FloatingValuesThatCannotBeSearched)
{
    const float fnan = NAN, finf = -INFINITY, fone = 1.0f;
    const double dnan = NAN, dinf = INFINITY, done = 2.5;
    uint8_t b[8];
    memcpy(b, &fnan, 4);
    EXPECT_EQ(vexa_gore_overflow_check(b, 10), VEXA_E_FE_OVERFLOW);
    memcpy(b, &finf, 4);
    EXPECT_EQ(vexa_gore_overflow_check(b, 10), VEXA_E_FE_OVERFLOW);
    memcpy(b, &fone, 4);
    EXPECT_EQ(vexa_gore_overflow_check(b, 10), VEXA_W_SUCCESS);
    memcpy(b, &dnan, 8);
    EXPECT_EQ(vexa_gore_overflow_check(b, 11), VEXA_E_FE_OVERFLOW);
    memcpy(b, &dinf, 8);
    EXPECT_EQ(vexa_gore_overflow_check(b, 11), VEXA_E_FE_OVERFLOW);
    // The buffer still holds the infinity from the step above, so success shows that type 7 is not
    // examined as floating point. The check has to stay before the next copy.
    EXPECT_EQ(vexa_gore_overflow_check(b, 7), VEXA_W_SUCCESS);
    memcpy(b, &done, 8);
    EXPECT_EQ(vexa_gore_overflow_check(b, 11), VEXA_W_SUCCESS);
}

}  // namespace
