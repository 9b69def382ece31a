// The peer's SQLite mode over the raw protocol: statements of every column type
// checked against the same statements run on SQLite directly, parameter arrays,
// FETCH windows, rows in packed blocks when the client asks for them,
// transactions, and the errors SQLite reports.
#include <gtest/gtest.h>
#include <time.h>
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/local_now.h"
#include "peer_client.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

using namespace peer_test;
using xqpeer::Column;
using xqpeer::Config;
using xqpeer::MsgReader;
using xqpeer::MsgWriter;
using xqpeer::Peer;

extern char** environ;

namespace {

// One cell: "NULL", or the value as text.
using Row = std::vector<std::string>;

std::string
hex(const uint8_t* p, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof(b), "%02X", p[i]);
        s += b;
    }
    return s;
}

// The text of a value in the server's stored form of type t.
std::string
server_text(const Column& c, const uint8_t* p, size_t n)
{
    char buf[96];
    switch (c.type) {
    case 3:
    case 5:
        return std::to_string(c.type == 3 ? cpu_read_1byte(p)
                                          : static_cast<int8_t>(cpu_read_1byte(p)));
    case 6:
        return std::to_string(static_cast<int16_t>(cpu_read_2bytes(p)));
    case 7:
        return std::to_string(static_cast<int32_t>(cpu_read_4bytes(p)));
    case 8:
        return std::to_string(static_cast<int64_t>(cpu_read_lint64(p)));
    case 10:
        snprintf(buf, sizeof(buf), "%.7g", static_cast<double>(cpu_read_float(p)));
        return buf;
    case 11:
        snprintf(buf, sizeof(buf), "%.15g", cpu_read_double(p));
        return buf;
    case 9: {
        xdec x;
        uint32_t len = 0;
        if (xdec_move_from_nrec(nullptr, &x, p, static_cast<uint16_t>(n)) != 0 ||
            xdec_to_char2(&x, buf, sizeof(buf) - 1, &len) != 0) {
            return "<bad decimal>";
        }
        return std::string(buf, len);
    }
    case 14:
    case 15:
    case 16: {
        if (n != static_cast<size_t>(xqtime_rec_len(static_cast<int32_t>(c.type)))) {
            return "<bad date-time length>";
        }
        int st = 0;
        xqtime v = xqtime_from_rec4(nullptr, p, static_cast<int32_t>(c.type), 0, 0, &st);
        std::string s;
        if (c.type != 15) {
            snprintf(buf, sizeof(buf), "%04d-%02d-%02d", xqtime_get_year(&v), xqtime_get_month(&v),
                     xqtime_get_day(&v));
            s = buf;
        }
        if (c.type != 14) {
            snprintf(buf, sizeof(buf), "%s%02d:%02d:%02d", c.type == 16 ? " " : "",
                     xqtime_get_hour(&v), xqtime_get_min(&v), xqtime_get_sec(&v));
            s += buf;
            if (xqtime_get_msec(&v) != 0) {
                snprintf(buf, sizeof(buf), ".%09d", xqtime_get_msec(&v));
                std::string f = buf;
                f.erase(f.find_last_not_of('0') + 1);
                s += f;
            }
        }
        return s;
    }
    case 17:
    case 18:
        return hex(p, n);
    default:
        return std::string(reinterpret_cast<const char*>(p), n);
    }
}

// The same cell read from SQLite directly, in the form its declared type gives.
std::string
direct_text(sqlite3_stmt* st, int i, uint32_t type)
{
    char buf[96];
    if (sqlite3_column_type(st, i) == SQLITE_NULL) {
        return "NULL";
    }
    if (type == 10) {
        snprintf(buf, sizeof(buf), "%.7g",
                 static_cast<double>(static_cast<float>(sqlite3_column_double(st, i))));
        return buf;
    }
    if (type == 11) {
        snprintf(buf, sizeof(buf), "%.15g", sqlite3_column_double(st, i));
        return buf;
    }
    if (type == 17 || type == 18) {
        return hex(static_cast<const uint8_t*>(sqlite3_column_blob(st, i)),
                   static_cast<size_t>(sqlite3_column_bytes(st, i)));
    }
    const unsigned char* t = sqlite3_column_text(st, i);
    return std::string(reinterpret_cast<const char*>(t),
                       static_cast<size_t>(sqlite3_column_bytes(st, i)));
}

// A server decimal and SQLite's value agree when they are the same number at the
// declared scale.
bool
same_cell(const Column& c, const std::string& server, const std::string& direct)
{
    if (c.type == 1 && direct != "NULL" && direct.size() < c.len) {
        // The peer gives a CHAR(n) value its n bytes, SQLite what it was given.
        return server == direct + std::string(c.len - direct.size(), ' ');
    }
    if (c.type != 9 || server == "NULL" || direct == "NULL") {
        return server == direct;
    }
    double a = strtod(server.c_str(), nullptr);
    double b = strtod(direct.c_str(), nullptr);
    double unit = pow(10.0, -static_cast<double>(c.scale)) / 2;
    return fabs(a - b) <= unit;
}

