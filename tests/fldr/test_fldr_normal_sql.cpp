// The INSERT texts of the normal load built from a described table and a load's
// column list, the bind widths by type and the batch rows of wide tables.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr/fldr_normal.h"
#include "fldr_test_env.h"

namespace {

using fldr_test::Inst;

// A table column as the test describes it; a nonzero identity marks an identity column. The name
// is copied into the context, so it need only live until the Fixture is built.
struct TabCol {
    const char* name;
    int16_t type;
    uint16_t prec;
    int32_t identity;
};

// A column of the load's list. add copies the name but keeps the fun and constant pointers, so
// those texts must outlive their use by the Fixture.
struct LoadCol {
    const char* name;
    const char* fun;  // column function text, or null
    int32_t filler;
    const char* constant;
};

// An instance with run memory, a context over a described table and a load.
struct Fixture {
    // Fills in by hand what describing a table would give. The run memory comes first, because the
    // three column arrays are allocated from it.
    explicit Fixture(const std::vector<TabCol>& cols)
    {
        inst->opts.silent = 1;
        inst->opts.direct = 0;
        EXPECT_EQ(fldr_inst_create_mem(inst.get()), 0);
        fldr_init_normal(&ctx);
        xqenv* env = fldr_get_env();
        EXPECT_EQ(fldr_init_ctl(env, inst->heap, &load), 0);
        const size_t n = cols.size();
        ctx.table.n_cols = static_cast<uint16_t>(n);
        ctx.table.cols = static_cast<fldr_table_col*>(
            fldr_mem_alloc(env, inst->mem, sizeof(fldr_table_col) * n + 1, __FILE__, __LINE__));
        ctx.identity = static_cast<int32_t*>(
            fldr_mem_alloc(env, inst->mem, sizeof(int32_t) * n + 1, __FILE__, __LINE__));
        ctx.bind_flags =
            static_cast<uint8_t*>(fldr_mem_alloc(env, inst->mem, n + 1, __FILE__, __LINE__));
        memset(ctx.table.cols, 0, sizeof(fldr_table_col) * n);
        for (size_t i = 0; i < n; i++) {
            snprintf(ctx.table.cols[i].name, sizeof(ctx.table.cols[i].name), "%s", cols[i].name);
            ctx.table.cols[i].col_id = static_cast<uint16_t>(i);
            ctx.table.cols[i].type = static_cast<uint16_t>(cols[i].type);
            ctx.table.cols[i].prec = cols[i].prec;
            ctx.table.cols[i].nullable = 1;
            ctx.identity[i] = cols[i].identity;
        }
        // The double quote in the schema name puts the quoting to the test: it has to come out
        // doubled in the statement.
        strcpy(ctx.table.svr_schema, "S\"1");
        strcpy(ctx.table.svr_name, "T1");
        inst->cur_load = &load;
    }
    // The context is freed in the destructor's body, while the member inst is still alive.
    ~Fixture() { fldr_normal_free(inst.get(), &ctx); }
    void add(const LoadCol& c)
    {
        xqenv* env = fldr_get_env();
        auto* col = static_cast<fldr_col*>(
            mem_heap_alloc_low(env, inst->heap, sizeof(fldr_col), 0, __FILE__, __LINE__));
        ASSERT_EQ(fldr_init_col(env, inst->heap, col), 0);
        snprintf(col->name, sizeof(col->name), "%s", c.name);
        col->exp_text = const_cast<char*>(c.fun);
        col->filler = c.filler;
        if (c.constant != nullptr) {
            col->constant = const_cast<char*>(c.constant);
            col->constant_len = static_cast<uint32_t>(strlen(c.constant));
        }
        // Append at the tail: prev takes the old tail, then that tail, or first_col in an empty
        // list, points to the new column. last_col moves last, since both steps read it.
        col->prev = load.last_col;
        (load.last_col != nullptr ? load.last_col->next : load.first_col) = col;
        load.last_col = col;
        load.n_cols++;
    }
    // The statement text, or the failing code as text.
    std::string sql(uint32_t* markers)
    {
        // The load's list is mapped to the table before the text is built. A failure here leaves
        // *markers untouched.
        int32_t rc = fldr_normal_map_col(inst.get(), &ctx);
        if (rc != 0) {
            return std::to_string(rc);
        }
        char local[FLDR_NORMAL_SQL_INIT];
        char* buf = local;
        uint32_t cap = FLDR_NORMAL_SQL_INIT;
        rc = fldr_normal_prepare_sql(inst.get(), &ctx, &buf, &cap);
        std::string out = rc == 0 ? std::string(buf) : std::to_string(rc);
        // A changed pointer means the stack array was replaced by an allocated block. It is freed
        // here, after out has its copy, and also when the build failed.
        if (buf != local) {
            fldr_mem_free(fldr_get_env(), nullptr, buf);
        }
        *markers = ctx.n_markers;
        return out;
    }
    Inst inst;
    fldr_normal_ctx ctx;
    fldr_load load;
};

// The expected column lists and values follow this order, not the order of the load's list.
const std::vector<TabCol> kTable = {
    {"ID", VSQL_INT, 10, 1}, {"A", VSQL_VARCHAR, 10, 0}, {"B", VSQL_INT, 10, 0},
    {"C", VSQL_DATE, 10, 0}, {"D", VSQL_VARCHAR, 5, 0},
};

TEST(FldrNormalSql, ColumnListsGiveTheirInsertTexts)
{
    struct Case {
        const char* name;
        std::vector<TabCol> table;
        std::vector<LoadCol> cols;
        std::string sql;
        uint32_t markers;
    };
    const std::string head = "INSERT INTO \"S\"\"1\".\"T1\"";
    // Columns the load does not name are still inserted: a list of A and B also gives C and D a
    // marker each, four in all. ID drops out as an unnamed identity column.
    const std::string no_id = head + "(\"A\",\"B\",\"C\",\"D\") VALUES(";
    // Names match without regard to case, so id is ID, and A with a is a duplicate. TRIM and
    // CONSTANT columns still take a plain marker, while SYSDATE, DEFAULT and sequences go into the
    // text and take none. Functions count their column arguments: the nested call has two, :b and
    // :d, and with B, C and D the statement has five. CHR(39) becomes a literal of one single
    // quote. A FILLER name need not exist in the table, but a list of nothing else gives -65056.
    const Case cases[] = {
        {"no list: every column, identity too",
         kTable,
         {},
         head + "(\"ID\",\"A\",\"B\",\"C\",\"D\") VALUES(?,?,?,?,?)",
         5},
        {"an identity column not named stays out",
         kTable,
         {{"A", nullptr, 0, nullptr}, {"B", nullptr, 0, nullptr}},
         no_id + "?,?,?,?)",
         4},
        {"an identity column named goes in",
         kTable,
         {{"id", nullptr, 0, nullptr}, {"A", nullptr, 0, nullptr}},
         head + "(\"ID\",\"A\",\"B\",\"C\",\"D\") VALUES(?,?,?,?,?)",
         5},
        {"trims are markers",
         kTable,
         {{"A", "TRIM", 0, nullptr}, {"D", "rtrim", 0, nullptr}},
         no_id + "?,?,?,?)",
         4},
        {"REPLACE doubles single quotes",
         kTable,
         {{"D", nullptr, 0, nullptr}, {"A", "REPLACE(:d, CHR(39), 'x y')", 0, nullptr}},
         no_id + "REPLACE(?, '''', 'x y'),?,?,?)",
         4},
        {"SYSDATE with and without a format",
         kTable,
         {{"C", "SYSDATE", 0, nullptr}, {"A", "SYSDATE FORMAT 'YYYY'", 0, nullptr}},
         no_id + "TO_CHAR(SYSDATE, 'YYYY') ,?,SYSDATE,?)",
         2},
        {"sequences with and without a schema",
         kTable,
         {{"B", "s.q.NEXTVAL", 0, nullptr}, {"D", "q.nextval", 0, nullptr}},
         no_id + "?,\"S\".\"Q\".NEXTVAL,?,\"Q\".NEXTVAL)",
         2},
        {"DEFAULT and SUBSTR",
         kTable,
         {{"D", "DEFAULT", 0, nullptr}, {"A", "SUBSTRB(:d, -2, 3)", 0, nullptr}},
         no_id + "SUBSTRB(?, -2, 3),?,?,DEFAULT)",
         3},
        {"nested calls count their column arguments",
         kTable,
         {{"A", "f(:b, 'it', g(:d, h()), CHR(39))", 0, nullptr}},
         no_id + "F(?,'it',G(?,H()),''''),?,?,?)",
         5},
        {"FILLER and CONSTANT columns",
         kTable,
         {{"X", nullptr, 1, nullptr}, {"B", nullptr, 0, "7"}, {"A", nullptr, 0, nullptr}},
         no_id + "?,?,?,?)",
         4},
        {"every value from the text: no marker",
         {{"T", VSQL_TIMESTAMP, 26, 0}, {"N", VSQL_INT, 10, 0}},
         {{"T", "SYSDATE", 0, nullptr}, {"N", "DEFAULT", 0, nullptr}},
         head + "(\"T\",\"N\") VALUES(SYSDATE,DEFAULT)",
         0},
        {"a name with a double quote",
         {{"Q\"T", VSQL_INT, 10, 0}},
         {},
         head + "(\"Q\"\"T\") VALUES(?)",
         1},
        {"unknown column", kTable, {{"NOPE", nullptr, 0, nullptr}}, "-65037", 0},
        {"a column listed twice",
         kTable,
         {{"A", nullptr, 0, nullptr}, {"a", nullptr, 0, nullptr}},
         "-65026",
         0},
        {"only FILLER columns", kTable, {{"A", nullptr, 1, nullptr}}, "-65056", 0},
        {"REPLACE of an unknown column",
         kTable,
         {{"A", "REPLACE(:zz, 'a', 'b')", 0, nullptr}},
         "-65029",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fx(c.table);
        for (const LoadCol& lc : c.cols) {
            fx.add(lc);
        }
        // 99 matches no case, so a count that was never written shows up.
        uint32_t markers = 99;
        EXPECT_EQ(fx.sql(&markers), c.sql);
        if (c.sql[0] != '-') {
            EXPECT_EQ(markers, c.markers);
        }
    }
}

TEST(FldrNormalSql, LongTextsGrowPastTheFirstBuffer)
{
    std::vector<std::string> names;
    std::vector<TabCol> cols;
    for (int i = 0; i < 400; i++) {
        names.push_back("C" + std::to_string(i) + std::string(120, 'x'));
    }
    // Pointers are taken after names has stopped growing, since a reallocation could invalidate
    // them.
    for (const std::string& n : names) {
        cols.push_back({n.c_str(), VSQL_INT, 10, 0});
    }
    Fixture fx(cols);
    uint32_t markers = 0;
    const std::string sql = fx.sql(&markers);
    // Makes sure the text really outgrew the stack array; the names alone are 49,490 characters.
    // The checks below look at the tail and the last name, where a text cut short would show.
    EXPECT_GT(sql.size(), FLDR_NORMAL_SQL_INIT);
    EXPECT_EQ(markers, 400u);
    EXPECT_EQ(sql.substr(sql.size() - 5), ",?,?)");
    EXPECT_NE(sql.find("\"" + names[399] + "\") VALUES(?,"), std::string::npos);
}

TEST(FldrNormalSql, WidthsByType)
{
    struct Case {
        int16_t type;
        uint16_t prec;
        int32_t lob_as_varchar;
        int32_t lob_size;
        int32_t rc;
        uint32_t width;
    };
    // Character and binary types take four bytes for each unit of prec, so VARCHAR 300 gives 1200.
    // INT has 11, the length of -2147483648. The BLOB takes 262144 bytes with lob_as_varchar off;
    // with it on, lob_size counts MiB, so 3 gives 3145728.
    const Case cases[] = {
        {VSQL_CHAR, 10, 0, 0, 0, 40},
        {VSQL_VARCHAR, 300, 0, 0, 0, 1200},
        {VSQL_BINARY, 3, 0, 0, 0, 12},
        {VSQL_VARBINARY, 8, 0, 0, 0, 32},
        {VSQL_BIT, 1, 0, 0, 0, 1},
        {VSQL_TINYINT, 3, 0, 0, 0, 4},
        {VSQL_SMALLINT, 5, 0, 0, 0, 6},
        {VSQL_INT, 10, 0, 0, 0, 11},
        {VSQL_BIGINT, 19, 0, 0, 0, 21},
        {VSQL_DEC, 38, 0, 0, 0, 50},
        {VSQL_DATE, 10, 0, 0, 0, 50},
        {VSQL_TIMESTAMP_TZ, 36, 0, 0, 0, 50},
        {VSQL_FLOAT, 24, 0, 0, 0, 60},
        {VSQL_DOUBLE, 53, 0, 0, 0, 60},
        {VSQL_INTERVAL_YEAR, 2, 0, 0, 0, 60},
        {VSQL_INTERVAL_MINUTE_TO_SECOND, 2, 0, 0, 0, 60},
        {VSQL_BLOB, 0, 0, 0, 0, 262144},
        {VSQL_CLOB, 0, 1, 3, 0, 3 * 1048576},
        {VSQL_BOOLEAN, 1, 0, 0, 0, 5},
        {VSQL_TIME, 8, 0, 0, 0, 15},
        {VSQL_TIMESTAMP, 26, 0, 0, 0, 26},
        {VSQL_TIME_TZ, 14, 0, 0, 0, 23},
        {VSQL_ROWID, 12, 0, 0, 0, 19},
        {VSQL_CLASS, 0, 0, 0, -65034, 0},
        {VSQL_ARRAY, 0, 0, 0, -65034, 0},
    };
    Inst inst;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // One instance serves all cases, so both options are set each time; the CLOB case's would
        // otherwise reach the cases after it.
        inst->opts.lob_as_varchar = c.lob_as_varchar;
        inst->opts.lob_as_varchar_size = c.lob_size;
        uint32_t w = 0;
        EXPECT_EQ(fldr_normal_col_width(inst.get(), c.type, c.prec, &w), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(w, c.width);
        }
    }
}

// 1,000 rows of a 4 MiB row would pass 2 GiB: the batch takes fewer rows, and
// keeps them for the instance's next load.
TEST(FldrNormalSql, WideRowsLowerTheBatchRows)
{
    struct Case {
        const char* name;
        std::vector<TabCol> table;
        int32_t lob_size;
        int32_t rc;
        uint32_t rows;
    };
    // Two 1 MiB LOBs make 2,097,152,000 bytes for 1000 rows, still under 2 GiB. With a 4 MiB LOB
    // and an 11-byte INT a row has 4,194,315 bytes: 511 rows take 2,143,294,965, but 512 would
    // take 2,147,489,280 and pass the limit.
    const Case cases[] = {
        {"narrow", {{"A", VSQL_INT, 10, 0}, {"B", VSQL_VARCHAR, 20, 0}}, 0, 0, 1000},
        {"two 1 MiB LOBs", {{"A", VSQL_CLOB, 0, 0}, {"B", VSQL_BLOB, 0, 0}}, 1, 0, 1000},
        {"a 4 MiB LOB", {{"A", VSQL_CLOB, 0, 0}, {"B", VSQL_INT, 10, 0}}, 4, 0, 511},
        {"an unsupported type", {{"A", VSQL_CLASS, 0, 0}}, 0, -65034, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fx(c.table);
        fx.inst->opts.lob_as_varchar = 1;
        fx.inst->opts.lob_as_varchar_size = c.lob_size;
        // The mapping accepts even the unsupported type; the refusal comes from fldr_gen_data_buf.
        ASSERT_EQ(fldr_normal_map_col(fx.inst.get(), &fx.ctx), 0);
        ASSERT_EQ(fldr_gen_data_buf(fx.inst.get(), &fx.ctx), c.rc);
        if (c.rc != 0) {
            continue;
        }
        EXPECT_EQ(fx.inst->normal_batch_rows, c.rows);
        // The cells of column 1 follow those of column 0 for every batch row.
        EXPECT_EQ(fx.ctx.bufs[1] - fx.ctx.bufs[0],
                  static_cast<ptrdiff_t>(fx.ctx.widths[0]) * c.rows);
        EXPECT_EQ(fx.ctx.inds[1] - fx.ctx.inds[0], static_cast<ptrdiff_t>(c.rows));
        // Kept lowered: a narrower table later does not raise it again.
        if (c.rows < 1000) {
            fldr_normal_ctx narrow;
            fldr_init_normal(&narrow);
            // A copy by value, so cutting it to the second column, an 11-byte INT, leaves fx.ctx
            // as it was. A thousand such rows need just 11,000 bytes, so the lowered count below
            // comes from the instance, not from this table.
            narrow.table = fx.ctx.table;
            narrow.table.n_cols = 1;
            narrow.table.cols = &fx.ctx.table.cols[1];
            narrow.bufs = fx.ctx.bufs;
            narrow.inds = fx.ctx.inds;
            ASSERT_EQ(fldr_gen_data_buf(fx.inst.get(), &narrow), 0);
            EXPECT_EQ(fx.inst->normal_batch_rows, c.rows);
            // These pointers are borrowed from fx.ctx. They are cleared so that fldr_normal_free
            // does not release through narrow what ~Fixture still has to free.
            narrow.table.cols = nullptr;
            narrow.bufs = nullptr;
            narrow.inds = nullptr;
            fldr_normal_free(fx.inst.get(), &narrow);
        }
    }
}

TEST(FldrNormalSql, ErrorTextConversionByCodePages)
{
    struct Case {
        int32_t local;
        uint32_t server;
        int32_t mode;
    };
    // Mode 1 is for a local code of 2 or 10 against server code 1, mode 2 for the reverse. Equal
    // codes, 2 against 10, and 9 against 1 give 0.
    const Case cases[] = {
        {2, 1, 1}, {10, 1, 1}, {1, 2, 2}, {1, 10, 2}, {1, 1, 0}, {2, 10, 0}, {9, 1, 0},
    };
    Inst inst;
    for (const auto& c : cases) {
        inst->opts.local_code = c.local;
        inst->server_code = c.server;
        EXPECT_EQ(fldr_err_cnvt_mode(inst.h), c.mode) << c.local << " " << c.server;
    }
    EXPECT_EQ(fldr_err_cnvt_mode(nullptr), 0);
}

}  // namespace
