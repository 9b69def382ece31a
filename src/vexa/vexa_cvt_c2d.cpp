// The application-to-server dispatcher and its matrix.
#include <string.h>

#include "vexa_cvt_int.h"
#include "vexa_dt_cvt_int.h"
#include "vexa_num_cvt_int.h"
#include "vexa_pub_int.h"

// The application layouts travel between the application and this library as
// they stand, so their sizes are part of the interface.
static_assert(sizeof(vexa_date_struct) == 6, "DATE structure is 6 bytes");
// TIME has the same size as DATE, so a mix-up of the two would pass these checks; they guard the
// total size, not the order or meaning of the members.
static_assert(sizeof(vexa_time_struct) == 6, "TIME structure is 6 bytes");
// A member whose width depends on the platform, such as long or a pointer, could change this total
// between 32-bit and 64-bit builds; the check then stops the build.
static_assert(sizeof(vexa_timestamp_struct) == 16, "TIMESTAMP structure is 16 bytes");
// The size of a type is a multiple of its alignment, so the odd 19 holds only while the structure
// has alignment 1. Adding a two-byte or wider member with its usual alignment would round the size
// up and fail here.
static_assert(sizeof(vexa_numeric_struct) == 19, "NUMERIC structure is 19 bytes");
// 28 is a multiple of 4 but not of 8, so a member that needs 8-byte alignment cannot be added
// without changing the size and failing the build.
static_assert(sizeof(vexa_interval_struct) == 28, "INTERVAL structure is 28 bytes");

