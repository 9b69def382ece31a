// Shared fixture of the JSON tests: an environment, an arena heap, a pool memory
// object (so leaks of result buffers show), a context, the code page guard, and
// short helpers that parse and print.
#ifndef JSON_TEST_UTIL_H
#define JSON_TEST_UTIL_H

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "json/json_int.h"
#include "xq/calc.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mbs.h"
#include "xq/mem.h"
#include "xq/xqstr.h"

namespace json_test {

// Gives the JSON tests their surroundings: numbers for the character sets, a guard that switches
// the global one for a scope, and a fixture that owns the environment, memory and parser context.
// SetUp creates these in order and leaves a ready context, which a test may initialise again with
// other options. The helpers load a text into that one context, run a library call and return the
// result as a code or a std::string. Because context, text buffer and character set are shared
// state, a new call replaces the input of the one before.
constexpr int32_t kGb = 0;
constexpr int32_t kUtf8 = 1;
constexpr int32_t kKorean = 2;

// Selects the database character set (the setting and the character walkers) for
// one test and restores both afterwards.
class Charset {
public:
    // Both old values are copied in the initialiser list, before the body overwrites them.
    explicit Charset(int32_t cs)
        : saved_ini_(ini_get_value2(nullptr, INI_PARA_GLOBAL_CHARSET)), saved_(global_calc_var)
    {
        ini_set_value(INI_PARA_GLOBAL_CHARSET, cs);
        global_calc_var.code_page = cs;
        // The walkers are chosen again after the code page has changed; called earlier, they would
        // be set up for the old one. The destructor keeps the same order.
        xq_init_mb_char_fun(nullptr);
        xq_init_mb_char_fun_ex();
    }
    ~Charset()
    {
        ini_set_value(INI_PARA_GLOBAL_CHARSET, saved_ini_);
        global_calc_var = saved_;
        xq_init_mb_char_fun(nullptr);
        xq_init_mb_char_fun_ex();
    }
    // A copy would run the restoring destructor a second time, perhaps after another guard had
    // changed the setting.
    Charset(const Charset&) = delete;
    Charset& operator=(const Charset&) = delete;

private:
    int32_t saved_ini_;
    calc_dll_var saved_;
};

inline std::string
bytes_of(const char* p, uint32_t n)
{
    // Building a std::string from a null pointer with a length is undefined, and a result buffer
    // can still be null after a failed call.
    return p == nullptr ? std::string() : std::string(p, n);
}

class JsonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env_);
        heap_ = mem_heap_create_low(&env_, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
        ASSERT_NE(heap_, nullptr);
        memobj_ = rt_memobj_mem2_pool_create_low(&env_, "json test", RT_MEMOBJ_NO_PARENT, 1 << 16,
                                                 1 << 16, 0, 0, 0, nullptr, __FILE__, __LINE__);
        ASSERT_NE(memobj_, nullptr);
        ctx_.reset(new jlpca);
        init(JSON_OUT_JSONB, 1, 1);
    }
    void TearDown() override
    {
        // The context goes first because it was given the heap and the memory object, and both of
        // those go before the environment they were created with.
        jlpca_deinit(ctx_.get());
        rt_memobj_destroy(&env_, memobj_);
        mem_heap_free(&env_, heap_);
    }

    void init(uint32_t kind, uint32_t mode, uint32_t crc)
    {
        jlpca_init_simple(&env_, ctx_.get(), heap_, memobj_, kind, mode, crc);
    }

    // Parses text into a tree with the context's current options.
    int32_t parse(const std::string& text, json_node** tree)
    {
        // The context receives a pointer into this member, so the copy keeps the bytes alive when
        // the caller passes a temporary.
        text_ = text;
        int32_t rc = jlpca_reinit(ctx_.get(), text_.data(), (uint32_t)text_.size());
        if (rc != 0) {
            return rc;
        }
        return json_flex(ctx_.get(), tree);
    }

    int32_t check(const std::string& text)
    {
        text_ = text;
        // The result of the reload is not looked at here, unlike in parse; the code returned is
        // that of the checking parser.
        jlpca_reinit(ctx_.get(), text_.data(), (uint32_t)text_.size());
        return jcheck_flex(ctx_.get());
    }

    // The tree as text (format, level 1, escape mode 2); "" and rc on failure.
    std::string print(json_node* node, uint32_t format = 0, int32_t* rc_out = nullptr)
    {
        xqstr* s = xqstr_create(&env_, memobj_, 64);
        int32_t rc = json_to_string(ctx_.get(), memobj_, s, node, format, 1, 0, 2);
        std::string out;
        if (rc == 0) {
            // The bytes are copied out before the xqstr is freed below.
            out = std::string(xqstr_getstr(&env_, memobj_, s), s->len);
        }
        xqstr_free(&env_, memobj_, s);
        if (rc_out != nullptr) {
            *rc_out = rc;
        }
        return out;
    }

    // str_to_json_jsonb on text: rc and the bytes.
    int32_t convert(const std::string& text, std::string* out, uint32_t blanks = 0,
                    uint32_t tolerant = 0)
    {
        text_ = text;
        // Starts as null so that a call that fails without setting it yields an empty string.
        char* buf = nullptr;
        uint32_t len = 0;
        int32_t rc = str_to_json_jsonb(ctx_.get(), text_.data(), (uint32_t)text_.size(), blanks,
                                       tolerant, &buf, &len);
        *out = bytes_of(buf, len);
        json_memobj_free(&env_, memobj_, buf);
        return rc;
    }

    int32_t print_jsonb(const std::string& data, uint32_t format, uint32_t quote, std::string* out)
    {
        char* buf = nullptr;
        uint32_t len = 0;
        int32_t rc = jsonb_to_string(&env_, memobj_, data.data(), (uint32_t)data.size(), format,
                                     quote, &buf, &len);
        *out = bytes_of(buf, len);
        json_memobj_free(&env_, memobj_, buf);
        return rc;
    }

    xqenv env_;
    mem_heap* heap_ = nullptr;
    rt_memobj* memobj_ = nullptr;
    std::unique_ptr<jlpca> ctx_;
    std::string text_;
};

inline uint32_t
word_at(const std::string& b, size_t off)
{
    uint32_t v;
    // memcpy allows an offset that is not aligned to four. The value comes in host byte order, and
    // the caller must make sure that off + 4 bytes exist.
    memcpy(&v, b.data() + off, 4);
    return v;
}

}  // namespace json_test

#endif
