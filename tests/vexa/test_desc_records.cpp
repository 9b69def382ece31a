// Whole descriptor records set and read, and descriptors copied into each other
// by the pair of their kinds, with every copied record owning its own blocks.
#include <gtest/gtest.h>

#include "test_desc_util.h"
#include "vexa/vexa_init.h"
#include "vexa/vexa_prep_int.h"
#include "xq/imem.h"

namespace {

// Fixture over DescLib: every test runs against a fresh SetUp and works on the descriptors of
// stmt_, the application ones through cur_ard and cur_apd and the implementation ones embedded as
// imp_ird and imp_ipd. The tests write whole records or copy descriptors, then look at the stored
// records directly through ad() and ip(). Results are plain codes: 0 success, 1 success with a
// warning, 100 no such record, -1 an error whose code dcode() reads from the descriptor, and -2 a
// bad handle.
class DescRecords : public DescLib {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since open_sqlite() builds on what it prepares.
        DescLib::SetUp();
        open_sqlite();
    }
    // Reads record n as an application record. The cast is unchecked, so d must be an ARD, an APD
    // or an allocated application descriptor; an IPD goes through ip() instead, because its
    // records have another layout.
    static vexa_ad_rec* ad(vhdesc_t* d, uint16_t n)
    {
        return static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(d, n));
    }
    static vexa_ipd_rec* ip(vhdesc_t* d, uint16_t n)
    {
        return static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(d, n));
    }
};

// One vexa_set_desc_rec call and its outcome. The fields up to scale are inputs; concise and code
// are compared only when rc is 0, so rejected rows leave them 0.
struct RecCase {
    const char* what;
    int32_t kind;  // 2 IPD, 4 APD
    int16_t type;
    int16_t sub;
    int16_t prec;
    int16_t scale;
    int32_t rc;
    int16_t concise;
    int16_t code;
};

// Rows sit in pairs around the limits: precision 6 passes for a timestamp and 7 fails, interval
// subtype 13 passes and 14 fails, DEC 38,38 passes while 10,11 and precision 39 fail. The concise
// type depends on the descriptor kind as well: type 50 subtype 3 becomes 15 in the APD but 16 in
// the IPD.
const RecCase kRecCases[] = {
    {"APD timestamp", VEXA_DESC_APD, 50, 3, 6, 0, 0, 15, 3},
    {"APD timestamp precision 7", VEXA_DESC_APD, 50, 3, 7, 0, -1, 0, 0},
    {"APD date-time subtype 4", VEXA_DESC_APD, 50, 4, 6, 0, -1, 0, 0},
    {"IPD timestamp", VEXA_DESC_IPD, 50, 3, 6, 0, 0, 16, 3},
    {"APD interval day to second", VEXA_DESC_APD, 51, 10, 6, 0, 0, 26, 10},
    {"IPD interval minute to second", VEXA_DESC_IPD, 51, 13, 0, 0, 0, 112, 13},
    {"interval subtype 14", VEXA_DESC_IPD, 51, 14, 0, 0, -1, 0, 0},
    {"DEC scale above precision", VEXA_DESC_IPD, 9, 0, 10, 11, -1, 0, 0},
    {"DEC 38,38", VEXA_DESC_IPD, 9, 0, 38, 38, 0, 9, 0},
    {"DEC precision 39", VEXA_DESC_IPD, 9, 0, 39, 0, -1, 0, 0},
    {"DEC scale 129", VEXA_DESC_IPD, 9, 0, 100, 129, -1, 0, 0},
    {"C numeric scale 129", VEXA_DESC_APD, 16, 0, 10, 129, -1, 0, 0},
    {"C numeric 20,4", VEXA_DESC_APD, 16, 0, 20, 4, 0, 16, 0},
    {"VARCHAR", VEXA_DESC_IPD, 2, 0, 0, 0, 0, 2, 0},
};

