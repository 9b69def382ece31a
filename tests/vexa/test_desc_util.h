// Descriptor and column-attribute tests: a session with the peer's SQLite mode
// and a small schema, or with scripted column descriptions; buffers with guard
// bytes behind their stated length; readers of a descriptor's diagnostics.
#ifndef XQ_TEST_DESC_UTIL_H
#define XQ_TEST_DESC_UTIL_H

#include <string.h>

#include <string>
#include <vector>

#include "test_execute_util.h"
#include "vexa/vexa_desc_int.h"
#include "xq/ucvt.h"
#include "xqvexa.h"

namespace xqdesc {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kSlack = 16;

// A caller's buffer of n bytes followed by guard bytes that must stay intact.
struct Buf {
    explicit Buf(size_t len) : n(len), mem(len + kSlack, kGuard) {}
    char* data() { return reinterpret_cast<char*>(mem.data()); }
    bool intact() const
    {
        for (size_t i = n; i < mem.size(); i++) {
            if (mem[i] != kGuard) {
                return false;
            }
        }
        return true;
    }
    bool untouched() const
    {
        for (uint8_t b : mem) {
            if (b != kGuard) {
                return false;
            }
        }
        return true;
    }
    std::string str() const
    {
        size_t i = 0;
        while (i < n && mem[i] != 0) {
            i++;
        }
        return std::string(reinterpret_cast<const char*>(mem.data()), i);
    }
    size_t n;
    std::vector<uint8_t> mem;
};

inline const char* const kSchema[] = {
    "CREATE TABLE EMP (ID INTEGER PRIMARY KEY, ENAME VARCHAR(20) NOT NULL, SAL DEC(10,2), "
    "NOTE VARCHAR(40))",
    "INSERT INTO EMP VALUES (1, 'ADAMS', 10.5, NULL)",
};

inline const std::string kEmpQuery = "SELECT ID, ENAME, SAL, NOTE FROM EMP";

// A column the scripted peer describes: type code, length, scale word, name.
inline xqpeer::Column
col(const std::string& name, uint32_t type, uint32_t len, uint32_t scale,
    const std::string& type_name)
{
    xqpeer::Column c;
    c.name = name;
    c.type = type;
    c.len = len;
    c.scale = scale;
    c.type_name = type_name;
    return c;
}

// Scale word of an interval type: the qualifier in bits 8-15, the leading
// precision in bits 4-7, the fraction digits in bits 0-3.
constexpr uint32_t
iv(uint32_t qual, uint32_t lead = 2, uint32_t frac = 6)
{
    return qual << 8 | lead << 4 | frac;
}

inline const std::string kTypesQuery = "SELECT TYPES";

// A query over the types SQLite cannot declare: intervals, BINARY, VARBINARY,
// BLOB, CLOB, and an interval with a qualifier out of range.
inline xqpeer::Config
typed_script()
{
    xqpeer::Config cfg;
    xqpeer::Result q;
    q.columns = {
        col("DS", 21, 24, iv(6), "INTERVAL DAY TO SECOND"),
        col("YR", 20, 24, iv(0, 2, 0), "INTERVAL YEAR"),
        col("BIN", 17, 8, 0, "BINARY"),
        col("VBIN", 18, 16, 0, "VARBINARY"),
        col("BL", 12, 0x7FFFFFFF, 0, "BLOB"),
        col("CL", 19, 0x7FFFFFFF, 0, "CLOB"),
        col("ODD", 21, 24, iv(13), "INTERVAL"),
        col("N", 7, 4, 0, "INT"),
    };
    q.ret_type = 160;
    cfg.script[kTypesQuery] = q;
    xqpeer::Result upd;
    upd.ret_type = 159;
    upd.row_count = 0;
    cfg.script["UPDATE T SET A = 1"] = upd;
    return cfg;
}

}  // namespace xqdesc

class DescLib : public ExecuteLib {
protected:
    void TearDown() override
    {
        for (vhandle h : explicit_) {
            vexa_free_handle(VSQL_HANDLE_DESC, h);
        }
        explicit_.clear();
        ExecuteLib::TearDown();
    }
    // A session with the SQLite mode and the schema made.
    void open_sqlite()
    {
        con_->local_code = PG_UTF8;
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.users = {{"SYSDBA", "secret"}};
        open(cfg);
        ASSERT_NE(stmt_, nullptr);
        for (const char* sql : xqdesc::kSchema) {
            ASSERT_EQ(vexa_exec_direct(stmt_, sql), 0) << stmt_text();
        }
    }
    void open_script()
    {
        con_->local_code = PG_UTF8;
        xqpeer::Config cfg = xqdesc::typed_script();
        cfg.users = {{"SYSDBA", "secret"}};
        open(cfg);
        ASSERT_NE(stmt_, nullptr);
    }
    // The statement prepared on the server, its IRD and IPD filled.
    void prepare(const std::string& sql)
    {
        ASSERT_EQ(vexa_prepare(stmt_, sql.c_str()), 0) << stmt_text();
        if (stmt_is_prepared(stmt_) == 1) {
            ASSERT_GE(vexa_reprepare(stmt_), 0) << stmt_text();
        }
    }
    vhdesc_t* alloc_desc()
    {
        vhandle h = nullptr;
        EXPECT_EQ(vexa_alloc_handle(VSQL_HANDLE_DESC, con_, &h), 0);
        explicit_.push_back(h);
        return static_cast<vhdesc_t*>(h);
    }
    std::string stmt_text(int32_t n = 1)
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, n);
        return r != nullptr && stmt_->diag.count >= n ? std::string(r->text) : std::string();
    }
    static int32_t dcode(vhdesc_t* d, int32_t n = 1)
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&d->diag, n);
        return r != nullptr && d->diag.count >= n ? r->code : 0;
    }
    std::vector<vhandle> explicit_;
};

#endif
