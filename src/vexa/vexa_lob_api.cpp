// The public LOB and BFILE calls: each writes its ENTER and EXIT trace records
// around its internal form.
#include <limits.h>
#include <string.h>

#include "vexa_lob_int.h"
#include "vexa_trace.h"
#include "xqvexa.h"

// Forwards each C entry point to an internal call with the caller's arguments, and hands the
// internal return code back unchanged. Entry points that come in numbered variants share one
// static helper, which takes the public name as a string so that the trace shows which variant was
// called. ENTER is written before the internal call, so a call that does not come back leaves an
// ENTER with no EXIT. Output values are looked at only after the internal call, through helpers
// that accept null pointers. No state is kept here between calls.
#define P VEXA_TRC_PAR

namespace {

// Fetches a signed output value for the EXIT record. A null pointer gives 0, and the record also
// prints the pointer itself, which tells a missing variable from a real zero.
long long
ll(const int64_t* p)
{
    return p != nullptr ? static_cast<long long>(*p) : 0;
}

// The unsigned counterpart of ll: the cast makes the argument match %lld, and lengths up to
// INT64_MAX print unchanged.
long long
ull(const uint64_t* p)
{
    return p != nullptr ? static_cast<long long>(*p) : 0;
}

// Keeps a null pointer from reaching %s. Used with a plain %s the text has to end in a NUL; used
// with %.*s the precision bounds it.
const char*
text(const void* p)
{
    return p != nullptr ? static_cast<const char*>(p) : "NULL";
}

// The bytes of a name buffer that a call wrote, up to its NUL and never past its
// length: 0 when it wrote nothing.
int
written_len(bool wrote, const uint8_t* buf, uint32_t cap)
{
    // These cases give precision 0, so %.*s prints nothing and does not look at the buffer. A null
    // buffer therefore shows as empty text, not as the word that text() returns for it.
    if (!wrote || buf == nullptr || cap == 0) {
        return 0;
    }
    // With cap 4, a buffer holding ABCD and no NUL gives 4, while AB followed by a NUL gives 2.
    const size_t n = strnlen(reinterpret_cast<const char*>(buf), cap);
    // The precision of %.*s is an int, and printf treats a negative one as if none were given,
    // which would remove the bound. A uint32_t capacity can exceed INT_MAX, hence the clamp before
    // the cast.
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// Serves both length calls. One passes slength* and the other int64_t*, so this relies on the two
// being the same type.
int32_t
lob_get_length(const char* name, vhloblctr lob, int64_t* len)
{
    VEXA_TRACE_CALL("ENTER %s\n" P "vhloblctr\t%p\n" P "slength*\t%p\n", name, lob,
                    static_cast<void*>(len));
    int32_t rc = vexa_lob_get_length_inner(lob, len);
    VEXA_TRACE_CALL("EXIT %s with return code (%d)\n" P "vhloblctr\t%p\n" P "slength*\t%p(%lld)\n",
                    name, rc, lob, static_cast<void*>(len), ll(len));
    return rc;
}

// Serves the three read calls. Only vexa_lob_read3 supplies n_written; the other two pass null, so
// the internal read has to cope with that. Neither trace record shows n_written, so a change to it
// is not visible in the trace.
int32_t
lob_read(const char* name, vhloblctr lob, uint64_t start, int16_t ctype, slength count,
         vpointer buf, slength buf_len, slength* n_read, slength* n_written)
{
    VEXA_TRACE_CALL("ENTER %s\n" P "vhloblctr\t%p\n" P "ulength\t%lld\n" P "svint2\t%d(%s)\n" P
                    "slength\t%lld\n" P "vpointer\t%p\n" P "slength\t%lld\n" P "slength*\t%p\n",
                    name, lob, static_cast<long long>(start), ctype, vexa_trc_get_c_type(ctype),
                    static_cast<long long>(count), buf, static_cast<long long>(buf_len),
                    static_cast<void*>(n_read));
    int32_t rc = vexa_lob_read_inner(lob, start, ctype, count, buf, buf_len, n_read, n_written, 0);
    VEXA_TRACE_CALL("EXIT %s with return code (%d)\n" P "vhloblctr\t%p\n" P "slength*\t%p(%lld)\n",
                    name, rc, lob, static_cast<void*>(n_read), ll(n_read));
    return rc;
}

// Serves both write calls. The data is traced by address and length only, so its content does not
// appear in the trace.
int32_t
lob_write(const char* name, vhloblctr lob, uint64_t start, int16_t ctype, vpointer data,
          uint64_t len, uint64_t* n_written)
{
    VEXA_TRACE_CALL("ENTER %s\n" P "vhloblctr\t%p\n" P "ulength\t%lld\n" P "svint2\t%d(%s)\n" P
                    "vpointer\t%p\n" P "ulength\t%lld\n" P "ulength*\t%p\n",
                    name, lob, static_cast<long long>(start), ctype, vexa_trc_get_c_type(ctype),
                    data, static_cast<long long>(len), static_cast<void*>(n_written));
    int32_t rc = vexa_lob_write_inner(lob, start, ctype, data, len, n_written, 0);
    VEXA_TRACE_CALL("EXIT %s with return code (%d)\n" P "vhloblctr\t%p\n" P "ulength*\t%p(%lld)\n",
                    name, rc, lob, static_cast<void*>(n_written), ull(n_written));
    return rc;
}

int32_t
lob_truncate(const char* name, vhloblctr lob, uint64_t new_len, uint64_t* out_len)
{
    VEXA_TRACE_CALL("ENTER %s\n" P "vhloblctr\t%p\n" P "ulength\t%lld\n" P "ulength*\t%p\n", name,
                    lob, static_cast<long long>(new_len), static_cast<void*>(out_len));
    // The result goes into a local first, so the internal call gets a valid address even when the
    // caller passes a null out_len.
    uint64_t n = 0;
    int32_t rc = vexa_lob_truncate_inner(lob, new_len, &n);
    // The caller's variable changes only on return codes 0 and 1. If it held 7 and the call
    // returns -1, it still holds 7, and the EXIT record prints 7.
    if ((rc == 0 || rc == 1) && out_len != nullptr) {
        *out_len = n;
    }
    VEXA_TRACE_CALL("EXIT %s with return code (%d)\n" P "vhloblctr\t%p\n" P "ulength*\t%p(%lld)\n",
                    name, rc, lob, static_cast<void*>(out_len), ull(out_len));
    return rc;
}

}  // namespace

extern "C" {

int32_t
vexa_lob_get_length(vhloblctr lob, slength* len)
{
    return lob_get_length("vexa_lob_get_length", lob, len);
}

int32_t
vexa_lob_get_length2(vhloblctr lob, int64_t* len)
{
    return lob_get_length("vexa_lob_get_length2", lob, len);
}

// Has no parameter for the written count, so null goes down in its place.
int32_t
vexa_lob_read(vhloblctr lob, uint64_t start, int16_t ctype, slength count, vpointer buf,
              slength buf_len, slength* n_read)
{
    return lob_read("vexa_lob_read", lob, start, ctype, count, buf, buf_len, n_read, nullptr);
}

int32_t
vexa_lob_read2(vhloblctr lob, uint64_t start, int16_t ctype, slength count, vpointer buf,
               slength buf_len, slength* n_read)
{
    return lob_read("vexa_lob_read2", lob, start, ctype, count, buf, buf_len, n_read, nullptr);
}

int32_t
vexa_lob_read3(vhloblctr lob, uint64_t start, int16_t ctype, slength count, vpointer buf,
               slength buf_len, slength* n_read, slength* n_written)
{
    return lob_read("vexa_lob_read3", lob, start, ctype, count, buf, buf_len, n_read, n_written);
}

int32_t
vexa_lob_write(vhloblctr lob, uint64_t start, int16_t ctype, vpointer data, uint64_t len,
               uint64_t* n_written)
{
    return lob_write("vexa_lob_write", lob, start, ctype, data, len, n_written);
}

int32_t
vexa_lob_write2(vhloblctr lob, uint64_t start, int16_t ctype, vpointer data, uint64_t len,
                uint64_t* n_written)
{
    return lob_write("vexa_lob_write2", lob, start, ctype, data, len, n_written);
}

int32_t
vexa_lob_truncate(vhloblctr lob, uint64_t new_len, uint64_t* out_len)
{
    return lob_truncate("vexa_lob_truncate", lob, new_len, out_len);
}

int32_t
vexa_lob_truncate2(vhloblctr lob, uint64_t new_len, uint64_t* out_len)
{
    return lob_truncate("vexa_lob_truncate2", lob, new_len, out_len);
}

// Both handles are passed by value, so EXIT prints the same two pointers as ENTER; the return code
// is the only new information in it.
int32_t
vexa_lob_assign(vhloblctr src, vhloblctr dst)
{
    VEXA_TRACE_CALL("ENTER vexa_lob_assign\n" P "vhloblctr\t%p\n" P "vhloblctr\t%p\n", src, dst);
    int32_t rc = vexa_lob_assign_inner(src, dst);
    VEXA_TRACE_CALL("EXIT vexa_lob_assign with return code (%d)\n" P "vhloblctr\t%p\n" P
                    "vhloblctr\t%p\n",
                    rc, src, dst);
    return rc;
}

int32_t
vexa_lob_is_equal(vhloblctr a, vhloblctr b, int32_t* result)
{
    VEXA_TRACE_CALL("ENTER vexa_lob_is_equal\n" P "vhloblctr\t%p\n" P "vhloblctr\t%p\n" P
                    "svint4*\t%p\n",
                    a, b, static_cast<void*>(result));
    int32_t rc = vexa_lob_is_equal_inner(a, b, result);
    // Only the address of result is traced, not the answer stored there.
    VEXA_TRACE_CALL("EXIT vexa_lob_is_equal with return code (%d)\n" P "vhloblctr\t%p\n" P
                    "vhloblctr\t%p\n" P "svint4*\t%p\n",
                    rc, a, b, static_cast<void*>(result));
    return rc;
}

int32_t
vexa_bfile_construct(vhbfile bfile, const uint8_t* dir, const uint8_t* file)
{
    // The names are printed as text, not as addresses, so a non-null dir or file must end in a
    // NUL. EXIT does not repeat them.
    VEXA_TRACE_CALL("ENTER vexa_bfile_construct\n" P "vhbfile\t%p\n" P "uvbyte*\t%s\n" P
                    "uvbyte*\t%s\n",
                    bfile, text(dir), text(file));
    int32_t rc = vexa_bfile_construct_inner(bfile, dir, file);
    VEXA_TRACE_CALL("EXIT vexa_bfile_construct with return code (%d)\n" P "vhbfile\t%p\n", rc,
                    bfile);
    return rc;
}

int32_t
vexa_bfile_get_name(vhbfile bfile, uint8_t* dir_buf, uint32_t dir_buf_len, uint32_t* dir_len,
                    uint8_t* file_buf, uint32_t file_buf_len, uint32_t* file_len)
{
    // The buffers are outputs with nothing in them yet, so they appear here as addresses and
    // capacities; their text is printed on EXIT.
    VEXA_TRACE_CALL("ENTER vexa_bfile_get_name\n" P "vhbfile\t%p\n" P "uvbyte*\t%p\n" P
                    "uvint4\t%u\n" P "uvint4*\t%p\n" P "uvbyte*\t%p\n" P "uvint4\t%u\n" P
                    "uvint4*\t%p\n",
                    bfile, static_cast<void*>(dir_buf), dir_buf_len, static_cast<void*>(dir_len),
                    static_cast<void*>(file_buf), file_buf_len, static_cast<void*>(file_len));
    int32_t rc = vexa_bfile_get_name_inner(bfile, dir_buf, dir_buf_len, dir_len, file_buf,
                                           file_buf_len, file_len);
    // A failed call wrote neither buffer nor length, and a written name may be cut
    // without a NUL before the buffer's end: only what the call put there is shown.
    const bool wrote = rc == 0 || rc == 1;
    // Each %.*s takes two arguments, the int precision and then the pointer, so written_len must
    // stay directly before its text(). The lengths print as 0 when the call failed or the caller
    // passed no variable for them.
    VEXA_TRACE_CALL("EXIT vexa_bfile_get_name with return code (%d)\n" P "vhbfile\t%p\n" P
                    "uvbyte*\t%.*s\n" P "uvint4*\t%u\n" P "uvbyte*\t%.*s\n" P "uvint4*\t%u\n",
                    rc, bfile, written_len(wrote, dir_buf, dir_buf_len), text(dir_buf),
                    wrote && dir_len != nullptr ? *dir_len : 0,
                    written_len(wrote, file_buf, file_buf_len), text(file_buf),
                    wrote && file_len != nullptr ? *file_len : 0);
    return rc;
}

int32_t
vexa_bfile_read(vhbfile bfile, uint64_t start, int16_t ctype, slength count, vpointer buf,
                slength buf_len, slength* n_read)
{
    VEXA_TRACE_CALL("ENTER vexa_bfile_read\n" P "vhbfile\t%p\n" P "uvint8\t%lld\n" P
                    "svint2\t%d(%s)\n" P "slength\t%lld\n" P "vpointer\t%p\n" P "slength\t%lld\n" P
                    "slength*\t%p\n",
                    bfile, static_cast<long long>(start), ctype, vexa_trc_get_c_type(ctype),
                    static_cast<long long>(count), buf, static_cast<long long>(buf_len),
                    static_cast<void*>(n_read));
    // Unlike the LOB read, the internal form takes neither a written count nor a trailing flag
    // argument.
    int32_t rc = vexa_bfile_read_inner(bfile, start, ctype, count, buf, buf_len, n_read);
    VEXA_TRACE_CALL("EXIT vexa_bfile_read with return code (%d)\n" P "vhbfile\t%p\n" P
                    "slength*\t%p(%lld)\n",
                    rc, bfile, static_cast<void*>(n_read), ll(n_read));
    return rc;
}

}  // extern "C"