TEST_F(DescRecords, SetRecordConsistency)
{
    int64_t len = 0, ind = 0;
    char data[32];
    for (const RecCase& c : kRecCases) {
        SCOPED_TRACE(c.what);
        // Record 1 of the same two descriptors is rewritten by each row, so an accepted row must
        // replace whatever an earlier row stored there.
        vhdesc_t* d = c.kind == VEXA_DESC_IPD ? &stmt_->imp_ipd : stmt_->cur_apd;
        EXPECT_EQ(vexa_set_desc_rec(d, 1, c.type, c.sub, 24, c.prec, c.scale, data, &len, &ind),
                  c.rc);
        if (c.rc < 0) {
            EXPECT_EQ(dcode(d), -70056);
            // The count must be 1 and not grow: the second and third rows both fail on the APD one
            // after the other, so each call has to start with an empty diagnostic list.
            EXPECT_EQ(d->diag.count, 1);
            continue;
        }
        // Both branches yield the type block inside the record itself, so the checks below serve
        // either kind without a copy.
        const vexa_desc_type_info& t = c.kind == VEXA_DESC_IPD ? ip(d, 1)->type : ad(d, 1)->type;
        EXPECT_EQ(t.type, c.type);
        EXPECT_EQ(t.concise_type, c.concise);
        EXPECT_EQ(t.dt_code, c.code);
        EXPECT_EQ(t.precision, c.prec);
        EXPECT_EQ(t.scale, c.scale);
        EXPECT_EQ(t.octet_length, 24);
        // Only application records carry the bindings. For the IPD the length argument 24 has to
        // appear both as length and as octet_length.
        if (c.kind == VEXA_DESC_IPD) {
            EXPECT_EQ(ip(d, 1)->derived, 0);
            EXPECT_EQ(t.length, 24);
        } else {
            EXPECT_EQ(ad(d, 1)->data_ptr, data);
            EXPECT_EQ(ad(d, 1)->oct_len_ptr, &len);
            EXPECT_EQ(ad(d, 1)->ind_ptr, &ind);
            EXPECT_EQ(ad(d, 1)->bound, 1);
        }
    }
}

TEST_F(DescRecords, SetRecordBindingsAndBookmark)
{
    vhdesc_t* ard = stmt_->cur_ard;
    vhdesc_t* apd = stmt_->cur_apd;
    int32_t v = 0;
    int64_t ind = 0, len = 0;
    // Setting record 2 of an ARD with no records yet raises the count straight to 2.
    ASSERT_EQ(vexa_set_desc_rec(ard, 2, 4, 0, 4, 0, 0, &v, &len, &ind), 0);
    EXPECT_EQ(ard->count, 2);
    // A null data pointer unbinds the record, even with length and indicator pointers given, and
    // the type passed in (4) gives way to the default C type.
    ASSERT_EQ(vexa_set_desc_rec(ard, 2, 4, 0, 4, 0, 0, nullptr, &len, &ind), 0);
    EXPECT_EQ(ad(ard, 2)->bound, 0);
    EXPECT_EQ(ad(ard, 2)->type.concise_type, VEXA_CTYPE_DEFAULT);
    // Record 0 binds the bookmark, type 12 only.
    uint8_t bm[12];
    ASSERT_EQ(vexa_set_desc_rec(ard, 0, VSQL_C_BINARY, 0, 12, 0, 0, bm, &len, &ind), 0);
    EXPECT_EQ(ard->bookmark.bound, 1);
    EXPECT_EQ(ard->bookmark.data_ptr, bm);
    EXPECT_EQ(ard->bookmark.buf_len, 12);
    // A refused type must leave the earlier bookmark binding in place, hence the check that bound
    // is still 1.
    EXPECT_EQ(vexa_set_desc_rec(ard, 0, 1, 0, 12, 0, 0, bm, &len, &ind), -1);
    EXPECT_EQ(dcode(ard), -70056);
    EXPECT_EQ(ard->bookmark.bound, 1);
    ASSERT_EQ(vexa_set_desc_rec(ard, 0, VSQL_C_BINARY, 0, 12, 0, 0, nullptr, &len, &ind), 0);
    EXPECT_EQ(ard->bookmark.bound, 0);
    // Records 2 and 4 are set and 3 is skipped: the count follows the highest record number, 4,
    // not the number of calls.
    ASSERT_EQ(vexa_set_desc_rec(apd, 2, 4, 0, 4, 0, 0, &v, &len, &ind), 0);
    ASSERT_EQ(vexa_set_desc_rec(apd, 4, 4, 0, 4, 0, 0, &v, &len, &ind), 0);
    EXPECT_EQ(apd->count, 4);
    // The IPD has no bookmark record, so record 0 is refused there; the IRD below refuses to be
    // set at all and reports a different code.
    EXPECT_EQ(vexa_set_desc_rec(&stmt_->imp_ipd, 0, 4, 0, 4, 0, 0, &v, &len, &ind), -1);
    EXPECT_EQ(dcode(&stmt_->imp_ipd), -70045);
    EXPECT_EQ(vexa_set_desc_rec(&stmt_->imp_ird, 1, 4, 0, 4, 0, 0, &v, &len, &ind), -1);
    EXPECT_EQ(dcode(&stmt_->imp_ird), -70048);
    EXPECT_EQ(vexa_set_desc_rec(nullptr, 1, 4, 0, 4, 0, 0, &v, &len, &ind), -2);
}

