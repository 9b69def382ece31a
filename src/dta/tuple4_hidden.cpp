/* The hidden fields of a tuple filled from and written to a record's trailer: object
 * id, row information, clustered-record address, roll address and row change
 * number; the position cache of the field fetch; the id test of the selective fill. */
#include <string.h>

#include "xq/dta.h"
#include "xq/rec.h"
#include "xq/tuple4.h"

namespace {

constexpr uint32_t kOidLen = 16;
constexpr uint32_t kRowInfoLen = 47;

tuple4_mvcc*
mvcc_of(const tuple4* t)
{
    return (tuple4_mvcc*)(void*)t->flds[t->n_flds - 2];
}

void
set_bytes(dop_data* f, const uint8_t* bytes, uint32_t n)
{
    memcpy(f->s.buf, bytes, n);
    f->s.len = n;
    f->s.n_blanks = 0;
    f->s.data = f->s.buf;
    f->s.state = DOP_STATE_VALUE;
}

}  // namespace

extern "C" {

void
nrec_init_analyze_info(nrec_analyze_info* p)
{
    p->fld = 0xFFFE;
}

int32_t
tuple4_exec_colid_exist_slct(const int16_t* ids, uint16_t count, int16_t id)
{
    for (uint16_t i = 0; i < count; i++) {
        if (ids[i] == id) {
            return 1;
        }
    }
    return 0;
}

int32_t
tuple4_set_oid_val(tuple4* t, const uint8_t* oid)
{
    set_bytes(t->flds[t->n_flds - 4], oid, kOidLen);
    return 0;
}

int32_t
tuple4_set_rowinfo_val(tuple4* t, const uint8_t* info)
{
    set_bytes(t->flds[t->n_flds - 3], info, kRowInfoLen);
    return 0;
}

void
tuple4_set_clu_rec_addr(tuple4* t, uint64_t addr)
{
    dop_data* f = t->flds[t->n_flds - 3];
    f->l.value = (int64_t)addr;
    f->l.state = DOP_STATE_VALUE;
}

uint64_t
tuple4_get_clu_rec_addr(const tuple4* t)
{
    return (uint64_t)t->flds[t->n_flds - 3]->l.value;
}

void
tuple4_set_rollptr(tuple4* t, const nrec_roll_addr* roll, const ndct_table*)
{
    tuple4_mvcc* c = mvcc_of(t);
    c->roll_file = roll->file;
    c->roll_page = roll->page & 0x7FFFFFFFu;
    c->roll_offset = roll->offset;
}

nrec_roll_addr
tuple4_get_rollptr(const tuple4* t, const ndct_table*)
{
    const tuple4_mvcc* c = mvcc_of(t);
    nrec_roll_addr r;
    r.file = c->roll_file;
    r.page = c->roll_page;
    r.offset = c->roll_offset;
    return r;
}

void
tuple4_set_orascn(tuple4* t, uint64_t scn, const ndct_table*)
{
    mvcc_of(t)->word1 = scn;
}

uint64_t
tuple4_get_orascn(const tuple4* t, const ndct_table*)
{
    return mvcc_of(t)->word1;
}

}  // extern "C"
