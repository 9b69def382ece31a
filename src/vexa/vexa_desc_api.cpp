// The traced public forms of the descriptor-field, descriptor-record, copy and
// column-description calls: an ENTER record with the arguments, the inner call,
// an EXIT record with the return code and the outputs.
#include "vexa_desc_int.h"
#include "vexa_stmt_int.h"
#include "vexa_trace.h"
#include "xqvexa.h"

extern "C" {
// Puts trace records around descriptor and statement calls. A public function here writes an ENTER
// record from its arguments, hands the arguments on to its _inner counterpart, then writes an EXIT
// record with the return code and, for some calls, outputs read back through the caller's
// pointers. Nothing is rejected at this level, so handle and range checks belong to the inner
// calls. The descriptor calls narrow the result to 16 bits; the two statement calls return all 32
// bits and hold a vexa_stmt_call until they return.
int32_t vexa_set_desc_field_inner(void* handle, uint16_t rec_no, int16_t field, void* value,
                                  int32_t len);
// Gives -2 for a bad handle, -1 for an error, 1 for a warning such as a cut text, 100 for a record
// number beyond those available and 0 otherwise. All of these fit the 16-bit result of the public
// call.
int32_t vexa_get_desc_field_inner(void* handle, uint16_t rec_no, int16_t field, void* value,
                                  int32_t buf_len, int32_t* len_out);
int32_t vexa_set_desc_rec_inner(void* handle, uint16_t rec_no, int16_t t, int16_t s, int64_t len,
                                int16_t p, int16_t c, void* data, int64_t* str_len, int64_t* ind);
int32_t vexa_get_desc_rec_inner(void* handle, uint16_t rec_no, char* name, int16_t buf_len,
                                int16_t* name_len, int16_t* type, int16_t* subtype, int64_t* length,
                                int16_t* precision, int16_t* scale, int16_t* nullable);
int32_t vexa_copy_desc_inner(void* source, void* target);
int32_t vexa_col_attr_inner(void* handle, uint16_t col, uint16_t attr, void* buf, int16_t buf_len,
                            int16_t* len_out, int64_t* num);
int32_t vexa_desc_column_inner(void* handle, int16_t col, char* name, int16_t buf_len,
                               int16_t* name_len, int16_t* sql_type, uint64_t* col_size,
                               int16_t* dec_digits, int16_t* nullable);
}

namespace {

// The result goes straight into a %s, so an identifier without a known name becomes a fixed text
// and never a null pointer. Only the trace uses it; the inner call still gets the raw number.
const char*
field_name(int32_t field)
{
    const char* n = vexa_trc_get_desc_field_id(static_cast<int16_t>(field));
    return n != nullptr ? n : "NOT IMP";
}

}  // namespace