TEST_F(DescRecords, GetRecordByKind)
{
    // Preparing fills the IRD with the three select columns and the IPD with one record for the
    // parameter marker; the cases below read both.
    prepare("SELECT ID, ENAME, SAL FROM EMP WHERE ENAME = ?");
    struct Get {
        const char* what;
        vhdesc_t* desc;
        uint16_t rec;
        const char* name;
        int16_t type;
        int64_t length;
        int16_t precision;
        int16_t scale;
        int16_t nullable;  // -5: left as it was
    };
    // Set without a data pointer, so that record 1 lies within the ARD's count and can be read,
    // yet is unbound.
    ASSERT_EQ(vexa_set_desc_rec(stmt_->cur_ard, 1, 4, 0, 4, 0, 0, nullptr, nullptr, nullptr), 0);
    int32_t v = 0;
    ASSERT_EQ(vexa_set_desc_rec(stmt_->cur_apd, 1, 16, 0, 19, 12, 3, &v, nullptr, nullptr), 0);
    // The expected nullable of the application rows is -5, the value the variable starts with,
    // which shows the call did not write it.
    const Get cases[] = {
        {"IRD varchar", &stmt_->imp_ird, 2, "ENAME", 2, 20, 20, 0, 0},
        {"IRD dec", &stmt_->imp_ird, 3, "SAL", 9, 12, 10, 2, 1},
        {"IPD parameter", &stmt_->imp_ipd, 1, "", 2, 20, 20, 0, 1},
        {"ARD unbound", stmt_->cur_ard, 1, "", VEXA_CTYPE_DEFAULT, 0, 0, 0, -5},
        {"APD numeric", stmt_->cur_apd, 1, "", 16, 19, 12, 3, -5},
    };
    for (const Get& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled beforehand so that the rows expecting "" prove that an empty name is really
        // written to the buffer.
        char name[32] = "xxxx";
        int16_t name_len = -1, type = -1, sub = -1, prec = -1, scale = -1, nullable = -5;
        slength length = -1;
        ASSERT_EQ(vexa_get_desc_rec(c.desc, c.rec, name, 32, &name_len, &type, &sub, &length, &prec,
                                    &scale, &nullable),
                  0);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(name_len, static_cast<int16_t>(strlen(c.name)));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(prec, c.precision);
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(nullable, c.nullable);
        // The length column of the table is compared for the IRD rows only.
        if (c.desc == &stmt_->imp_ird) {
            EXPECT_EQ(length, c.length);
        }
    }
    // A name buffer without a length pointer still fills; a cut name warns.
    char name[4];
    // Four bytes hold three characters and the terminator, so ENAME comes back as ENA with return
    // code 1 and a truncation warning.
    EXPECT_EQ(vexa_get_desc_rec(&stmt_->imp_ird, 2, name, 4, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
              1);
    EXPECT_STREQ(name, "ENA");
    EXPECT_EQ(dcode(&stmt_->imp_ird), 70004);
    // The statement is not prepared again, so the lower-casing happens when the name is read.
    con_->tcname_lower = 1;
    char full[16];
    int16_t name_len = 0;
    EXPECT_EQ(vexa_get_desc_rec(&stmt_->imp_ird, 2, full, 16, &name_len, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
              0);
    EXPECT_STREQ(full, "ename");
    con_->tcname_lower = 0;
    // No buffer: the full length.
    EXPECT_EQ(vexa_get_desc_rec(&stmt_->imp_ird, 2, nullptr, 0, &name_len, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(name_len, 5);
    // Beyond the count; the bookmark record.
    int16_t type = -1;
    // The IRD holds three records; asking for the fourth returns 100 and leaves type at the -1 it
    // was given.
    EXPECT_EQ(vexa_get_desc_rec(&stmt_->imp_ird, 4, nullptr, 0, nullptr, &type, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
              100);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(vexa_get_desc_rec(&stmt_->imp_ird, 0, nullptr, 0, nullptr, &type, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(dcode(&stmt_->imp_ird), -70045);
    // Record 0 of the IRD becomes readable only once the statement uses bookmarks; the same call
    // failed just before. The IPD still refuses it afterwards.
    stmt_->use_bookmarks = 1;
    slength length = 0;
    int16_t prec = 0;
    EXPECT_EQ(vexa_get_desc_rec(&stmt_->imp_ird, 0, nullptr, 0, nullptr, &type, nullptr, &length,
                                &prec, nullptr, nullptr),
              0);
    EXPECT_EQ(type, 17);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(prec, 8);
    EXPECT_EQ(vexa_get_desc_rec(stmt_->cur_ard, 0, nullptr, 0, nullptr, &type, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(type, 12);
    EXPECT_EQ(vexa_get_desc_rec(&stmt_->imp_ipd, 0, nullptr, 0, nullptr, &type, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(dcode(&stmt_->imp_ipd), -70045);
}

// Uses ex as the target of one copy after another, so each step also shows that nothing of the
// previous contents survives: its count goes from 2 to 3 to 1. The order of the steps matters.
TEST_F(DescRecords, CopiesByKind)
{
    prepare("SELECT ID, ENAME, SAL FROM EMP WHERE ENAME = ?");
    vhdesc_t* apd = stmt_->cur_apd;
    vhdesc_t* ex = alloc_desc();
    int32_t a = 0, b = 0;
    int64_t ind = 0;
    ASSERT_EQ(vexa_set_desc_rec(apd, 1, 4, 0, 4, 0, 0, &a, nullptr, &ind), 0);
    ASSERT_EQ(vexa_set_desc_rec(apd, 2, 16, 0, 19, 12, 3, &b, nullptr, nullptr), 0);
    ASSERT_EQ(vexa_set_desc_field(apd, 2, VSQL_DESC_DATETIME_FORMAT,
                                  const_cast<char*>("YYYY-MM-DD"), VSQL_NTS),
              0);
    uint8_t bm[12];
    ASSERT_EQ(vexa_set_desc_rec(apd, 0, VSQL_C_BINARY, 0, 12, 0, 0, bm, nullptr, nullptr), 0);
    apd->array_size = 7;
    // Application into application: every record whole, the bookmark and header too;
    // each copy parses its own format.
    ASSERT_EQ(vexa_copy_desc(apd, ex), 0);
    EXPECT_EQ(ex->count, 2);
    EXPECT_EQ(ex->array_size, 7u);
    EXPECT_EQ(ex->bookmark.data_ptr, bm);
    // Bound addresses are copied as they are: both descriptors now point at the same application
    // variables.
    EXPECT_EQ(ad(ex, 1)->data_ptr, &a);
    EXPECT_EQ(ad(ex, 1)->ind_ptr, &ind);
    EXPECT_EQ(ad(ex, 2)->type.concise_type, 16);
    EXPECT_STREQ(ad(ex, 2)->dtfmt_text, "YYYY-MM-DD");
    ASSERT_NE(ad(ex, 2)->dtfmt.fmt, nullptr);
    // The heap of a parsed format belongs to its record. If the two shared one, releasing both
    // descriptors would free it twice.
    EXPECT_NE(ad(ex, 2)->dtfmt.heap, ad(apd, 2)->dtfmt.heap);
    // IRD into an application descriptor: the count of default records.
    ASSERT_EQ(vexa_copy_desc(&stmt_->imp_ird, ex), 0);
    EXPECT_EQ(ex->count, 3);
    // Record 2 held type 16 and a date format after the previous copy; both must be gone.
    EXPECT_EQ(ad(ex, 2)->type.concise_type, VEXA_CTYPE_DEFAULT);
    EXPECT_EQ(ad(ex, 2)->dtfmt.fmt, nullptr);
    // IPD into an application descriptor: the default C types of the server types.
    ASSERT_EQ(vexa_copy_desc(&stmt_->imp_ipd, ex), 0);
    EXPECT_EQ(ex->count, 1);
    EXPECT_EQ(ad(ex, 1)->type.concise_type, vexa_dtype_ctype_mapping(2, 20));
    // Application into the IPD: the default SQL types of the C types.
    ASSERT_EQ(vexa_set_desc_rec(ex, 1, 4, 0, 4, 0, 0, &a, nullptr, nullptr), 0);
    ASSERT_EQ(vexa_copy_desc(ex, &stmt_->imp_ipd), 0);
    EXPECT_EQ(ip(&stmt_->imp_ipd, 1)->type.concise_type, vexa_ctype_dtype_mapping(4));
    // IRD into the IPD: the column description and derived type fields.
    vhstmt_t* other = nullptr;
    // A second statement supplies an IPD untouched by the copies above.
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &other), 0);
    ASSERT_EQ(vexa_copy_desc(&stmt_->imp_ird, &other->imp_ipd), 0);
    EXPECT_STREQ(ip(&other->imp_ipd, 2)->col.name, "ENAME");
    EXPECT_EQ(ip(&other->imp_ipd, 2)->type.concise_type, 2);
    EXPECT_EQ(ip(&other->imp_ipd, 2)->derived, 0);
    EXPECT_EQ(ip(&other->imp_ipd, 3)->type.scale, 2);
    vexa_free_stmt_inner(other, 0);
    // The same handle; into an IRD; bad handles.
    uint16_t count = ex->count;
    // Copying a descriptor onto itself must succeed without clearing it, so the count is compared
    // with the one taken before.
    EXPECT_EQ(vexa_copy_desc(ex, ex), 0);
    EXPECT_EQ(ex->count, count);
    // The error is recorded on the target, not the source, and the IRD keeps its three columns.
    EXPECT_EQ(vexa_copy_desc(ex, &stmt_->imp_ird), -1);
    EXPECT_EQ(dcode(&stmt_->imp_ird), -70048);
    EXPECT_EQ(stmt_->imp_ird.count, 3);
    EXPECT_EQ(vexa_copy_desc(nullptr, ex), -2);
    // A statement handle is not a descriptor: the call tells the kinds apart and answers as it
    // does for null.
    EXPECT_EQ(vexa_copy_desc(ex, stmt_), -2);
}

// The copies of records whose description owns blocks (LOB info, field-encryption
// information) give each record blocks of its own: both descriptors are released
// without a double free (ASan) or a leak (LSan).
TEST_F(DescRecords, IrdCopiesOwnTheirBlocks)
{
    prepare(xqdesc::kEmpQuery);
    vhdesc_t* ird = &stmt_->imp_ird;
    auto* r = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(ird, 2));
    ASSERT_NE(r, nullptr);
    // Taken from vexa_mem_mgmt because the record owns the block from here on; the test never
    // frees it, and the descriptor's release does.
    r->col.lob = static_cast<vexa_lob_info*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_lob_info), __FILE__, __LINE__));
    ASSERT_NE(r->col.lob, nullptr);
    vexa_init_lob_info(r->col.lob);
    r->col.lob->table_id = 77;
    r->col.lob_flag = 1;
    auto* fe = static_cast<vexa_desc_fenc*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_desc_fenc), __FILE__, __LINE__));
    ASSERT_NE(fe, nullptr);
    // Zeroed so that key_id is the one field with a value, and the copy reads no indeterminate
    // bytes.
    memset(fe, 0, sizeof(*fe));
    fe->key_id = 9;
    r->col.fenc = fe;
    r->col.fenc_flag = 1;

    vhstmt_t* other = nullptr;
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &other), 0);
    // Called directly, since vexa_copy_desc refuses an IRD as its target.
    ASSERT_EQ(vexa_copy_ird(ird, &other->imp_ird), VEXA_SUCCESS);
    auto* c = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&other->imp_ird, 2));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->col.lob, nullptr);
    // A different address with the same table_id shows that the contents were duplicated and not
    // just the pointer.
    EXPECT_NE(c->col.lob, r->col.lob);
    EXPECT_EQ(c->col.lob->table_id, 77u);
    ASSERT_NE(c->col.fenc, nullptr);
    EXPECT_NE(c->col.fenc, r->col.fenc);
    EXPECT_EQ(static_cast<vexa_desc_fenc*>(c->col.fenc)->key_id, 9u);
    EXPECT_EQ(c->col.fenc_flag, 1);
    EXPECT_STREQ(c->col.name, "ENAME");
    EXPECT_EQ(other->imp_ird.count, 4);
    // Releases the copy while the source still holds its blocks; the source goes later with the
    // fixture, so a shared block would be freed a second time there.
    vexa_free_stmt_inner(other, 0);
}

}  // namespace