class Direct {
public:
    Direct() { sqlite3_open(":memory:", &db_); }
    ~Direct() { sqlite3_close(db_); }
    // Runs sql; the rows of a query as text by the types the peer described.
    int run(const std::string& sql, const std::vector<Column>& cols, std::vector<Row>* rows,
            int* changes)
    {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
        if (rc != SQLITE_OK) {
            return rc;
        }
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Row r;
            for (int i = 0; i < sqlite3_column_count(st); i++) {
                r.push_back(
                    direct_text(st, i, i < static_cast<int>(cols.size()) ? cols[i].type : 2));
            }
            rows->push_back(r);
        }
        sqlite3_finalize(st);
        *changes = sqlite3_changes(db_);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    sqlite3* db() { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// One answer taken apart: code, text, counts, descriptions and rows.
struct Answer {
    int32_t code = 0;
    std::string text;
    uint16_t ret = 0;
    uint64_t count = 0;  // affected rows, or the result's total
    std::vector<Column> cols;
    std::vector<Row> rows;
};

// Row records of n columns from rd on: u16 length, 12-byte row id, offsets,
// then the fields.
bool
read_records(const Bytes& m, size_t pos, uint32_t n, const std::vector<Column>& cols,
             std::vector<Row>* rows)
{
    for (uint32_t k = 0; k < n; k++) {
        if (pos + 2 > m.size()) {
            return false;
        }
        size_t len = cpu_read_2bytes(m.data() + pos);
        size_t at = pos + 2 + 12 + 2 * cols.size();
        Row r;
        for (size_t c = 0; c < cols.size(); c++) {
            if (at + 2 > m.size()) {
                return false;
            }
            // The offset table points at each field.
            if (len != 0 && cpu_read_2bytes(m.data() + pos + 14 + 2 * c) != at - pos) {
                return false;
            }
            uint16_t l = cpu_read_2bytes(m.data() + at);
            if (l == 0xFFFE) {
                r.push_back("NULL");
                at += 2;
                continue;
            }
            size_t vl = l, hd = 2;
            if (l == 0xFFFF) {
                vl = cpu_read_4bytes(m.data() + at + 2);
                hd = 6;
            }
            if (at + hd + vl > m.size()) {
                return false;
            }
            r.push_back(server_text(cols[c], m.data() + at + hd, vl));
            at += hd + vl;
        }
        if (len != 0 && len != at - pos) {
            return false;
        }
        rows->push_back(r);
        pos = at;
    }
    return pos == m.size();
}

// Cell r of a block column as text, the way server_text reads the same value in
// its stored form.
std::string
cell_text(const Column& c, const bdta3_col* col, uint32_t r)
{
    const uint32_t pr = col->row_sel != nullptr ? col->row_sel[r] : r;
    if (col->all_not_null == 0 && col->data->states[pr] == 0) {
        return "NULL";
    }
    const uint8_t* v = static_cast<const uint8_t*>(col->data->values);
    char buf[96];
    switch (c.type) {
    case 3:
    case 5:
    case 6:
    case 7: {
        int32_t x = 0;
        memcpy(&x, v + 4 * pr, 4);
        return std::to_string(x);
    }
    case 8: {
        int64_t x = 0;
        memcpy(&x, v + 8 * pr, 8);
        return std::to_string(x);
    }
    case 10: {
        float x = 0;
        memcpy(&x, v + 4 * pr, 4);
        snprintf(buf, sizeof(buf), "%.7g", static_cast<double>(x));
        return buf;
    }
    case 11: {
        double x = 0;
        memcpy(&x, v + 8 * pr, 8);
        snprintf(buf, sizeof(buf), "%.15g", x);
        return buf;
    }
    case 9: {
        xdec x{};
        memcpy(&x, v + 30 * pr, 30);
        uint32_t len = 0;
        if (xdec_to_char2(&x, buf, sizeof(buf) - 1, &len) != 0) {
            return "<bad decimal>";
        }
        return std::string(buf, len);
    }
    case 14:
    case 15:
    case 16: {
        xqtime x{};
        memcpy(&x, v + 13 * pr, 13);
        uint8_t rec[16];
        int32_t n = xqtime_write_to_rec4(nullptr, &x, static_cast<int32_t>(c.type), rec, 0, 0);
        return n > 0 ? server_text(c, rec, static_cast<size_t>(n)) : "<bad date-time>";
    }
    default: {
        const bdta3_colstr& cell = static_cast<const bdta3_colstr*>(col->data->values)[pr];
        std::string b(cell.data, static_cast<size_t>(cell.len));
        b.append(static_cast<size_t>(cell.n_blanks > 0 ? cell.n_blanks : 0), ' ');
        return server_text(c, reinterpret_cast<const uint8_t*>(b.data()), b.size());
    }
    }
}

// Packages of the packed-block form back to back at p: their rows as text by the
// columns; *packages counts them. false when the chain is broken.
bool
read_blocks(const uint8_t* p, size_t len, const std::vector<Column>& cols, std::vector<Row>* rows,
            uint32_t* packages = nullptr)
{
    xqenv env;
    xqenv_init(&env);
    rt_memobj* m =
        rt_memobj_mem2_pool_create_low(&env, "sqlite blocks", RT_MEMOBJ_NO_PARENT, 1 << 16, 1 << 16,
                                       0, 0, 0, nullptr, __FILE__, __LINE__);
    if (m == nullptr) {
        return false;
    }
    bool ok = true;
    size_t at = 0;
    uint32_t count = 0;
    while (ok && at < len) {
        if (len - at < BDTA3_PKG_HEAD_LEN || bdta3_unpack_len(p + at) > len - at ||
            bdta3_unpack_len(p + at) == 0) {
            ok = false;
            break;
        }
        int32_t code = 0;
        bdta3* b = bdta3_unpack_low(&env, m, p + at, 0, 1, &code);
        if (b == nullptr || b->n_cols != cols.size()) {
            ok = false;
        }
        for (uint32_t i = 0; ok && i < b->n_rows; i++) {
            Row r;
            for (uint16_t c = 0; c < b->n_cols; c++) {
                EXPECT_EQ(static_cast<uint32_t>(b->types[c]), cols[c].type);
                r.push_back(cell_text(cols[c], &b->cols[c], i));
            }
            rows->push_back(r);
        }
        if (b != nullptr) {
            bdta3_free2(&env, m, b);
        }
        at += bdta3_unpack_len(p + at);
        count++;
    }
    rt_memobj_destroy(&env, m);
    if (packages != nullptr) {
        *packages = count;
    }
    return ok;
}

class PeerSqlite : public ::testing::Test {
protected:
    void SetUp() override { load_libs(); }

    bool start(Config cfg = Config())
    {
        cfg.deadline_ms = 60000;
        if (cfg.users.empty()) {
            cfg.users = {{"SYSDBA", "Secret#01"}};
        }
        cfg.sqlite = true;
        peer_ = std::make_unique<Peer>(cfg);
        if (!peer_->start()) {
            ADD_FAILURE() << peer_->why();
            return false;
        }
        return connect(&cl_);
    }

    bool connect(Client* cl, const std::string& user = "SYSDBA",
                 const std::string& pwd = "Secret#01", StartupInfo* got = nullptr)
    {
        StartupInfo info;
        Bytes a;
        const bool ok = cl->connect(peer_->port()) && cl->startup(StartupOpts(), &info) &&
                        cl->login(user, pwd, &a) == 0 && ret_of(a) == xqpeer::kRetLogin;
        if (got != nullptr) {
            *got = info;
        }
        return ok;
    }

    uint32_t alloc(Client& cl)
    {
        Bytes a;
        EXPECT_EQ(cl.exchange(req(3, 0xFFFFFFFFu, {{20, 1}}), &a), 0);
        return stmt_of(a);
    }

    // Takes apart an EXECUTE (or executing PREPARE) answer, a query's rows in row
    // records or, with blocks, in one package of the packed-block form.
    static Answer parse_exec(const Bytes& a, bool blocks = false)
    {
        Answer r;
        r.code = sqlcode_of(a);
        r.ret = cpu_read_2bytes(a.data() + 20);
        if (r.code < 0) {
            r.text = err_text(a);
            return r;
        }
        r.count = cpu_read_lint64(a.data() + 24);
        if (r.ret != 160) {
            EXPECT_FALSE(blocks);
            return r;
        }
        EXPECT_EQ(a[43], blocks ? 2u : 0u);
        MsgReader rd(a.data(), a.size(), 64);
        for (uint16_t i = 0; i < cpu_read_2bytes(a.data() + 22); i++) {
            Column c;
            EXPECT_TRUE(read_desc(rd, true, &c));
            r.cols.push_back(c);
        }
        const uint32_t n = cpu_read_4bytes(a.data() + 35);
        if (!blocks) {
            EXPECT_TRUE(read_records(a, rd.pos(), n, r.cols, &r.rows));
            return r;
        }
        uint32_t packages = 0;
        EXPECT_TRUE(read_blocks(a.data() + rd.pos(), rd.left(), r.cols, &r.rows, &packages));
        EXPECT_EQ(r.rows.size(), n);
        EXPECT_EQ(packages, n == 0 ? 0u : 1u);
        return r;
    }

    // Fetches what the EXECUTE answer left, in windows of step rows of at most
    // max_size bytes (0: no bound), in row records or packed blocks.
    void fetch_rest(Client& cl, uint32_t stmt, Answer* r, uint64_t step = 100, bool blocks = false,
                    uint32_t max_size = 0)
    {
        fetches_ = 0;
        for (int guard = 0; guard < 100000; guard++) {
            Bytes a;
            ASSERT_EQ(cl.exchange(fetch_req(stmt, r->rows.size(), step, max_size), &a), 0);
            if (sqlcode_of(a) == -7036) {
                return;
            }
            ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
            uint32_t n = cpu_read_4bytes(a.data() + 28);
            ASSERT_GT(n, 0u);
            ASSERT_LE(n, step);
            const size_t before = r->rows.size();
            if (blocks) {
                ASSERT_TRUE(read_blocks(a.data() + 64, a.size() - 64, r->cols, &r->rows));
            } else {
                ASSERT_TRUE(read_records(a, 64, n, r->cols, &r->rows));
            }
            ASSERT_EQ(r->rows.size() - before, n);
            fetches_++;
        }
    }

    // PREPARE with execution, in autocommit or not, fetched to the end.
    Answer direct(Client& cl, uint32_t stmt, const std::string& sql, uint8_t auto_cmt = 1)
    {
        return run_direct(cl, stmt, sql, auto_cmt, false, 100, 0);
    }

    // The same asking for packed blocks, fetched in windows of step rows of at most
    // max_size bytes.
    Answer direct_blocks(Client& cl, uint32_t stmt, const std::string& sql, uint64_t step = 100,
                         uint32_t max_size = 0)
    {
        return run_direct(cl, stmt, sql, 1, true, step, max_size);
    }

    Answer run_direct(Client& cl, uint32_t stmt, const std::string& sql, uint8_t auto_cmt,
                      bool blocks, uint64_t step, uint32_t max_size)
    {
        Bytes m = prepare_req(stmt, sql, 1);
        cpu_write_1byte(m.data() + 20, auto_cmt);
        cpu_write_1byte(m.data() + 35, blocks ? 2 : 0);
        Bytes a;
        EXPECT_EQ(cl.exchange(m, &a), 0);
        Answer r = parse_exec(a, blocks);
        if (r.ret == 160 && r.code == 0) {
            fetch_rest(cl, stmt, &r, step, blocks, max_size);
        }
        return r;
    }

    std::unique_ptr<Peer> peer_;
    Client cl_;
    int fetches_ = 0;  // FETCH answers with rows in the last fetch_rest
};

// An EXECUTE of a prepared statement with rows of parameters, all of one type
// each: values[row][param], nullptr for NULL.
struct Param {
    uint32_t type;
    uint32_t len;
    uint32_t scale;
};
Bytes
exec_req(uint32_t stmt, const std::vector<Param>& ps,
         const std::vector<std::vector<const Bytes*>>& rows, uint8_t auto_cmt = 1)
{
    MsgWriter w;
    w.h32(0, stmt);
    w.h16(4, 6);
    w.h8(20, auto_cmt);
    w.h16(21, static_cast<uint16_t>(ps.size()));
    w.h64(24, rows.size());
    w.h64(40, 0x7FFFFFFFFFFFFFFFull);
    for (const Param& p : ps) {
        w.u8(0);
        w.u32(p.type);
        w.u32(p.len);
        w.u32(p.scale);
    }
    for (const auto& row : rows) {
        for (const Bytes* v : row) {
            if (v == nullptr) {
                w.u16(0xFFFE);
            } else {
                w.u16(static_cast<uint16_t>(v->size()));
                w.bytes(v->data(), v->size());
            }
        }
    }
    w.finish();
    return w.msg();
}

Bytes
le32(int32_t v)
{
    Bytes b(4);
    cpu_write_4bytes(b.data(), static_cast<uint32_t>(v));
    return b;
}

Bytes
text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes
dec(const char* t, uint32_t prec, uint32_t scale)
{
    xdec x;
    uint8_t rec[32];
    uint16_t n = 0;
    EXPECT_EQ(xdec_from_char(&x, t, static_cast<uint32_t>(strlen(t))), 0);
    EXPECT_EQ(xdec_move_to_nrec_fld(nullptr, rec, &x, prec, scale, &n), 0);
    return Bytes(rec, rec + n);
}

Bytes
date(int y, int m, int d)
{
    xqtime v;
    EXPECT_EQ(xqtime_encode(nullptr, &v, y, m, d, 0, 0, 0, 0, XQTIME_NO_ZONE), 0);
    uint8_t rec[16];
    int32_t n = xqtime_write_to_rec4(nullptr, &v, 14, rec, 0, 0);
    return Bytes(rec, rec + n);
}

const char kCreate[] =
    "CREATE TABLE T(I INT PRIMARY KEY, B BIGINT, S SMALLINT, TI TINYINT, D DEC(18,4), R REAL, "
    "F DOUBLE, V VARCHAR(10), C CHAR(3), DT DATE, TM TIME, TS TIMESTAMP, BIN VARBINARY(8), BT BIT)";

struct StmtCase {
    const char* sql;
    uint16_t ret;
    int32_t code;  // 0, or the negative code of the answer
};
const StmtCase kStatements[] = {
    {kCreate, 129, 0},
    {"INSERT INTO T VALUES(1, 9000000000, -3, 7, 12345.6789, 1.5, 2.25, 'abc', 'xy', "
     "'2024-02-29', '13:45:10', '2024-02-29 13:45:10.25', x'00FF10', 1)",
     157, 0},
    {"INSERT INTO T VALUES(2, -1, 32767, -128, -0.0001, -2.5, 1e100, 'h\xC3\xA9llo', 'zzz', "
     "'1999-12-31', '00:00:00', '1999-12-31 23:59:59', x'', 0)",
     157, 0},
    {"INSERT INTO T(I) VALUES(3)", 157, 0},
    {"UPDATE T SET B = B + 1 WHERE I <= 2", 159, 0},
    {"SELECT * FROM T ORDER BY I", 160, 0},
    {"SELECT I, V FROM T WHERE I > 5", 160, 0},
    {"DELETE FROM T WHERE I = 3", 158, 0},
    {"SELECT COUNT(*) AS N, MAX(D) FROM T", 160, 0},
    {"INSERT INTO T(I) VALUES(1)", 157, -6612},
    {"SELEC 1", 129, -2007},
    {"SELECT NOPE FROM T", 129, -2111},
    {"INSERT INTO T(I, NOPE) VALUES(4, 1)", 129, -2111},
    {"SELECT * FROM NOPE", 129, -2104},
};

TEST_F(PeerSqlite, StatementsAnswerAsSqliteDirectly)
{
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    Direct sq;
    for (const StmtCase& c : kStatements) {
        SCOPED_TRACE(c.sql);
        Answer a = direct(cl_, stmt, c.sql);
        ASSERT_EQ(a.code, c.code) << a.text;
        std::vector<Row> rows;
        int changes = 0;
        int rc = sq.run(c.sql, a.cols, &rows, &changes);
        if (c.code != 0) {
            EXPECT_NE(rc, SQLITE_OK);
            // SQLite's own text travels in the error part.
            EXPECT_EQ(a.text, sqlite3_errmsg(sq.db()));
            continue;
        }
        ASSERT_EQ(rc, SQLITE_OK);
        EXPECT_EQ(a.ret, c.ret);
        if (c.ret != 160) {
            if (c.ret != 129) {
                EXPECT_EQ(a.count, static_cast<uint64_t>(changes));
            }
            continue;
        }
        EXPECT_EQ(a.count, rows.size());
        ASSERT_EQ(a.rows.size(), rows.size());
        for (size_t r = 0; r < rows.size(); r++) {
            ASSERT_EQ(a.rows[r].size(), rows[r].size());
            for (size_t k = 0; k < rows[r].size(); k++) {
                EXPECT_TRUE(same_cell(a.cols[k], a.rows[r][k], rows[r][k]))
                    << "row " << r << " column " << a.cols[k].name << ": " << a.rows[r][k] << " vs "
                    << rows[r][k];
            }
        }
    }
}

struct DescCase {
    const char* col;
    uint32_t type;
    uint32_t len;
    uint32_t scale;
    const char* type_name;
};
const DescCase kDescs[] = {
    {"I", 7, 4, 0, "INT"},      {"B", 8, 8, 0, "BIGINT"},       {"S", 6, 2, 0, "SMALLINT"},
    {"TI", 5, 1, 0, "TINYINT"}, {"D", 9, 18, 4, "DEC"},         {"R", 10, 4, 0, "REAL"},
    {"F", 11, 8, 0, "DOUBLE"},  {"V", 2, 10, 0, "VARCHAR"},     {"C", 1, 3, 0, "CHAR"},
    {"DT", 14, 3, 0, "DATE"},   {"BIN", 18, 8, 0, "VARBINARY"}, {"BT", 3, 1, 0, "BIT"},
};

TEST_F(PeerSqlite, PrepareDescribesParametersAndColumnsFromDeclaredTypes)
{
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    ASSERT_EQ(direct(cl_, stmt, kCreate).code, 0);
    Bytes a;
    ASSERT_EQ(
        cl_.exchange(prepare_req(stmt, "SELECT * FROM T WHERE D > ? AND ? = V AND DT < ?", 0), &a),
        0);
    ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
    EXPECT_EQ(cpu_read_2bytes(a.data() + 20), 160u);
    ASSERT_EQ(cpu_read_2bytes(a.data() + 22), 3u);
    ASSERT_EQ(cpu_read_2bytes(a.data() + 24), 14u);
    MsgReader rd(a.data(), a.size(), 64);
    const uint32_t ptypes[] = {9, 2, 14};
    for (uint32_t t : ptypes) {
        Column p;
        ASSERT_TRUE(read_desc(rd, false, &p));
        EXPECT_EQ(p.type, t);
        EXPECT_EQ(p.dir, 0u);
    }
    std::vector<Column> cols(14);
    for (Column& c : cols) {
        ASSERT_TRUE(read_desc(rd, true, &c));
    }
    for (const DescCase& d : kDescs) {
        SCOPED_TRACE(d.col);
        const Column* c = nullptr;
        for (const Column& x : cols) {
            c = x.name == d.col ? &x : c;
        }
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->type, d.type);
        EXPECT_EQ(c->len, d.len);
        EXPECT_EQ(c->scale, d.scale);
        EXPECT_EQ(c->type_name, d.type_name);
    }
    EXPECT_EQ(rd.left(), 0u);
}

TEST_F(PeerSqlite, ParameterArraysInsertWholeAndFetchContinues)
{
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    ASSERT_EQ(direct(cl_, stmt,
                     "CREATE TABLE P(ID INT PRIMARY KEY, NAME VARCHAR(8), AMT DEC(10,2), DAY DATE)")
                  .code,
              0);
    Bytes a;
    ASSERT_EQ(cl_.exchange(prepare_req(stmt, "INSERT INTO P VALUES(?, ?, ?, ?)", 0), &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
    const std::vector<Param> ps = {{7, 4, 0}, {2, 8, 0}, {9, 10, 2}, {14, 3, 0}};
    std::vector<Bytes> store;
    store.reserve(2000);
    std::vector<std::vector<const Bytes*>> rows;
    for (int i = 0; i < 500; i++) {
        store.push_back(le32(i));
        const Bytes* id = &store.back();
        store.push_back(text("n" + std::to_string(i)));
        const Bytes* name = &store.back();
        char amt[32];
        snprintf(amt, sizeof(amt), "%d.%02d", i, i % 100);
        store.push_back(dec(amt, 10, 2));
        const Bytes* am = &store.back();
        store.push_back(date(2024, 1 + i % 12, 1 + i % 28));
        rows.push_back({id, i % 7 == 0 ? nullptr : name, am, &store.back()});
    }
    ASSERT_EQ(cl_.exchange(exec_req(stmt, ps, rows), &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
    EXPECT_EQ(cpu_read_lint64(a.data() + 24), 500u);

    // A duplicate key in the third row of an array leaves none of its rows.
    Bytes k1 = le32(1000), k2 = le32(1001), dup = le32(5), nm = text("x");
    ASSERT_EQ(cl_.exchange(exec_req(stmt, ps,
                                    {{&k1, &nm, nullptr, nullptr},
                                     {&k2, &nm, nullptr, nullptr},
                                     {&dup, &nm, nullptr, nullptr}}),
                           &a),
              0);
    EXPECT_EQ(sqlcode_of(a), -6612);
    EXPECT_NE(err_text(a).find("UNIQUE constraint failed"), std::string::npos) << err_text(a);

    uint32_t q = alloc(cl_);
    Answer r = direct(cl_, q, "SELECT ID, NAME, AMT, DAY FROM P ORDER BY ID");
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.count, 500u);
    EXPECT_GT(fetches_, 0);  // more rows than the EXECUTE answer carries
    ASSERT_EQ(r.rows.size(), 500u);
    EXPECT_EQ(r.rows[0], (Row{"0", "NULL", "0", "2024-01-01"}));
    EXPECT_EQ(r.rows[123], (Row{"123", "n123", "123.23", "2024-04-12"}));
    EXPECT_EQ(r.rows[499], (Row{"499", "n499", "499.99", "2024-08-24"}));

    // A parameter in the WHERE clause takes its column's type.
    ASSERT_EQ(cl_.exchange(prepare_req(q, "SELECT COUNT(*) FROM P WHERE AMT >= ?", 0), &a), 0);
    Bytes lim = dec("400.00", 10, 2);
    ASSERT_EQ(cl_.exchange(exec_req(q, {{9, 10, 2}}, {{&lim}}), &a), 0);
    Answer c = parse_exec(a);
    ASSERT_EQ(c.code, 0) << c.text;
    ASSERT_EQ(c.rows.size(), 1u);
    EXPECT_EQ(c.rows[0][0], "100");

    // FETCH past the end and on a closed cursor.
    ASSERT_EQ(cl_.exchange(fetch_req(q, 1, 10, 0), &a), 0);
    EXPECT_EQ(sqlcode_of(a), -7036);
    ASSERT_EQ(cl_.exchange(req(17, q), &a), 0);
    ASSERT_EQ(cl_.exchange(fetch_req(q, 0, 10, 0), &a), 0);
    EXPECT_EQ(sqlcode_of(a), xqpeer::kNoStmtCode);
}

// With the request's ignore-batch-errors flag each row of an array stands alone:
// the answer (code 121) stores the other rows and names each refused row with
// its position in the request, its code and its text; the request's maximum of
// batch errors stops the array at that many. Without the flag, or when every row
// fails, the array is refused whole.
TEST_F(PeerSqlite, ParameterArraysGoOnPastRefusedRowsWhenAsked)
{
    struct Refusal {
        uint32_t row;
        int32_t code;
    };
    struct Case {
        const char* name;
        std::vector<int32_t> keys;  // keys 1 and 2 are in the table before
        uint8_t ignore;
        uint32_t max_errors;
        int32_t code;  // the answer's
        uint64_t count;  // rows the answer says it stored
        std::vector<Refusal> refused;
        std::vector<std::string> stored;  // keys of the table after
    };
    const Case cases[] = {
        {"two duplicates among five rows",
         {10, 1, 11, 2, 12},
         1,
         0,
         121,
         3,
         {{1, -6612}, {3, -6612}},
         {"1", "2", "10", "11", "12"}},
        {"a value too long for its column",
         {10, -1, 11},
         1,
         0,
         121,
         2,
         {{1, -6108}},
         {"1", "2", "10", "11"}},
        {"a key twice in the array itself",
         {10, 10, 11},
         1,
         0,
         121,
         2,
         {{1, -6612}},
         {"1", "2", "10", "11"}},
        {"the maximum of errors stops the array",
         {10, 1, 11, 2, 12},
         1,
         1,
         121,
         1,
         {{1, -6612}},
         {"1", "2", "10"}},
        {"without the flag all rows or none", {10, 1, 11}, 0, 0, -6612, 0, {}, {"1", "2"}},
        {"every row refused", {1, 2}, 1, 0, -6612, 0, {}, {"1", "2"}},
    };
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    const std::vector<Param> ps = {{7, 4, 0}, {2, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(direct(cl_, stmt, "DROP TABLE IF EXISTS G").code, 0);
        ASSERT_EQ(direct(cl_, stmt, "CREATE TABLE G(K INT PRIMARY KEY, V VARCHAR(4))").code, 0);
        ASSERT_EQ(direct(cl_, stmt, "INSERT INTO G VALUES(1, 'a'), (2, 'b')").code, 0);
        Bytes a;
        ASSERT_EQ(cl_.exchange(prepare_req(stmt, "INSERT INTO G VALUES(?, ?)", 0), &a), 0);
        ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
        std::vector<Bytes> store;
        store.reserve(2 * c.keys.size());
        std::vector<std::vector<const Bytes*>> rows;
        for (int32_t k : c.keys) {
            // A key of -1 stands for a row whose text is longer than VARCHAR(4).
            store.push_back(le32(k < 0 ? 99 : k));
            const Bytes* key = &store.back();
            store.push_back(text(k < 0 ? "too long" : "v"));
            rows.push_back({key, &store.back()});
        }
        Bytes m = exec_req(stmt, ps, rows);
        cpu_write_1byte(m.data() + 49, c.ignore);
        cpu_write_4bytes(m.data() + 56, c.max_errors);
        ASSERT_EQ(cl_.exchange(m, &a), 0);
        ASSERT_EQ(sqlcode_of(a), c.code) << err_text(a);
        if (c.code == 121) {
            EXPECT_EQ(cpu_read_lint64(a.data() + 24), c.count);
            // After the 12-byte row id of an INSERT: a word, the count and the records.
            MsgReader rd(a.data(), a.size(), 64 + 12);
            uint32_t word = 0, k = 0;
            ASSERT_TRUE(rd.u32(&word) && rd.u32(&k));
            ASSERT_EQ(k, c.refused.size());
            for (const Refusal& f : c.refused) {
                uint32_t row = 0, code = 0;
                std::string why;
                ASSERT_TRUE(rd.u32(&row) && rd.u32(&code) && rd.text16(&why, 512));
                EXPECT_EQ(row, f.row);
                EXPECT_EQ(static_cast<int32_t>(code), f.code);
                EXPECT_FALSE(why.empty());
            }
            EXPECT_EQ(rd.left(), 0u);
        }
        Answer r = direct(cl_, alloc(cl_), "SELECT K FROM G ORDER BY K");
        ASSERT_EQ(r.code, 0) << r.text;
        std::vector<std::string> keys;
        for (const Row& row : r.rows) {
            keys.push_back(row[0]);
        }
        EXPECT_EQ(keys, c.stored);
    }
}

struct BadCase {
    const char* name;
    const char* sql;
    std::vector<Param> ps;
    Bytes value;
    int32_t code;
    const char* text;
};

TEST_F(PeerSqlite, BadStatementsAnswerErrorsAndTheConnectionGoesOn)
{
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    ASSERT_EQ(
        direct(cl_, stmt, "CREATE TABLE E(ID INT PRIMARY KEY, NAME VARCHAR(5) NOT NULL)").code, 0);
    ASSERT_EQ(direct(cl_, stmt, "INSERT INTO E VALUES(1, 'one')").code, 0);
    const BadCase cases[] = {
        {"syntax", "INSERT INTO E VALUE(?)", {{7, 4, 0}}, le32(1), -2007, "syntax error"},
        {"unique",
         "INSERT INTO E(ID, NAME) VALUES(?, 'x')",
         {{7, 4, 0}},
         le32(1),
         -6612,
         "UNIQUE constraint failed: E.ID"},
        {"too long",
         "INSERT INTO E VALUES(2, ?)",
         {{2, 5, 0}},
         text("sixsix"),
         -6108,
         "String truncated"},
        {"not null",
         "INSERT INTO E(ID) VALUES(?)",
         {{7, 4, 0}},
         le32(3),
         -6609,
         "NOT NULL constraint failed: E.NAME"},
        {"integer of a wrong length",
         "INSERT INTO E VALUES(?, 'x')",
         {{7, 4, 0}},
         text("ab"),
         xqpeer::kMalformedCode,
         "wrong length"},
        {"date of a wrong length",
         "INSERT INTO E VALUES(7, ?)",
         {{14, 3, 0}},
         text("ab"),
         xqpeer::kMalformedCode,
         "wrong length"},
        {"damaged decimal",
         "INSERT INTO E VALUES(7, ?)",
         {{9, 10, 2}},
         Bytes{0xFF, 0xFF, 0xFF},
         -6151,
         "Invalid decimal"},
        {"fewer values than markers",
         "INSERT INTO E VALUES(?, ?)",
         {{7, 4, 0}},
         le32(7),
         -9990,
         "parameters: 2 described, 1 sent"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes a;
        ASSERT_EQ(cl_.exchange(prepare_req(stmt, c.sql, 0), &a), 0);
        if (sqlcode_of(a) == 0) {
            ASSERT_EQ(cl_.exchange(exec_req(stmt, c.ps, {{&c.value}}), &a), 0);
        }
        EXPECT_EQ(sqlcode_of(a), c.code);
        EXPECT_NE(err_text(a).find(c.text), std::string::npos) << err_text(a);
        Answer ok = direct(cl_, stmt, "SELECT ID, NAME FROM E");
        ASSERT_EQ(ok.code, 0) << ok.text;
        EXPECT_EQ(ok.rows, (std::vector<Row>{{"1", "one"}}));
    }
}

// The commands the libraries can send that the demo server does not serve are
// answered by name, and the session goes on.
TEST_F(PeerSqlite, CommandsNotServedAreNamed)
{
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    // Explain, password change, more results, XA, interval partitions, raw I/O,
    // log subscription, and the database-link descriptions.
    const uint16_t kNotServed[] = {21, 25, 44, 60, 64, 65, 130, 131, 132, 133, 462, 463};
    for (uint16_t cmd : kNotServed) {
        SCOPED_TRACE(cmd);
        Bytes a;
        ASSERT_EQ(cl_.exchange(req(cmd, stmt), &a), 0);
        EXPECT_EQ(sqlcode_of(a), xqpeer::kUnknownCmdCode);
        EXPECT_EQ(err_text(a), "peer: command " + std::to_string(cmd) + " is not served");
        EXPECT_EQ(direct(cl_, stmt, "SELECT 1").rows, (std::vector<Row>{{"1"}}));
    }
}

TEST_F(PeerSqlite, CommitAndRollbackEndTheTransaction)
{
    ASSERT_TRUE(start());
    Client other;
    ASSERT_TRUE(connect(&other));
    uint32_t stmt = alloc(cl_);
    uint32_t look = alloc(other);
    ASSERT_EQ(direct(cl_, stmt, "CREATE TABLE X(ID INT)").code, 0);
    ASSERT_EQ(direct(cl_, stmt, "INSERT INTO X VALUES(1)", 0).code, 0);
    Bytes a;
    ASSERT_EQ(cl_.exchange(req(9, 0xFFFFFFFFu), &a), 0);
    EXPECT_EQ(sqlcode_of(a), 0) << err_text(a);
    EXPECT_TRUE(direct(other, look, "SELECT ID FROM X").rows.empty());

    ASSERT_EQ(direct(cl_, stmt, "INSERT INTO X VALUES(2)", 0).code, 0);
    ASSERT_EQ(cl_.exchange(req(8, 0xFFFFFFFFu), &a), 0);
    EXPECT_EQ(sqlcode_of(a), 0) << err_text(a);
    // COMMIT with nothing open is answered too.
    ASSERT_EQ(cl_.exchange(req(8, 0xFFFFFFFFu), &a), 0);
    EXPECT_EQ(sqlcode_of(a), 0) << err_text(a);
    EXPECT_EQ(direct(other, look, "SELECT ID FROM X").rows, (std::vector<Row>{{"2"}}));

    // ROLLBACK given as SQL text.
    ASSERT_EQ(direct(cl_, stmt, "INSERT INTO X VALUES(3)", 0).code, 0);
    Answer rb = direct(cl_, stmt, "ROLLBACK", 0);
    EXPECT_EQ(rb.code, 0) << rb.text;
    EXPECT_EQ(rb.ret, 148u);
    EXPECT_EQ(direct(other, look, "SELECT ID FROM X").rows, (std::vector<Row>{{"2"}}));
}

// The xqpeer program with a database file: what it committed is in the file once
// it has stopped at its deadline.
TEST_F(PeerSqlite, ProgramKeepsCommittedRowsInItsFile)
{
    char tmpl[] = "/tmp/xq_peer_sqlite_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string path = tmpl;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const std::string prog = XQPEER_PATH;
    const char* argv[] = {prog.c_str(), "--deadline", "5000", "--sqlite", path.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, prog.c_str(), &fa, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string line;
    char c = 0;
    struct pollfd pf = {out[0], POLLIN, 0};
    while (poll(&pf, 1, 10000) == 1 && read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
    const uint16_t port = static_cast<uint16_t>(std::stoi(line.substr(5)));
    // A session on the program's port with one statement allocated.
    auto session = [&](Client& cl, uint32_t* stmt) {
        StartupInfo info;
        Bytes a;
        ASSERT_TRUE(cl.connect(port));
        ASSERT_TRUE(cl.startup(StartupOpts(), &info));
        ASSERT_EQ(cl.login("SYSDBA", "any", &a), 0);
        *stmt = alloc(cl);
    };
    {
        Client cl;
        uint32_t stmt = 0;
        ASSERT_NO_FATAL_FAILURE(session(cl, &stmt));
        ASSERT_EQ(direct(cl, stmt, "CREATE TABLE K(V VARCHAR(20))").code, 0);
        ASSERT_EQ(direct(cl, stmt, "INSERT INTO K VALUES('kept')").code, 0);
        ASSERT_EQ(direct(cl, stmt, "INSERT INTO K VALUES('dropped')", 0).code, 0);
    }
    {
        // The first session's open transaction ended with it.
        Client cl;
        uint32_t stmt = 0;
        ASSERT_NO_FATAL_FAILURE(session(cl, &stmt));
        std::vector<Row> rows;
        for (uint64_t until = xqpeer::now_ms() + 2000; xqpeer::now_ms() < until; usleep(20000)) {
            rows = direct(cl, stmt, "SELECT V FROM K").rows;
            if (rows.size() == 1) {
                break;
            }
        }
        EXPECT_EQ(rows, (std::vector<Row>{{"kept"}}));
    }
    int status = -1;
    uint64_t end = xqpeer::now_ms() + 20000;
    while (xqpeer::now_ms() < end && waitpid(pid, &status, WNOHANG) == 0) {
        usleep(20000);
    }
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "xqpeer did not stop at its deadline";
    }
    close(out[0]);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT group_concat(V) FROM K", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "kept");
    sqlite3_finalize(st);
    sqlite3_close(db);
    unlink(path.c_str());
}

// The same query answered in row records and, when the client asks, in packed
// blocks: every value the same, NULLs, decimals at their scale, timestamps and
// text with a non-ASCII character included.
TEST_F(PeerSqlite, QueryAnswersInBlocksWhenAsked)
{
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    for (size_t i = 0; i < 4; i++) {
        ASSERT_EQ(direct(cl_, stmt, kStatements[i].sql).code, 0) << kStatements[i].sql;
    }
    const char kAll[] = "SELECT * FROM T ORDER BY I";
    Answer rec = direct(cl_, stmt, kAll);
    ASSERT_EQ(rec.code, 0) << rec.text;
    ASSERT_EQ(rec.rows.size(), 3u);
    Answer blk = direct_blocks(cl_, stmt, kAll);
    ASSERT_EQ(blk.code, 0) << blk.text;
    EXPECT_EQ(blk.count, 3u);
    ASSERT_EQ(blk.cols.size(), rec.cols.size());
    for (size_t c = 0; c < blk.cols.size(); c++) {
        EXPECT_EQ(blk.cols[c].name, rec.cols[c].name);
        EXPECT_EQ(blk.cols[c].type, rec.cols[c].type);
    }
    EXPECT_EQ(blk.rows, rec.rows);
    // The values themselves, as the row records name them.
    ASSERT_EQ(blk.rows.size(), 3u);
    EXPECT_EQ(blk.rows[0][4], "12345.6789");
    EXPECT_EQ(blk.rows[1][4], "-0.0001");
    EXPECT_EQ(blk.rows[0][11], "2024-02-29 13:45:10.25");
    EXPECT_EQ(blk.rows[1][7], "h\xC3\xA9llo");
    EXPECT_EQ(blk.rows[0][12], "00FF10");
    EXPECT_EQ(blk.rows[2][0], "3");
    for (size_t c = 1; c < blk.rows[2].size(); c++) {
        EXPECT_EQ(blk.rows[2][c], "NULL") << blk.cols[c].name;
    }

    // A statement prepared asking for blocks answers its EXECUTE in blocks; a
    // PREPARE without the flag goes back to row records.
    Bytes m = prepare_req(stmt, "SELECT I, D, V FROM T WHERE I >= 2 ORDER BY I", 0);
    cpu_write_1byte(m.data() + 35, 2);
    Bytes a;
    ASSERT_EQ(cl_.exchange(m, &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
    ASSERT_EQ(cl_.exchange(exec_req(stmt, {}, {}), &a), 0);
    Answer e = parse_exec(a, true);
    ASSERT_EQ(e.code, 0) << e.text;
    EXPECT_EQ(e.rows, (std::vector<Row>{{"2", "-0.0001", "h\xC3\xA9llo"}, {"3", "NULL", "NULL"}}));
    ASSERT_EQ(cl_.exchange(prepare_req(stmt, kAll, 1), &a), 0);
    EXPECT_EQ(parse_exec(a).rows, rec.rows);

    // An empty result in blocks carries no package.
    Answer none = direct_blocks(cl_, stmt, "SELECT I, V FROM T WHERE I > 5");
    ASSERT_EQ(none.code, 0) << none.text;
    EXPECT_EQ(none.count, 0u);
    EXPECT_TRUE(none.rows.empty());
}

// FETCH continues a result asked for in blocks with blocks: every window one
// package of the rows it counts, the whole equal to the row-record answer.
TEST_F(PeerSqlite, FetchContinuesInBlocks)
{
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    ASSERT_EQ(direct(cl_, stmt,
                     "CREATE TABLE B(ID INT PRIMARY KEY, NAME VARCHAR(20), AMT DEC(10,2), "
                     "TS TIMESTAMP, F DOUBLE)")
                  .code,
              0);
    Answer ins = direct(cl_, stmt,
                        "INSERT INTO B WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                        "FROM c WHERE x < 1500) SELECT x, CASE WHEN x % 7 = 0 THEN NULL ELSE "
                        "'r\xC3\xA9' || x END, x / 8.0, printf('2024-%02d-%02d 10:%02d:%02d.5', "
                        "1 + x % 12, 1 + x % 28, x % 60, x % 59), x * 0.25 FROM c");
    ASSERT_EQ(ins.code, 0) << ins.text;
    ASSERT_EQ(ins.count, 1500u);
    const char kAll[] = "SELECT ID, NAME, AMT, TS, F FROM B ORDER BY ID";
    Answer rec = direct(cl_, stmt, kAll);
    ASSERT_EQ(rec.code, 0) << rec.text;
    ASSERT_EQ(rec.rows.size(), 1500u);

    Answer blk = direct_blocks(cl_, stmt, kAll, 100);
    ASSERT_EQ(blk.code, 0) << blk.text;
    EXPECT_EQ(blk.count, 1500u);
    EXPECT_GT(fetches_, 0);  // more rows than the EXECUTE answer carries
    EXPECT_EQ(blk.rows, rec.rows);
    ASSERT_EQ(blk.rows.size(), 1500u);
    EXPECT_EQ(blk.rows[6], (Row{"7", "NULL", "0.88", "2024-08-08 10:07:07.5", "1.75"}));
    EXPECT_EQ(blk.rows[1499][1], "r\xC3\xA9"
                                 "1500");

    // A size bound on the FETCH answer cuts the windows, still whole rows each.
    Answer small = direct_blocks(cl_, stmt, kAll, 1000, 2048);
    ASSERT_EQ(small.code, 0) << small.text;
    EXPECT_EQ(small.rows, rec.rows);
    EXPECT_GT(fetches_, 10);

    // FETCH past the end of a block result.
    Bytes a;
    ASSERT_EQ(cl_.exchange(fetch_req(stmt, 1500, 10, 0), &a), 0);
    EXPECT_EQ(sqlcode_of(a), -7036);
}

// ---------------------------------------------------------------- the loader's commands

void
put_name(MsgWriter& w, const std::string& n)
{
    w.u16(static_cast<uint16_t>(n.size()));
    w.bytes(n.data(), n.size());
}

Bytes
table_info_req(const std::string& schema, const std::string& table)
{
    MsgWriter w;
    w.h32(0, 0xFFFFFFFFu);
    w.h16(4, 53);
    w.h16(20, 11);
    put_name(w, schema);
    put_name(w, table);
    w.u8(0);
    w.u8(0);
    w.finish();
    return w.msg();
}

Bytes
names_req(uint16_t cmd, const std::string& schema, const std::string& table)
{
    MsgWriter w;
    w.h32(0, 0xFFFFFFFFu);
    w.h16(4, cmd);
    put_name(w, schema);
    put_name(w, table);
    if (cmd == 112) {
        w.u8(0);
    } else if (cmd == 122) {
        w.u8(0);
        w.u8(0);
        w.u32(0);
    } else if (cmd == 113) {
        w.u64(100);
    }
    w.finish();
    return w.msg();
}

// A table set-up from message version 7 on: the set id and the names in its
// block, and the column-function blob when one is given.
Bytes
nset_req(uint16_t set_id, const std::string& schema, const std::string& table,
         const Bytes& col_funs = {})
{
    MsgWriter w;
    w.h32(0, 0xFFFFFFFFu);
    w.h16(4, 124);
    w.h16(20, 22);
    for (int i = 0; i < 4; i++) {
        w.u8(0);
    }
    w.u32(5000);
    w.u32(1);
    w.u16(set_id);
    w.u16(64);
    w.u32(0);
    w.u8(0);
    w.u8(0);
    put_name(w, schema);
    put_name(w, table);
    put_name(w, "");
    w.u32(0);  // no index entries
    w.bytes(col_funs.data(), col_funs.size());
    w.finish();
    return w.msg();
}

Bytes
insert_req(uint16_t cmd, uint32_t act_id, const Bytes& pkg)
{
    MsgWriter w;
    w.h32(0, 0xFFFFFFFFu);
    w.h16(4, cmd);
    w.h32(20, act_id);
    w.bytes(pkg.data(), pkg.size());
    w.finish();
    return w.msg();
}

// One loader row: INT, BIGINT, VARCHAR, DEC and TIMESTAMP cells; an empty text is NULL.
struct LoadRow {
    int32_t i;
    int64_t b;
    std::string v;
    const char* d;
    int sec;
};

// The rows packed as the loader packs them.
Bytes
pack_rows(const std::vector<LoadRow>& rows)
{
    xqenv env;
    xqenv_init(&env);
    rt_memobj* m = rt_memobj_mem2_pool_create_low(&env, "loader rows", RT_MEMOBJ_NO_PARENT, 1 << 16,
                                                  1 << 16, 0, 0, 0, nullptr, __FILE__, __LINE__);
    const uint16_t types[] = {7, 8, 2, 9, 16};
    const uint32_t n = static_cast<uint32_t>(rows.size());
    bdta3* b = bdta3_create_with_col_data_ex(&env, m, 5, types, n, __FILE__, __LINE__);
    EXPECT_NE(b, nullptr);
    for (uint32_t r = 0; r < n; r++) {
        const LoadRow& lr = rows[r];
        for (uint16_t c = 0; c < 5; c++) {
            b->cols[c].data->states[r] = 1;
        }
        memcpy(static_cast<uint8_t*>(b->cols[0].data->values) + 4 * r, &lr.i, 4);
        memcpy(static_cast<uint8_t*>(b->cols[1].data->values) + 8 * r, &lr.b, 8);
        if (lr.v.empty()) {
            b->cols[2].data->states[r] = 0;
        } else {
            EXPECT_EQ(bdta3_col_assign_str(&env, m, &b->cols[2], r, lr.v.data(),
                                           static_cast<int32_t>(lr.v.size()), 0),
                      0);
        }
        xdec x;
        EXPECT_EQ(xdec_from_char(&x, lr.d, static_cast<uint32_t>(strlen(lr.d))), 0);
        memcpy(static_cast<uint8_t*>(b->cols[3].data->values) + 30 * r, &x, 30);
        xqtime t;
        EXPECT_EQ(xqtime_encode(nullptr, &t, 2024, 5, 17, 8, 30, lr.sec, 0, XQTIME_NO_ZONE), 0);
        memcpy(static_cast<uint8_t*>(b->cols[4].data->values) + 13 * r, &t, 13);
    }
    b->cols[0].all_not_null = 1;
    b->n_rows = n;
    uint32_t len = 0;
    uint8_t* pkg = bdta3_package(&env, m, b, &len, 0, n, 0);
    EXPECT_NE(pkg, nullptr);
    Bytes out(pkg, pkg + len);
    bdta3_free2(&env, m, b);
    rt_memobj_destroy(&env, m);
    return out;
}

const char kLoadTable[] =
    "CREATE TABLE LOAD_T(I INT NOT NULL, B BIGINT, V VARCHAR(8), D DEC(18,4), TS TIMESTAMP)";

TEST_F(PeerSqlite, LoaderSqlAroundALoad)
{
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    ASSERT_EQ(direct(cl_, stmt, kLoadTable).code, 0);
    struct Case {
        const char* sql;
        int32_t code;
        std::vector<Row> rows;
    };
    const Case kCases[] = {
        {"SELECT PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME ='COMPATIBLE_MODE'", 0, {{"0"}}},
        {"SELECT PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME ='GLOBAL_STR_CASE_SENSITIVE'",
         0,
         {{"1"}}},
        {"SELECT PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME ='USE_NEW_HASH'", 0, {{"1"}}},
        {"SP_SET_SESS_AUD_INFO(3, 1, 1, 0, 'LOAD_T');", 0, {}},
        {"INSERT INTO \"SYSDBA\".\"LOAD_T\"(I, V) VALUES (1, 'SYSDBA.x')", 0, {}},
        {"INSERT INTO sysdba.LOAD_T(I, V) VALUES (2, '\"SYSDBA\".')", 0, {}},
        {"SELECT COUNT(*) FROM \"SYSDBA\".\"LOAD_T\"", 0, {{"2"}}},
        {"SELECT V FROM SYSDBA.LOAD_T ORDER BY I", 0, {{"SYSDBA.x"}, {"\"SYSDBA\"."}}},
        {"SELECT COUNT(*) FROM \"OTHER\".\"LOAD_T\"", -2104, {}},
        // REPLACE on the normal road and "DEFAULT" columns, beside texts of the
        // same shape that must not run as anything but what they say.
        {"CREATE TABLE DFL(A INT DEFAULT 7, B VARCHAR(8) DEFAULT 'b', C VARCHAR(8))", 0, {}},
        {"INSERT INTO \"SYSDBA\".\"DFL\"(\"A\",\"B\",\"C\") VALUES(1,DEFAULT,'c')", 0, {}},
        {"insert into DFL (A, B, C) values (2, 'DEFAULT', default);", 0, {}},
        {"INSERT INTO DFL(A, B, C) VALUES(DEFAULT, DEFAULT, DEFAULT)", 0, {}},
        {"INSERT INTO DFL(A, B) VALUES(3, COALESCE(NULL, DEFAULT))", -2007, {}},
        {"INSERT INTO DFL(A, B) VALUES(DEFAULT)", -2007, {}},
        {"SELECT A, B, C FROM DFL ORDER BY A",
         0,
         {{"1", "b", "c"}, {"2", "DEFAULT", "NULL"}, {"7", "b", "NULL"}}},
        {"TRUNCATE TABLE \"x\"\"; DROP TABLE LOAD_T; --\"", -2104, {}},
        {"TRUNCATE TABLE LOAD_T; DROP TABLE DFL", -2007, {}},
        {"TRUNCATE TABLE \"OTHER\".\"LOAD_T\"", -2104, {}},
        {"SELECT COUNT(*) FROM LOAD_T", 0, {{"2"}}},
        {"TRUNCATE TABLE \"SYSDBA\".\"LOAD_T\"", 0, {}},
        {"SELECT COUNT(*) FROM LOAD_T", 0, {{"0"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sql);
        Answer a = direct(cl_, stmt, c.sql);
        ASSERT_EQ(a.code, c.code) << a.text;
        if (c.code == 0 && a.ret == 160) {
            EXPECT_EQ(a.rows, c.rows);
        }
    }
}

// LOB pieces that follow no block of a table with LOB columns are refused.
TEST_F(PeerSqlite, LobPiecesForNoRowsAreRefused)
{
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    ASSERT_EQ(direct(cl_, stmt, kLoadTable).code, 0);
    Bytes a;
    ASSERT_EQ(cl_.exchange(nset_req(3, "SYSDBA", "LOAD_T"), &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
    ASSERT_EQ(cl_.exchange(insert_req(55, 3, pack_rows({{1, 1, "a", "1", 1}})), &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
    Bytes pieces = insert_req(61, 3, Bytes(16, 0));
    cpu_write_4bytes(pieces.data() + 52, 1);
    ASSERT_EQ(cl_.exchange(pieces, &a), 0);
    EXPECT_EQ(sqlcode_of(a), -9989);
    EXPECT_NE(err_text(a).find("no rows waiting"), std::string::npos) << err_text(a);
    // Like a refused block, the refusal takes back what the load wrote since its
    // last commit: the loader counts none of it loaded.
    EXPECT_EQ(direct(cl_, stmt, "SELECT COUNT(*) FROM LOAD_T").rows, (std::vector<Row>{{"0"}}));
}

TEST_F(PeerSqlite, LoaderCommandsLoadBlocksInTheOpenTransaction)
{
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    ASSERT_EQ(direct(cl_, stmt, kLoadTable).code, 0);

    // The table description from the declared columns.
    Bytes a;
    ASSERT_EQ(cl_.exchange(table_info_req("SYSDBA", "load_t"), &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
    ASSERT_EQ(cpu_read_2bytes(a.data() + 20), 5u);
    MsgReader rd(a.data(), a.size(), 64);
    const uint16_t kTypes[] = {7, 8, 2, 9, 16};
    for (uint16_t c = 0; c < 5; c++) {
        std::string name;
        uint16_t id = 0, type = 0, prec = 0, scale = 0;
        uint8_t nullable = 0;
        ASSERT_TRUE(rd.text16(&name) && rd.u16(&id) && rd.u16(&type) && rd.u8(&nullable) &&
                    rd.u16(&prec) && rd.u16(&scale));
        EXPECT_EQ(id, c);
        EXPECT_EQ(type, kTypes[c]) << name;
        EXPECT_EQ(nullable, c == 0 ? 0 : 1) << name;
        if (c == 2) {
            EXPECT_EQ(prec, 8u);
        } else if (c == 3) {
            EXPECT_EQ(prec * 100 + scale, 1804u);
        }
    }
    uint16_t ident = 0, interval = 0;
    std::string schema, table;
    ASSERT_TRUE(rd.u16(&ident) && rd.u16(&interval) && rd.text16(&schema) && rd.text16(&table));
    EXPECT_EQ(ident, 0xFFFFu);
    EXPECT_EQ(schema, "SYSDBA");
    EXPECT_EQ(table, "LOAD_T");

    ASSERT_EQ(cl_.exchange(table_info_req("SYSDBA", "NOPE"), &a), 0);
    EXPECT_EQ(sqlcode_of(a), -2106);
    ASSERT_EQ(cl_.exchange(names_req(112, "SYSDBA", "LOAD_T"), &a), 0);
    EXPECT_EQ(sqlcode_of(a), 0);
    EXPECT_EQ(a.size(), 66u);  // a site count of 0
    ASSERT_EQ(cl_.exchange(names_req(122, "SYSDBA", "LOAD_T"), &a), 0);
    EXPECT_EQ(sqlcode_of(a), 0);
    EXPECT_EQ(cpu_read_4bytes(a.data() + 20), 0u);

    ASSERT_EQ(cl_.exchange(nset_req(3, "SYSDBA", "LOAD_T"), &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
    EXPECT_NE(cpu_read_4bytes(a.data() + 20), 0u);  // the table id

    struct Block {
        uint16_t cmd;
        uint32_t act_id;
        std::vector<LoadRow> rows;
        int32_t code;
    };
    // A refused block takes back all the load wrote since its last commit, as the
    // loader counts none of it loaded: the first block goes with the second.
    const Block kBlocks[] = {
        {55, 3, {{0, 0, "zero", "0", 9}}, 0},
        {55, 3, {{3, 3, "three", "3", 3}, {4, 4, "far too long", "4", 4}}, -6108},  // none kept
        {55, 9, {{5, 5, "five", "5", 5}}, -9989},  // no such set id
        {55, 3, {{1, 9000000000, "one", "12.5", 1}, {2, -2, "", "-0.0001", 2}}, 0},
        {119, 3, {{6, 6, "six", "99999.9999", 6}}, 0},
    };
    for (const Block& b : kBlocks) {
        SCOPED_TRACE(b.rows[0].i);
        ASSERT_EQ(cl_.exchange(insert_req(b.cmd, b.act_id, pack_rows(b.rows)), &a), 0);
        EXPECT_EQ(sqlcode_of(a), b.code) << err_text(a);
    }
    // The rows of the blocks answered 0, whatever a later refusal took back.
    EXPECT_EQ(peer_->fldr_rows_taken(), 4u);
    ASSERT_EQ(cl_.exchange(names_req(113, "SYSDBA", "LOAD_T"), &a), 0);
    EXPECT_EQ(sqlcode_of(a), 0);

    // Not committed yet: another session sees nothing.
    Client other;
    ASSERT_TRUE(connect(&other));
    uint32_t ostmt = alloc(other);
    const char kAll[] = "SELECT I, B, V, D, TS FROM LOAD_T ORDER BY I";
    EXPECT_TRUE(direct(other, ostmt, kAll).rows.empty());

    ASSERT_EQ(cl_.exchange(req(8, 0xFFFFFFFFu), &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
    Answer got = direct(other, ostmt, kAll);
    ASSERT_EQ(got.code, 0) << got.text;
    EXPECT_EQ(got.rows, (std::vector<Row>{
                            {"1", "9000000000", "one", "12.5", "2024-05-17 08:30:01"},
                            {"2", "-2", "NULL", "-0.0001", "2024-05-17 08:30:02"},
                            {"6", "6", "six", "99999.9999", "2024-05-17 08:30:06"},
                        }));

    // The clear request ends the load; a block after it names no set.
    Bytes clr = req(56, 0xFFFFFFFFu);
    cpu_write_4bytes(clr.data() + 20, 1);
    ASSERT_EQ(cl_.exchange(clr, &a), 0);
    EXPECT_EQ(sqlcode_of(a), 0);
    ASSERT_EQ(cl_.exchange(insert_req(55, 3, pack_rows({{7, 7, "x", "1", 7}})), &a), 0);
    EXPECT_EQ(sqlcode_of(a), -9989);
}

TEST_F(PeerSqlite, LoaderBlocksDroppedInDiscardModeAndScriptsStillWin)
{
    Config cfg;
    cfg.sqlite_fldr_discard = true;
    xqpeer::CmdAnswer scripted;
    scripted.sqlcode = -6507;
    scripted.errtext = "busy";
    cfg.commands[122] = scripted;
    ASSERT_TRUE(start(cfg));
    uint32_t stmt = alloc(cl_);
    ASSERT_EQ(direct(cl_, stmt, kLoadTable).code, 0);
    Bytes a;
    ASSERT_EQ(cl_.exchange(names_req(122, "SYSDBA", "LOAD_T"), &a), 0);
    EXPECT_EQ(sqlcode_of(a), -6507);
    ASSERT_EQ(cl_.exchange(nset_req(0, "SYSDBA", "LOAD_T"), &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0);
    ASSERT_EQ(cl_.exchange(insert_req(55, 0, pack_rows({{1, 1, "a", "1", 1}})), &a), 0);
    EXPECT_EQ(sqlcode_of(a), 0);
    ASSERT_EQ(
        cl_.exchange(insert_req(119, 0, pack_rows({{2, 2, "b", "2", 2}, {3, 3, "c", "3", 3}})), &a),
        0);
    EXPECT_EQ(sqlcode_of(a), 0);
    ASSERT_EQ(cl_.exchange(insert_req(55, 9, pack_rows({{4, 4, "d", "4", 4}})), &a), 0);
    EXPECT_EQ(sqlcode_of(a), -9989);  // no such set id: not counted
    ASSERT_EQ(cl_.exchange(req(8, 0xFFFFFFFFu), &a), 0);
    Answer got = direct(cl_, stmt, "SELECT COUNT(*) FROM LOAD_T");
    EXPECT_EQ(got.rows, (std::vector<Row>{{"0"}}));
    // Dropped, yet counted: the rows a benchmark's loader delivered.
    EXPECT_EQ(peer_->fldr_rows_taken(), 3u);
}

// With the digest kept, the peer proves the values of the rows it took: the sum of
// fldr_row_digest over their cells as text, whatever the blocks' order; a wrong
// value in one cell gives another sum, and each call starts afresh.
TEST_F(PeerSqlite, LoaderBlocksDigestByValue)
{
    struct NumberCase {
        const char* in;
        const char* out;
    } numbers[] = {
        {"0012.3400", "12.34"}, {"-0.50", "-0.5"},  {"1.000", "1"}, {".5", "0.5"}, {"0", "0"},
        {"abc", "abc"},         {"1.2.3", "1.2.3"}, {"-", "-"},
    };
    for (const NumberCase& c : numbers) {
        EXPECT_EQ(xqpeer::fldr_number_text(c.in), c.out) << c.in;
    }
    Config cfg;
    cfg.sqlite_fldr_discard = true;
    cfg.sqlite_fldr_digest = true;
    ASSERT_TRUE(start(cfg));
    uint32_t stmt = alloc(cl_);
    ASSERT_EQ(direct(cl_, stmt, kLoadTable).code, 0);
    Bytes a;
    ASSERT_EQ(cl_.exchange(nset_req(0, "SYSDBA", "LOAD_T"), &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0);
    auto want = [](const std::vector<std::vector<std::string>>& rows) {
        uint64_t sum = 0;
        for (const auto& r : rows) {
            std::vector<const std::string*> cells;
            for (const std::string& c : r) {
                cells.push_back(c == "NULL" ? nullptr : &c);
            }
            sum += xqpeer::fldr_row_digest(cells);
        }
        return sum;
    };
    const std::vector<std::vector<std::string>> rows = {
        {"1", "10", "a", "1.5", "2024-05-17 08:30:05.000000"},
        {"2", "-20", "b  ", "-0.25", "2024-05-17 08:30:06.000000"},
        {"3", "30", "NULL", "7", "2024-05-17 08:30:07.000000"},
    };
    ASSERT_EQ(cl_.exchange(insert_req(55, 0, pack_rows({{3, 30, "", "7.000", 7}})), &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0);
    ASSERT_EQ(
        cl_.exchange(
            insert_req(55, 0, pack_rows({{1, 10, "a", "1.50", 5}, {2, -20, "b  ", "-.25", 6}})),
            &a),
        0);
    ASSERT_EQ(sqlcode_of(a), 0);
    EXPECT_EQ(peer_->fldr_rows_taken(), 3u);
    EXPECT_EQ(peer_->fldr_rows_digest(), want(rows));
    EXPECT_EQ(peer_->fldr_rows_digest(), 0u);
    // One value off in one cell.
    ASSERT_EQ(cl_.exchange(insert_req(55, 0, pack_rows({{1, 10, "a", "1.51", 5}})), &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0);
    EXPECT_NE(peer_->fldr_rows_digest(), want({rows[0]}));
    EXPECT_NE(want({rows[0]}), want({{"1", "10", "a", "1.5", "2024-05-17 08:30:05.000001"}}));
}

// Little-endian writers for the loader's own blobs.
void
le16(Bytes* b, uint32_t v)
{
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}

void
le32(Bytes* b, uint32_t v)
{
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}

// A column-function blob: total length, count, then per entry column, kind and
// the kind's own fields; count_more and len_more make it lie about itself.
struct ColFun {
    uint16_t col;
    uint16_t kind;
    Bytes fields;
};

Bytes
col_fun_blob(const std::vector<ColFun>& funs, uint16_t count_more = 0, uint32_t len_more = 0)
{
    Bytes body;
    for (const ColFun& f : funs) {
        le16(&body, f.col);
        le16(&body, f.kind);
        body.insert(body.end(), f.fields.begin(), f.fields.end());
    }
    Bytes b;
    le32(&b, static_cast<uint32_t>(6 + body.size()) + len_more);
    le16(&b, static_cast<uint16_t>(funs.size() + count_more));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The direct path's column functions at set-up: DEFAULT columns take their
// declared default and SYSDATE columns the server's time whatever the block
// holds, the trims the loader applied need nothing, the functions whose values
// the server would make are refused by name, a SYSDATE format that is none is
// refused with it, and a blob that lies about its entries is refused as malformed.
TEST_F(PeerSqlite, LoaderSetUpTakesDefaultsAndNamesFunctionsNotServed)
{
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    ASSERT_EQ(direct(cl_, stmt,
                     "CREATE TABLE LOAD_T(I INT NOT NULL, B BIGINT DEFAULT 5, "
                     "V VARCHAR(8) DEFAULT 'dv', D DEC(18,4), TS TIMESTAMP)")
                  .code,
              0);
    const Bytes kSubstrb = {0, 1, 2, 0, 0, 0, 5, 0, 0, 0, 3, 0};
    struct Case {
        const char* what;
        Bytes blob;
        int32_t code;
        const char* text;
    };
    const Case kCases[] = {
        {"SYSDATE with no date format", col_fun_blob({{4, 3, {0, 3, 0, 'H', 'H', 'L'}}}), -6127,
         "SYSDATE FORMAT 'HHL' is not a date format (column 5)"},
        {"SYSDATE format past its entry", col_fun_blob({{4, 3, {0, 5, 0, 'Y', 'Y'}}}), -9999,
         nullptr},
        {"sequence", col_fun_blob({{1, 4, {0, 0, 0, 1, 0, 'S'}}}), -9990,
         "column function sequence NEXTVAL (column 2) is not served"},
        {"SUBSTRB", col_fun_blob({{2, 7, kSubstrb}}), -9990,
         "column function SUBSTRB (column 3) is not served"},
        {"function call", col_fun_blob({{2, 8, {}}}), -9990,
         "column function function call (column 3) is not served"},
        {"unknown kind", col_fun_blob({{2, 11, {}}}), -9990,
         "column function of kind 11 (column 3) is not served"},
        {"column past the table", col_fun_blob({{5, 5, {}}}), -9999, nullptr},
        {"count past the entries", col_fun_blob({{1, 5, {}}}, 1), -9999, nullptr},
        {"length past the block", col_fun_blob({{1, 5, {}}}, 0, 4), -9999, nullptr},
        {"fields cut short", col_fun_blob({{2, 7, {0, 1, 2}}}), -9999, nullptr},
    };
    Bytes a;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(cl_.exchange(nset_req(3, "SYSDBA", "LOAD_T", c.blob), &a), 0);
        EXPECT_EQ(sqlcode_of(a), c.code) << err_text(a);
        if (c.text != nullptr) {
            EXPECT_NE(err_text(a).find(c.text), std::string::npos) << err_text(a);
        }
    }
    // Rows of a set-up that the refusals did not make name no set.
    ASSERT_EQ(cl_.exchange(insert_req(55, 3, pack_rows({{9, 9, "x", "1", 1}})), &a), 0);
    EXPECT_EQ(sqlcode_of(a), -9989);

    const Bytes ok =
        col_fun_blob({{0, 1, {}}, {1, 5, {}}, {2, 5, {}}, {3, 9, {}}, {4, 3, {0, 0, 0}}});
    const std::string from = local_now_text();
    ASSERT_EQ(cl_.exchange(nset_req(3, "SYSDBA", "LOAD_T", ok), &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
    ASSERT_EQ(cl_.exchange(
                  insert_req(55, 3, pack_rows({{1, 9, "sent", "1.5", 1}, {2, 8, "", "2", 2}})), &a),
              0);
    ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
    Bytes clr = req(56, 0xFFFFFFFFu);
    cpu_write_4bytes(clr.data() + 20, 1);
    ASSERT_EQ(cl_.exchange(clr, &a), 0);
    EXPECT_EQ(sqlcode_of(a), 0);
    const std::string to = local_now_text();
    Answer got = direct(cl_, stmt, "SELECT I, B, V, D FROM LOAD_T ORDER BY I");
    ASSERT_EQ(got.code, 0) << got.text;
    EXPECT_EQ(got.rows, (std::vector<Row>{{"1", "5", "dv", "1.5"}, {"2", "5", "dv", "2"}}));
    got = direct(cl_, stmt, "SELECT substr(TS, 1, 19) FROM LOAD_T");
    ASSERT_EQ(got.code, 0) << got.text;
    ASSERT_EQ(got.rows.size(), 2u);
    for (const Row& r : got.rows) {
        EXPECT_TRUE(r[0] >= from && r[0] <= to) << r[0] << " not in " << from << " .. " << to;
    }
}

// The normal road's SYSDATE in an INSERT: the bare word and TO_CHAR(SYSDATE,
// 'format') give the server's time, a date column takes a format's text back as
// a date, and a literal or a quoted name that reads SYSDATE stays as it is.
TEST_F(PeerSqlite, InsertTakesSysdate)
{
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    ASSERT_EQ(direct(cl_, stmt, "CREATE TABLE SD(I INT, V VARCHAR(32), TS TIMESTAMP, D DATE)").code,
              0);
    const std::string from = local_now_text();
    const char* const kInserts[] = {
        "INSERT INTO SD(I, V) VALUES (1, 'SYSDATE')",
        "INSERT INTO SD(I, V, TS) VALUES (2, TO_CHAR(SYSDATE, 'YYYY-MM-DD HH24:MI:SS'), SYSDATE)",
        "INSERT INTO \"SD\"(\"I\", \"TS\", \"D\") VALUES (3, sysdate, TO_CHAR(SYSDATE, "
        "'DD.MM.YYYY'))",
    };
    for (const char* sql : kInserts) {
        SCOPED_TRACE(sql);
        Answer a = direct(cl_, stmt, sql);
        EXPECT_EQ(a.code, 0) << a.text;
    }
    const std::string to = local_now_text();
    Answer got = direct(cl_, stmt, "SELECT V FROM SD WHERE I = 1");
    EXPECT_EQ(got.rows, (std::vector<Row>{{"SYSDATE"}}));
    got = direct(cl_, stmt,
                 "SELECT V FROM SD WHERE I = 2 UNION ALL SELECT TS FROM SD WHERE I IN (2, 3)");
    ASSERT_EQ(got.rows.size(), 3u) << got.text;
    for (const Row& r : got.rows) {
        EXPECT_TRUE(r[0].substr(0, 19) >= from && r[0].substr(0, 19) <= to) << r[0];
    }
    got = direct(cl_, stmt, "SELECT D FROM SD WHERE I = 3");
    ASSERT_EQ(got.rows.size(), 1u) << got.text;
    EXPECT_TRUE(got.rows[0][0] == from.substr(0, 10) || got.rows[0][0] == to.substr(0, 10))
        << got.rows[0][0];
}

// The fast-insert check (23) of prepared INSERTs: a statement that leaves out a
// column with a declared default does not qualify, as the loader would send that
// column as NULL; leaving out columns without one (or with DEFAULT NULL) does.
TEST_F(PeerSqlite, FastInsertCheckKeepsDeclaredDefaults)
{
    ASSERT_TRUE(start());
    uint32_t stmt = alloc(cl_);
    ASSERT_EQ(direct(cl_, stmt,
                     "CREATE TABLE FI(k INT, v VARCHAR(20), d INT DEFAULT 7, n VARCHAR(5), "
                     "z INT DEFAULT NULL)")
                  .code,
              0);
    struct Case {
        const char* sql;
        uint32_t flag;
        std::vector<uint16_t> cols;
    };
    const Case kCases[] = {
        {"INSERT INTO FI (k, v) VALUES (?, ?)", 0, {}},
        {"INSERT INTO FI (k, v, n) VALUES (?, ?, ?)", 0, {}},
        {"INSERT INTO FI (v, k, d) VALUES (?, ?, ?)", 1, {1, 0, 2}},
        {"INSERT INTO FI VALUES (?, ?, ?, ?, ?)", 1, {0, 1, 2, 3, 4}},
        {"INSERT INTO FI (k, d) VALUES (1, ?)", 0, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sql);
        uint32_t s = alloc(cl_);
        Bytes a;
        ASSERT_EQ(cl_.exchange(prepare_req(s, c.sql, 0), &a), 0);
        ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
        ASSERT_EQ(cl_.exchange(req(23, s), &a), 0);
        ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
        MsgReader rd(a.data(), a.size(), 64);
        uint32_t flag = 9;
        ASSERT_TRUE(rd.u32(&flag));
        EXPECT_EQ(flag, c.flag);
        if (flag != 1) {
            continue;
        }
        std::string schema, table;
        uint16_t n = 0;
        ASSERT_TRUE(rd.text32(&schema) && rd.text32(&table) && rd.u16(&n));
        EXPECT_EQ(table, "FI");
        std::vector<uint16_t> cols(n);
        for (uint16_t& col : cols) {
            ASSERT_TRUE(rd.u16(&col));
        }
        EXPECT_EQ(cols, c.cols);
    }
}

// SP_CANCEL_SESSION_OPERATION(sid) from another session of the same user ends
// the statement session sid runs with the cancel code, and the session goes on;
// a session running nothing is left as it is; another user's session, an id no
// session has and an argument that is no id are refused. Repeated at several
// moments after the statement began, as a cancel that comes between two steps
// or before the first must still end it.
TEST_F(PeerSqlite, CancelEndsTheStatementOfAnotherSession)
{
    Config cfg;
    cfg.users = {{"SYSDBA", "Secret#01"}, {"OTHER", "Secret#02"}, {"sysdba", "Secret#03"}};
    ASSERT_TRUE(start(cfg));
    StartupInfo info;
    Client a, b, o, lower;
    ASSERT_TRUE(connect(&a, "SYSDBA", "Secret#01", &info));
    ASSERT_TRUE(connect(&b));
    ASSERT_TRUE(connect(&o, "OTHER", "Secret#02"));
    ASSERT_TRUE(connect(&lower, "sysdba", "Secret#03"));
    const uint32_t as = alloc(a), bs = alloc(b), os = alloc(o), ls = alloc(lower);
    const std::string cancel_a = "SP_CANCEL_SESSION_OPERATION(" +
                                 std::to_string(static_cast<int64_t>(info.session_id)) + ")";

    EXPECT_EQ(direct(b, bs, cancel_a).code, 0);
    EXPECT_EQ(direct(a, as, "SELECT 1").rows, (std::vector<Row>{{"1"}}));
    EXPECT_EQ(direct(o, os, cancel_a).code, -9987);
    // The login tells "sysdba" from "SYSDBA", and so does the cancel.
    EXPECT_EQ(direct(lower, ls, cancel_a).code, -9987);
    EXPECT_EQ(direct(b, bs, "SP_CANCEL_SESSION_OPERATION(7)").code, -9986);
    EXPECT_EQ(direct(b, bs, "SP_CANCEL_SESSION_OPERATION('x')").code, -2007);

    // Uncancelled it counts for half a minute or more.
    const char kLong[] = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                         "WHERE x < 60000000) SELECT COUNT(*) FROM c";
    for (int delay : {0, 10, 50, 200, 500}) {
        SCOPED_TRACE(delay);
        const size_t before = peer_->served();
        Answer got;
        uint64_t took = 0;
        std::thread run([&] {
            const uint64_t t0 = xqpeer::now_ms();
            got = direct(a, as, kLong);
            took = xqpeer::now_ms() - t0;
        });
        for (int i = 0; i < 500 && peer_->served() == before; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // Taken in is enough: the statement ends even when its first step is yet to come.
        const Answer c = direct(b, bs, cancel_a);
        run.join();
        EXPECT_EQ(c.code, 0) << c.text;
        EXPECT_EQ(got.code, -9988) << got.text;
        EXPECT_LT(took, 10000u);
        EXPECT_EQ(direct(a, as, "SELECT 1").rows, (std::vector<Row>{{"1"}}));
    }
}

}  // namespace