extern "C" {

// Keeps the empty cells of the matrix short; it is undefined right after the table so that the
// one-letter macro cannot touch later code. The row is the application's C type and the column the
// client number of the server type, so entries depend on position alone: a cell added or dropped
// shifts the rest of its row to wrong converters of the same signature, which the compiler
// accepts. Row 3, column 7 is vexa_cslong2dint, while row 3, column 14 is empty and means the pair
// cannot be converted. Row 30 changes its source layout from column to column.
#define N nullptr
// clang-format off
const vexa_c2d_fn c2d_map[VEXA_C2D_ROWS][VEXA_C2D_COLS] = {
    /*  0 */ {vexa_cchr2dchr, vexa_cchr2dchr, vexa_cchr2dvchr, vexa_cchr2dbit, N,
              vexa_cchr2dtint, vexa_cchr2dsint, vexa_cchr2dint, vexa_cchr2dint64,
              vexa_cchr2ddec, vexa_cchr2dfloat, vexa_cchr2ddoub, vexa_cchr2dblob,
              vexa_cchr2dbool, vexa_cchr2ddate, vexa_cchr2dtm, vexa_cchr2ddt, vexa_cchr2dbin,
              vexa_cchr2dvbin, vexa_cchr2dtext, vexa_cchr2divYM, vexa_cchr2divDT,
              vexa_cchr2dtmtz, vexa_cchr2dtstz, N, N, N, N, vexa_cchr2drd},
    /*  1 */ {vexa_csshort2dchr, vexa_csshort2dchr, vexa_csshort2dvchr, vexa_csshort2dbit, N,
              vexa_csshort2dtint, vexa_csshort2dsint, vexa_csshort2dint, vexa_csshort2dint64,
              vexa_csshort2ddec, vexa_csshort2dfloat, vexa_csshort2ddoub, N,
              vexa_csshort2dbool, N, N, N, N, N, vexa_csshort2dtext, vexa_csshort2divYM,
              vexa_csshort2divDT, N, N, N, N, N, N, N},
    /*  2 */ {vexa_cushort2dchr, vexa_cushort2dchr, vexa_cushort2dvchr, vexa_cushort2dbit, N,
              vexa_cushort2dtint, vexa_cushort2dsint, vexa_cushort2dint, vexa_cushort2dint64,
              vexa_cushort2ddec, vexa_cushort2dfloat, vexa_cushort2ddoub, N,
              vexa_cushort2dbool, N, N, N, N, N, vexa_cushott2dtext, vexa_cushort2divYM,
              vexa_cushort2divDT, N, N, N, N, N, N, N},
    /*  3 */ {vexa_cslong2dchr, vexa_cslong2dchr, vexa_cslong2dvchr, vexa_cslong2dbit, N,
              vexa_cslong2dtint, vexa_cslong2dsint, vexa_cslong2dint, vexa_cslong2dint64,
              vexa_cslong2ddec, vexa_cslong2dfloat, vexa_cslong2ddoub, N, vexa_cslong2dbool, N,
              N, N, N, N, vexa_cslong2dtext, vexa_cslong2divYM, vexa_cslong2divDT, N, N, N, N,
              N, N, vexa_cslong2drd},
    /*  4 */ {vexa_culong2dchr, vexa_culong2dchr, vexa_culong2dvchr, vexa_culong2dbit, N,
              vexa_culong2dtint, vexa_culong2dsint, vexa_culong2dint, vexa_culong2dint64,
              vexa_culong2ddec, vexa_culong2dfloat, vexa_culong2ddoub, N, vexa_culong2dbool, N,
              N, N, N, N, vexa_culong2dtext, vexa_culong2divYM, vexa_culong2divDT, N, N, N, N,
              N, N, vexa_culong2drd},
    /*  5 */ {vexa_cfloat2dchr, vexa_cfloat2dchr, vexa_cfloat2dvchr, vexa_cfloat2dbit, N,
              vexa_cfloat2dtint, vexa_cfloat2dsint, vexa_cfloat2dint, vexa_cfloat2dint64,
              vexa_cfloat2ddec, vexa_cfloat2dfloat, vexa_cfloat2ddoub, N, vexa_cfloat2dbool, N,
              N, N, N, N, vexa_cfloat2dtext, N, N, N, N, N, N, N, N, N},
    /*  6 */ {vexa_cdoub2dchr, vexa_cdoub2dchr, vexa_cdoub2dvchr, vexa_cdoub2dbit, N,
              vexa_cdoub2dtint, vexa_cdoub2dsint, vexa_cdoub2dint, vexa_cdoub2dint64,
              vexa_cdoub2ddec, vexa_cdoub2dfloat, vexa_cdoub2ddoub, N, vexa_cdoub2dbool, N, N,
              N, N, N, vexa_cdoub2dtext, N, N, N, N, N, N, N, N, N},
    /*  7 */ {vexa_cbit2dchr, vexa_cbit2dchr, vexa_cbit2dvchr, vexa_cbit2dbit, N,
              vexa_cbit2dtint, vexa_cbit2dsint, vexa_cbit2dint, vexa_cbit2dint64,
              vexa_cbit2ddec, vexa_cbit2dfloat, vexa_cbit2ddoub, N, vexa_cbit2dbool, N, N, N,
              N, N, vexa_cbit2dtext, N, N, N, N, N, N, N, N, N},
    /*  8 */ {vexa_cstint2dchr, vexa_cstint2dchr, vexa_cstint2dvchr, vexa_cstint2dbit, N,
              vexa_cstint2dtint, vexa_cstint2dsint, vexa_cstint2dint, vexa_cstint2dint64,
              vexa_cstint2ddec, vexa_cstint2dfloat, vexa_cstint2ddoub, N, vexa_cstint2dbool, N,
              N, N, N, N, vexa_cstint2dtext, vexa_cstint2divYM, vexa_cstint2divDT, N, N, N, N,
              N, N, N},
    /*  9 */ {vexa_cutint2dchr, vexa_cutint2dchr, vexa_cutint2dvchr, vexa_cutint2dbit, N,
              vexa_cutint2dtint, vexa_cutint2dsint, vexa_cutint2dint, vexa_cutint2dint64,
              vexa_cutint2ddec, vexa_cutint2dfloat, vexa_cutint2ddoub, N, vexa_cutint2dbool, N,
              N, N, N, N, vexa_cutint2dtext, vexa_cutint2divYM, vexa_cutint2divDT, N, N, N, N,
              N, N, N},
    /* 10 */ {vexa_csbint2dchr, vexa_csbint2dchr, vexa_csbint2dvchr, vexa_csbint2dbit, N,
              vexa_csbint2dtint, vexa_csbint2dsint, vexa_csbint2dint, vexa_csbint2dint64,
              vexa_csbint2ddec, vexa_csbint2dfloat, vexa_csbint2ddoub, N, vexa_csbint2dbool, N,
              N, N, N, N, vexa_csbint2dtext, vexa_csbint2divYM, vexa_csbint2divDT, N, N, N, N,
              N, N, vexa_csbint2drd},
    /* 11 */ {vexa_cubint2dchr, vexa_cubint2dchr, vexa_cubint2dvchr, vexa_cubint2dbit, N,
              vexa_cubint2dtint, vexa_cubint2dsint, vexa_cubint2dint, vexa_cubint2dint64,
              vexa_cubint2ddec, vexa_cubint2dfloat, vexa_cubint2ddoub, N, vexa_cubint2dbool, N,
              N, N, N, N, vexa_cubint2dtext, vexa_cubint2divYM, vexa_cubint2divDT, N, N, N, N,
              N, N, vexa_cubint2drd},
    /* 12 */ {vexa_cbin2dchr, vexa_cbin2dchr, vexa_cbin2dvchr, vexa_cbin2dbit, N,
              vexa_cbin2dtint, vexa_cbin2dsint, vexa_cbin2dint, vexa_cbin2dint64,
              vexa_cbin2ddec, vexa_cbin2dfloat, vexa_cbin2ddoub, vexa_cbin2dblob, N,
              vexa_cbin2ddate, vexa_cbin2dtm, vexa_cbin2ddt, vexa_cbin2dbin, vexa_cbin2dvbin,
              vexa_cbin2dtext, N, N, N, N, vexa_cbin2dcls, N, vexa_cbin2dcls, N,
              vexa_cbin2drd},
    /* 13 */ {vexa_cdate2dchr, vexa_cdate2dchr, vexa_cdate2dvchr, N, N, N, N, N, N, N, N, N, N,
              N, vexa_cdate2ddate, N, vexa_cdate2ddt, N, N, vexa_cdate2dtext, N, N, N, N, N, N,
              N, N, N},
    /* 14 */ {vexa_ctm2dchr, vexa_ctm2dchr, vexa_ctm2dvchr, N, N, N, N, N, N, N, N, N, N, N, N,
              vexa_ctm2dtm, vexa_ctm2ddt, N, N, vexa_ctm2dtext, N, N, vexa_ctm2dtmtz,
              vexa_ctm2dtstz, N, N, N, N, N},
    /* 15 */ {vexa_ctmsp2dchr, vexa_ctmsp2dchr, vexa_ctmsp2dvchr, N, N, N, N, N, N, N, N, N, N,
              N, vexa_ctmsp2ddate, vexa_ctmsp2dtm, vexa_ctmsp2ddt, N, N, vexa_ctmsp2dtext, N,
              N, vexa_ctmsp2dtmtz, vexa_ctmsp2dtstz, N, N, N, N, N},
    /* 16 */ {vexa_cnum2dchr, vexa_cnum2dchr, vexa_cnum2dvchr, vexa_cnum2dbit, N,
              vexa_cnum2dtint, vexa_cnum2dsint, vexa_cnum2dint, vexa_cnum2dint64,
              vexa_cnum2ddec, vexa_cnum2dfloat, vexa_cnum2ddoub, N, vexa_cnum2dbool, N, N, N,
              N, N, vexa_cnum2dtext, N, N, N, N, N, N, N, N, N},
    /* 17 */ {vexa_cinterval2dchr, vexa_cinterval2dchr, vexa_cinterval2dvchr, vexa_civY2dbit,
              N, vexa_civY2dtint, vexa_civY2dsint, vexa_civY2dint, vexa_civY2dint64,
              vexa_civY2ddec, vexa_civY2dfloat, vexa_civY2ddoub, N, N, N, N, N, N, N,
              vexa_cinterval2dtext, vexa_civY2divYM, N, N, N, N, N, N, N, N},
    /* 18 */ {vexa_cinterval2dchr, vexa_cinterval2dchr, vexa_cinterval2dvchr, vexa_civM2dbit,
              N, vexa_civM2dtint, vexa_civM2dsint, vexa_civM2dint, vexa_civM2dint64,
              vexa_civM2ddec, vexa_civM2dfloat, vexa_civM2ddoub, N, N, N, N, N, N, N,
              vexa_cinterval2dtext, vexa_civM2divYM, N, N, N, N, N, N, N, N},
    /* 19 */ {vexa_cinterval2dchr, vexa_cinterval2dchr, vexa_cinterval2dvchr, vexa_civD2dbit,
              N, vexa_civD2dtint, vexa_civD2dsint, vexa_civD2dint, vexa_civD2dint64,
              vexa_civD2ddec, vexa_civD2dfloat, vexa_civD2ddoub, N, N, N, N, N, N, N,
              vexa_cinterval2dtext, N, vexa_civD2divDT, N, N, N, N, N, N, N},
    /* 20 */ {vexa_cinterval2dchr, vexa_cinterval2dchr, vexa_cinterval2dvchr, vexa_civH2dbit,
              N, vexa_civH2dtint, vexa_civH2dsint, vexa_civH2dint, vexa_civH2dint64,
              vexa_civH2ddec, vexa_civH2dfloat, vexa_civH2ddoub, N, N, N, N, N, N, N,
              vexa_cinterval2dtext, N, vexa_civH2divDT, N, N, N, N, N, N, N},
    /* 21 */ {vexa_cinterval2dchr, vexa_cinterval2dchr, vexa_cinterval2dvchr, vexa_civMI2dbit,
              N, vexa_civMI2dtint, vexa_civMI2dsint, vexa_civMI2dint, vexa_civMI2dint64,
              vexa_civMI2ddec, vexa_civMI2dfloat, vexa_civMI2ddoub, N, N, N, N, N, N, N,
              vexa_cinterval2dtext, N, vexa_civMI2divDT, N, N, N, N, N, N, N},
    /* 22 */ {vexa_cinterval2dchr, vexa_cinterval2dchr, vexa_cinterval2dvchr, vexa_civS2dbit,
              N, vexa_civS2dtint, vexa_civS2dsint, vexa_civS2dint, vexa_civS2dint64,
              vexa_civS2ddec, vexa_civS2dfloat, vexa_civS2ddoub, N, N, N, N, N, N, N,
              vexa_cinterval2dtext, N, vexa_civS2divDT, N, N, N, N, N, N, N},
    /* 23 */ {vexa_cinterval2dchr, vexa_cinterval2dchr, vexa_cinterval2dvchr, N, N, N, N, N, N,
              N, N, N, N, N, N, N, N, N, N, vexa_cinterval2dtext, vexa_civYM2divYM, N, N, N, N,
              N, N, N, N},
    /* 24 */ {vexa_cinterval2dchr, vexa_cinterval2dchr, vexa_cinterval2dvchr, N, N, N, N, N, N,
              N, N, N, N, N, N, N, N, N, N, vexa_cinterval2dtext, N, vexa_civDH2divDT, N, N, N,
              N, N, N, N},
    /* 25 */ {vexa_cinterval2dchr, vexa_cinterval2dchr, vexa_cinterval2dvchr, N, N, N, N, N, N,
              N, N, N, N, N, N, N, N, N, N, vexa_cinterval2dtext, N, vexa_civDMI2divDT, N, N,
              N, N, N, N, N},
    /* 26 */ {vexa_cinterval2dchr, vexa_cinterval2dchr, vexa_cinterval2dvchr, N, N, N, N, N, N,
              N, N, N, N, N, N, N, N, N, N, vexa_cinterval2dtext, N, vexa_civDS2divDT, N, N, N,
              N, N, N, N},
    /* 27 */ {vexa_cinterval2dchr, vexa_cinterval2dchr, vexa_cinterval2dvchr, N, N, N, N, N, N,
              N, N, N, N, N, N, N, N, N, N, vexa_cinterval2dtext, N, vexa_civHMI2divDT, N, N,
              N, N, N, N, N},
    /* 28 */ {vexa_cinterval2dchr, vexa_cinterval2dchr, vexa_cinterval2dvchr, N, N, N, N, N, N,
              N, N, N, N, N, N, N, N, N, N, vexa_cinterval2dtext, N, vexa_civHS2divDT, N, N, N,
              N, N, N, N},
    /* 29 */ {vexa_cinterval2dchr, vexa_cinterval2dchr, vexa_cinterval2dvchr, N, N, N, N, N, N,
              N, N, N, N, N, N, N, N, N, N, vexa_cinterval2dtext, N, vexa_civMIS2divDT, N, N,
              N, N, N, N, N},
    /* 30 */ {vexa_cchr2dchr, vexa_cchr2dchr, vexa_cchr2dvchr, vexa_cbit2dbit, N,
              vexa_cstint2dtint, vexa_csshort2dsint, vexa_cslong2dint, vexa_csbint2dint64,
              vexa_cchr2ddec, vexa_cfloat2dfloat, vexa_cdoub2ddoub, vexa_cbin2dblob,
              vexa_cslong2dbool, vexa_cdate2ddate, vexa_ctm2dtm, vexa_ctmsp2ddt,
              vexa_cbin2dbin, vexa_cbin2dvbin, vexa_cchr2dtext, vexa_civYM2divYM, N,
              vexa_cchr2dtmtz, vexa_cchr2dtstz, N, N, N, N, N},
    /* 31 */ {N, N, N, N, N, N, N, N, N, N, N, N, vexa_ccls2dblob, N, N, N, N, N, N, N, N, N,
              N, N, vexa_ccls2dcls, N, N, N, N},
    /* 32 */ {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
              vexa_crec2drec, N, N, N},
    /* 33 */ {N, N, N, N, N, N, N, N, N, N, N, N, vexa_ccls2dblob, N, N, N, N, N, N, N, N, N,
              N, N, vexa_ccls2dcls, N, vexa_carr2darr, N, N},
    /* 34 */ {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
              vexa_csarr2dsarr, N},
};
// clang-format on
#undef N

// A BFILE column carries the dtype of VARCHAR and is told apart only by precision 512 together
// with scale 6. Each field is compared as a 16-bit value. type must not be null; vexa_ctype2dtype
// checks that before it calls here.
int32_t
vexa_type_is_bfile(const vexa_type_desc* type)
{
    return static_cast<int16_t>(type->dtype) == VSQL_VARCHAR &&
           static_cast<int16_t>(type->prec) == 512 && static_cast<int16_t>(type->scale) == 6;
}

// Looks the byte count up by precision: 5 gives 3, 10 gives 5 and 38 gives 16. From precision 1
// upwards the counts never fall.
int32_t
vexa_numeric_val_bytes(int32_t precision)
{
    // One entry for each precision from 0 to 38, hence 39. Precision 0 has the largest count, the
    // same answer that values outside the table get.
    static const uint8_t kBytes[39] = {16, 1,  1,  2,  2,  3,  3,  3,  4,  4,  5,  5,  5,
                                       6,  6,  7,  7,  8,  8,  8,  9,  9,  10, 10, 10, 11,
                                       11, 12, 12, 13, 13, 13, 14, 14, 15, 15, 15, 16, 16};
    // Both bounds are needed because precision is signed and used directly as an index.
    // Out-of-range values are not reported as errors; they get 16, the largest count in the table.
    if (precision < 0 || precision > 38) {
        return 16;
    }
    return kBytes[precision];
}

// Converts one application value to the server form of the column. It checks the arguments, sends
// BFILE columns to their own converters, resolves the source length, then picks a converter from
// c2d_map by C type and column type and returns that converter's code unchanged. The order
// matters: the length tests rely on a valid C type, and the table lookup relies on both indexes
// having been checked.
int32_t
vexa_ctype2dtype(const void* src, int64_t src_len, int16_t c_type, void* dst, uint64_t dst_size,
                 const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
                 uint64_t* consumed, uint64_t* src_total)
{
    uint64_t w_dummy, c_dummy, t_dummy;
    written = written != nullptr ? written : &w_dummy;
    consumed = consumed != nullptr ? consumed : &c_dummy;
    src_total = src_total != nullptr ? src_total : &t_dummy;
    *written = 0;
    *consumed = 0;
    *src_total = 0;
    // type is read by the BFILE test and ctx by the empty-value test, so both are checked before
    // anything else is looked at.
    if (type == nullptr || ctx == nullptr) {
        return VEXA_CODE_BAD_LENGTH;
    }
    // A null source passes only for a variable-length C type whose length is not positive. Length
    // 0 is then an empty value, while VSQL_NTS and other negative lengths are dealt with further
    // down.
    if (src == nullptr && (src_len > 0 || vexa_ctype_is_fix_len(c_type))) {
        return VEXA_CODE_BAD_LENGTH;
    }
    // A C type outside the known set stops here, also for BFILE columns, because this test comes
    // before their branch.
    if (!vexa_is_valid_c_type(c_type)) {
        return VEXA_CODE_NOT_CONVERTIBLE;
    }
    // BFILE columns take their own converters before any length is resolved: the
    // text form and the handle form read their source themselves.
    if (vexa_type_is_bfile(type)) {
        // src_len is handed on as the caller gave it, so the converter can still receive VSQL_NTS
        // here instead of a counted length.
        if (c_type == VSQL_C_NCHAR) {
            return vexa_cchr2dbfile(src, src_len, dst, dst_size, type, ctx, written, consumed,
                                    src_total);
        }
        // The default C type means the handle form for these columns and shares its converter with
        // VSQL_C_BFILE.
        if (c_type == VSQL_C_DEFAULT || c_type == VSQL_C_BFILE) {
            return vexa_cbfile2dbfile(src, src_len, dst, dst_size, type, ctx, written, consumed,
                                      src_total);
        }
        // The matrix must not be tried for the remaining C types. The column looks like a VARCHAR,
        // so a long integer, for example, would find vexa_cslong2dvchr there and be written as
        // ordinary text.
        return VEXA_CODE_NOT_CONVERTIBLE;
    }
    // Guards the row index on its own account: c_type is signed, and being a valid C type does not
    // by itself prove that the matrix has a row for it.
    if (c_type < 0 || c_type >= VEXA_C2D_ROWS) {
        return VEXA_CODE_NOT_CONVERTIBLE;
    }
    // For fixed-length C types src_len is neither checked nor changed. Even a negative value goes
    // on to the converter as it came.
    if (!vexa_ctype_is_fix_len(c_type)) {
        if (src_len == VSQL_NTS) {
            // The earlier null check let this case through because VSQL_NTS is not a positive
            // length; strlen must not see a null pointer.
            if (src == nullptr) {
                return VEXA_CODE_BAD_LENGTH;
            }
            // From here on the length is a real byte count without the terminator: "abc" gives 3,
            // and "" gives 0 and so falls under the empty-value rule below.
            src_len = static_cast<int64_t>(strlen(static_cast<const char*>(src)));
        } else if (src_len < 0) {
            // VSQL_NTS has been handled above, so any other negative length has no meaning for a
            // variable-length source.
            return VEXA_CODE_BAD_LENGTH;
        }
        // An empty source has no value to offer a fixed-length column, so that pair is refused in
        // every mode. When svr_comp_mode is 2, the refusal extends to all columns except those
        // vexa_dtype_is_obj_low accepts. In the other modes, an empty string for a column without
        // fixed length goes on to its converter with length 0.
        if (src_len == 0 && (vexa_dtype_is_fix_len(type->dtype) ||
                             (ctx->svr_comp_mode == 2 && !vexa_dtype_is_obj_low(type->dtype)))) {
            // A code of its own, so the caller can tell an empty value from a bad length or an
            // impossible type pair.
            return VEXA_CODE_EMPTY_CAST;
        }
    }
    // Server type numbers are not matrix columns; this call translates them. A new server type
    // needs both a column number here and a cell in each row of c2d_map.
    int32_t col = vexa_get_client_dtype(type->dtype);
    // Catches types the translation has no usable column for, which would otherwise index outside
    // the row.
    if (col < 0 || col >= VEXA_C2D_COLS) {
        return VEXA_CODE_NOT_CONVERTIBLE;
    }
    vexa_c2d_fn fn = c2d_map[c_type][col];
    // Both indexes can be in range and the pair still have no converter. Column 4 is empty in
    // every row, so a type translated to 4 always ends here.
    if (fn == nullptr) {
        return VEXA_CODE_NOT_CONVERTIBLE;
    }
    // Without a target buffer, whatever size the caller passed is dropped, so the converter is
    // told there is no room instead of being given a size for a null pointer.
    if (dst == nullptr) {
        dst_size = 0;
    }
    // All matrix converters share this one argument list. For variable-length C types src_len is
    // now resolved and not negative, and the three counter pointers are never null.
    return fn(src, src_len, dst, dst_size, type, ctx, written, consumed, src_total);
}

}  // extern "C"