extern "C" {

int16_t
vexa_set_desc_field(vhdesc desc, uint16_t rec, int16_t field, vpointer value, int32_t len)
{
    // The value is traced as an address because, depending on the field, it is a real pointer or a
    // number carried in the pointer. Printing it with %p reads nothing through it.
    VEXA_TRACE_CALL("ENTER vexa_set_desc_field\n" VEXA_TRC_PAR "vhdesc\t%p\n" VEXA_TRC_PAR
                    "uvint2\t%u\n" VEXA_TRC_PAR "svint2\t%d(%s)\n" VEXA_TRC_PAR
                    "vpointer\t%p\n" VEXA_TRC_PAR "svint4\t%d\n",
                    desc, rec, field, field_name(field), value, len);
    int32_t rc = vexa_set_desc_field_inner(desc, rec, field, value, len);
    VEXA_TRACE_CALL("EXIT vexa_set_desc_field with return code (%d)\n" VEXA_TRC_PAR
                    "vhdesc\t%p\n" VEXA_TRC_PAR "svint2\t%d(%s)\n",
                    rc, desc, field, field_name(field));
    return static_cast<int16_t>(rc);
}

int16_t
vexa_get_desc_field(vhdesc desc, uint16_t rec, int16_t field, vpointer value, int32_t buf_len,
                    int32_t* len_out)
{
    VEXA_TRACE_CALL("ENTER vexa_get_desc_field\n" VEXA_TRC_PAR "vhdesc\t%p\n" VEXA_TRC_PAR
                    "uvint2\t%u\n" VEXA_TRC_PAR "svint2\t%d(%s)\n" VEXA_TRC_PAR
                    "vpointer\t%p\n" VEXA_TRC_PAR "svint4\t%d\n",
                    desc, rec, field, field_name(field), value, buf_len);
    int32_t rc = vexa_get_desc_field_inner(desc, rec, field, value, buf_len, len_out);
    // The length is read only after the inner call has had its chance to fill it. A null len_out,
    // which the inner call accepts, is shown as 0.
    VEXA_TRACE_CALL("EXIT vexa_get_desc_field with return code (%d)\n" VEXA_TRC_PAR
                    "vhdesc\t%p\n" VEXA_TRC_PAR "svint2\t%d(%s)\n" VEXA_TRC_PAR "svint4*\t%d\n",
                    rc, desc, field, field_name(field), len_out != nullptr ? *len_out : 0);
    return static_cast<int16_t>(rc);
}

int16_t
vexa_set_desc_rec(vhdesc desc, uint16_t rec, int16_t type, int16_t subtype, slength length,
                  int16_t precision, int16_t scale, vpointer data, slength* str_len, slength* ind)
{
    // Ten conversions stand for ten arguments in the same order, so a change to one list needs the
    // same change in the other. The length is cast to long long to match %lld.
    VEXA_TRACE_CALL("ENTER vexa_set_desc_rec\n" VEXA_TRC_PAR "vhdesc\t%p\n" VEXA_TRC_PAR
                    "uvint2\t%u\n" VEXA_TRC_PAR "svint2\t%d\n" VEXA_TRC_PAR
                    "svint2\t%d\n" VEXA_TRC_PAR "slength\t%lld\n" VEXA_TRC_PAR
                    "svint2\t%d\n" VEXA_TRC_PAR "svint2\t%d\n" VEXA_TRC_PAR
                    "vpointer\t%p\n" VEXA_TRC_PAR "slength*\t%p\n" VEXA_TRC_PAR "slength*\t%p\n",
                    desc, rec, type, subtype, static_cast<long long>(length), precision, scale,
                    data, static_cast<void*>(str_len), static_cast<void*>(ind));
    int32_t rc = vexa_set_desc_rec_inner(desc, rec, type, subtype, length, precision, scale, data,
                                         str_len, ind);
    VEXA_TRACE_CALL("EXIT vexa_set_desc_rec with return code (%d)\n" VEXA_TRC_PAR "vhdesc\t%p\n",
                    rc, desc);
    return static_cast<int16_t>(rc);
}

int16_t
vexa_get_desc_rec(vhdesc desc, uint16_t rec, char* name, int16_t buf_len, int16_t* name_len,
                  int16_t* type, int16_t* subtype, slength* length, int16_t* precision,
                  int16_t* scale, int16_t* nullable)
{
    // The name buffer holds no answer yet, so only its address is traced; without the cast to
    // void* a char pointer would not match %p.
    VEXA_TRACE_CALL("ENTER vexa_get_desc_rec\n" VEXA_TRC_PAR "vhdesc\t%p\n" VEXA_TRC_PAR
                    "uvint2\t%u\n" VEXA_TRC_PAR "svbyte*\t%p\n" VEXA_TRC_PAR "svint2\t%d\n",
                    desc, rec, static_cast<void*>(name), buf_len);
    int32_t rc = vexa_get_desc_rec_inner(desc, rec, name, buf_len, name_len, type, subtype, length,
                                         precision, scale, nullable);
    // Of the outputs only the name length and the type are read back, each behind its own null
    // test with 0 in its place.
    VEXA_TRACE_CALL("EXIT vexa_get_desc_rec with return code (%d)\n" VEXA_TRC_PAR
                    "vhdesc\t%p\n" VEXA_TRC_PAR "svint2*\t%d\n" VEXA_TRC_PAR "svint2*\t%d\n",
                    rc, desc, name_len != nullptr ? *name_len : 0, type != nullptr ? *type : 0);
    return static_cast<int16_t>(rc);
}

int16_t
vexa_copy_desc(vhdesc source, vhdesc target)
{
    VEXA_TRACE_CALL("ENTER vexa_copy_desc\n" VEXA_TRC_PAR "vhdesc\t%p\n" VEXA_TRC_PAR
                    "vhdesc\t%p\n",
                    source, target);
    int32_t rc = vexa_copy_desc_inner(source, target);
    // Both handles are repeated so that an EXIT record can be paired with its ENTER record.
    VEXA_TRACE_CALL("EXIT vexa_copy_desc with return code (%d)\n" VEXA_TRC_PAR
                    "vhdesc\t%p\n" VEXA_TRC_PAR "vhdesc\t%p\n",
                    rc, source, target);
    return static_cast<int16_t>(rc);
}

int32_t
vexa_desc_column(vhstmt stmt, int16_t col, char* name, int16_t buf_len, int16_t* name_len,
                 int16_t* sql_type, uint64_t* col_size, int16_t* dec_digits, int16_t* nullable)
{
    // Built before the ENTER record and destroyed on return, so its scope covers the inner call
    // and both trace records.
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_desc_column\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "svint2\t%d\n" VEXA_TRC_PAR "svbyte*\t%p\n" VEXA_TRC_PAR "svint2\t%d\n",
                    stmt, col, static_cast<void*>(name), buf_len);
    int32_t rc = vexa_desc_column_inner(stmt, col, name, buf_len, name_len, sql_type, col_size,
                                        dec_digits, nullable);
    // The name is printed with %s, which needs terminated text. After a failure, or with no room
    // for even a NUL, the buffer may hold anything, so the trace shows an empty string instead.
    const bool named = rc >= 0 && name != nullptr && buf_len > 0;
    // The type is read only when the call did not fail, and the lookup may itself give null, which
    // the trace below turns into an empty string.
    const char* type_name =
        rc >= 0 && sql_type != nullptr ? vexa_trc_get_d_type(*sql_type) : nullptr;
    VEXA_TRACE_CALL("EXIT vexa_desc_column with return code (%d)\n" VEXA_TRC_PAR
                    "vhstmt\t%p\n" VEXA_TRC_PAR "svbyte*\t%s\n" VEXA_TRC_PAR "svint2*\t%s\n",
                    rc, stmt, named ? name : "", type_name != nullptr ? type_name : "");
    return rc;
}

