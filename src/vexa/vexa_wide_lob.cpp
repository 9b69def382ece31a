// The wide forms of LOB reads and writes, which hand the UTF-16 flag to the LOB
// calls, and of the object-descriptor attribute read.
#include "vexa_handle.h"
#include "vexa_lob_int.h"
#include "vexa_obj_int.h"
#include "vexa_wide.h"
#include "xqvexa.h"

namespace {

// Passes LOB transfers to two shared inner functions, one for reading and one for writing, with
// the last argument set to 1 to mark character data as UTF-16. No conversion happens at this level
// for LOBs. The object-descriptor read works differently: the two ids below name text attributes,
// which are fetched through the narrow call into a work buffer and converted by vexa_wide_read.
constexpr uint16_t kObjName = 6;
constexpr uint16_t kObjSchema = 7;

}  // namespace

extern "C" {

// Has no place for the written length, so the inner read gets a null pointer for it;
// vexa_lob_readW3 is the form that passes one on.
int32_t
vexa_lob_readW(vhloblctr lob, uint64_t start, int16_t ctype, slength count, vpointer buf,
               slength buf_len, slength* n_read)
{
    return vexa_lob_read_inner(lob, start, ctype, count, buf, buf_len, n_read, nullptr, 1);
}

int32_t
vexa_lob_readW2(vhloblctr lob, uint64_t start, int16_t ctype, slength count, vpointer buf,
                slength buf_len, slength* n_read)
{
    return vexa_lob_read_inner(lob, start, ctype, count, buf, buf_len, n_read, nullptr, 1);
}

int32_t
vexa_lob_readW3(vhloblctr lob, uint64_t start, int16_t ctype, slength count, vpointer buf,
                slength buf_len, slength* n_read, slength* n_written)
{
    return vexa_lob_read_inner(lob, start, ctype, count, buf, buf_len, n_read, n_written, 1);
}

int32_t
vexa_lob_writeW(vhloblctr lob, uint64_t start, int16_t ctype, vpointer data, uint64_t len,
                uint64_t* n_written)
{
    return vexa_lob_write_inner(lob, start, ctype, data, len, n_written, 1);
}

int32_t
vexa_lob_writeW2(vhloblctr lob, uint64_t start, int16_t ctype, vpointer data, uint64_t len,
                 uint64_t* n_written)
{
    return vexa_lob_write_inner(lob, start, ctype, data, len, n_written, 1);
}

int32_t
vexa_get_obj_desc_attrW(vhobjdesc objdesc, uint32_t field_no, uint16_t id, vpointer buf,
                        uint32_t buf_len, slength* len_out)
{
    // Other attributes are not text and must keep their binary form. A null or zero-sized buffer
    // also goes to the narrow call, since there is nothing to convert into.
    if ((id != kObjName && id != kObjSchema) || buf == nullptr || buf_len == 0) {
        return vexa_get_obj_desc_attr(objdesc, field_no, id, buf, buf_len, len_out);
    }
    return vexa_wide_read(VSQL_HANDLE_OBJDESC, objdesc, buf, buf_len, len_out, 1,
                          [&](char* work, int16_t size) {
                              slength n = 0;
                              return vexa_get_obj_desc_attr(objdesc, field_no, id, work,
                                                            static_cast<uint32_t>(size), &n);
                          });
}

}  // extern "C"
