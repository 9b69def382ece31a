// Helpers of the message tests: a heap message buffer, and an answer assembled
// the way a server writes it (header fields at their offsets, the error part by
// the server-side writer, body fields appended).
#ifndef XQ_TEST_MSG_UTIL_H
#define XQ_TEST_MSG_UTIL_H

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "xq/cpu.h"
#include "xq/mem.h"
#include "vexa/vexa_msg_int.h"
#include "xqvexa.h"

class MsgBuf {
public:
    MsgBuf() : b_(new msgbuf) { msgbuf_init(b_.get(), MSGBUF_KIND_OTHER); }
    ~MsgBuf() { msgbuf_free_tail(b_.get()); }
    MsgBuf(const MsgBuf&) = delete;
    MsgBuf& operator=(const MsgBuf&) = delete;
    msgbuf* get() { return b_.get(); }
    msgbuf* operator->() { return b_.get(); }
    const msgbuf& operator*() const { return *b_; }

    // The request as one block.
    std::vector<uint8_t> request() const
    {
        std::vector<uint8_t> out(b_->total_len);
        msgbuf_copy_out(b_.get(), out.data(), static_cast<uint32_t>(out.size()));
        return out;
    }
    void receive(const std::vector<uint8_t>& a)
    {
        msgbuf_set_recv(b_.get(), a.data(), static_cast<uint32_t>(a.size()));
    }

private:
    std::unique_ptr<msgbuf> b_;
};

inline void*
mem_malloc_lib(size_t n)
{
    return mem_malloc_ex(vexa_mdl_get_env(), n, __FILE__, __LINE__);
}

class Answer {
public:
    Answer() : m_(64, 0) { stmtid(0xFFFFFFFFu); }
    Answer& ret(uint16_t v) { return h2(4, v); }
    Answer& sql(int32_t v) { return h4(10, static_cast<uint32_t>(v)); }
    Answer& stmtid(uint32_t v) { return h4(0, v); }
    Answer& h1(uint32_t off, uint8_t v)
    {
        m_[off] = v;
        return *this;
    }
    Answer& h2(uint32_t off, uint16_t v)
    {
        cpu_write_2bytes(m_.data() + off, v);
        return *this;
    }
    Answer& h4(uint32_t off, uint32_t v)
    {
        cpu_write_4bytes(m_.data() + off, v);
        return *this;
    }
    // The error part; must come before any other body field.
    Answer& err(const std::string& text)
    {
        std::vector<uint8_t> tmp(64 + 16 + text.size() + 64, 0);
        uint32_t len = msg_set_errmsg(tmp.data(), 0, "", "", "", text.c_str());
        m_.insert(m_.end(), tmp.begin() + 64, tmp.begin() + len);
        has_err_ = true;
        return *this;
    }
    // Bytes added at the end through resize and memcpy: the optimized build's bounds
    // check misreads vector::insert of a few bytes after a 64-byte head.
    void append(const uint8_t* p, size_t n)
    {
        if (n == 0) {
            return;
        }
        const size_t at = m_.size();
        m_.resize(at + n);
        memcpy(m_.data() + at, p, n);
    }
    Answer& u8(uint8_t v)
    {
        m_.push_back(v);
        return *this;
    }
    Answer& u16(uint16_t v)
    {
        uint8_t b[2];
        cpu_write_2bytes(b, v);
        append(b, 2);
        return *this;
    }
    Answer& u32(uint32_t v)
    {
        uint8_t b[4];
        cpu_write_4bytes(b, v);
        append(b, 4);
        return *this;
    }
    Answer& u64(uint64_t v)
    {
        uint8_t b[8];
        cpu_write_lint64(b, v);
        append(b, 8);
        return *this;
    }
    Answer& raw(const void* p, size_t n)
    {
        const auto* c = static_cast<const uint8_t*>(p);
        append(c, n);
        return *this;
    }
    Answer& text(const std::string& s)
    {
        u32(static_cast<uint32_t>(s.size()));
        return raw(s.data(), s.size());
    }
    Answer& text1(const std::string& s)
    {
        u8(static_cast<uint8_t>(s.size()));
        return raw(s.data(), s.size());
    }
    // An extra-information block after the body.
    Answer& extra(const std::string& name, const std::string& target)
    {
        extra_name_ = name;
        extra_target_ = target;
        has_extra_ = true;
        return *this;
    }
    std::vector<uint8_t> build() const
    {
        std::vector<uint8_t> m = m_;
        if (has_extra_) {
            cpu_write_2bytes(m.data() + 16, static_cast<uint16_t>(m.size()));
            uint8_t b[4];
            cpu_write_4bytes(b, static_cast<uint32_t>(extra_name_.size()));
            m.insert(m.end(), b, b + 4);
            m.insert(m.end(), extra_name_.begin(), extra_name_.end());
            cpu_write_4bytes(b, static_cast<uint32_t>(extra_target_.size()));
            m.insert(m.end(), b, b + 4);
            m.insert(m.end(), extra_target_.begin(), extra_target_.end());
        }
        cpu_write_4bytes(m.data() + 6, static_cast<uint32_t>(m.size() - 64));
        return m;
    }

private:
    std::vector<uint8_t> m_;
    bool has_err_ = false;  // for readers of a test: set once err() ran
    bool has_extra_ = false;
    std::string extra_name_, extra_target_;
};

#endif