int32_t
vexa_col_attr(vhstmt stmt, uint16_t col, uint16_t field, vpointer buf, int16_t buf_len,
              int16_t* len_out, slength* num)
{
    vexa_stmt_call call(stmt);
    // The 16-bit cast serves this lookup alone; the inner call receives the field as the caller
    // passed it.
    const char* attr = vexa_trc_get_col_attr_id(static_cast<int16_t>(field));
    VEXA_TRACE_CALL("ENTER vexa_col_attr\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "uvint2\t%u\n" VEXA_TRC_PAR "uvint2\t%u(%s)\n" VEXA_TRC_PAR
                    "vpointer\t%p\n" VEXA_TRC_PAR "svint2\t%d\n",
                    stmt, col, field, attr != nullptr ? attr : "NOT IMP", buf, buf_len);
    int32_t rc = vexa_col_attr_inner(stmt, col, field, buf, buf_len, len_out, num);
    // The answer buffer is not printed. The length and the number are, with 0 standing for a null
    // pointer.
    VEXA_TRACE_CALL("EXIT vexa_col_attr with return code (%d)\n" VEXA_TRC_PAR
                    "vhstmt\t%p\n" VEXA_TRC_PAR "svint2*\t%d\n" VEXA_TRC_PAR "slength*\t%lld\n",
                    rc, stmt, len_out != nullptr ? *len_out : 0,
                    static_cast<long long>(num != nullptr ? *num : 0));
    return rc;
}

}  // extern "C"
