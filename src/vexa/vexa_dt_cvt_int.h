/* Date-time and interval values between application and server forms.
 *
 * Application to server (the c2d_map cells of DATE, TIME, TIMESTAMP, the two zone
 * kinds and both interval kinds): the converters take the nine arguments of
 * vexa_c2d_fn (xq/vexa_cvt.h), return VEXA_W_SUCCESS or a client error code and write
 * nothing on failure. Text is at most 1024 bytes after UTF-16 decoding.
 *
 * Server to application (the d2c_map columns of C DATE, TIME, TIMESTAMP and the
 * thirteen interval C types): single-value converters take the arguments of
 * vexa_d2c_fn, column-wise ones those of vexa_d2c_ex_fn (xq/vexa_d2c.h). Interval
 * targets are cleared and given their kind before anything can fail. */
#ifndef XQ_VEXA_DT_CVT_H
#define XQ_VEXA_DT_CVT_H

#include <stdint.h>

#include "xq/export.h"
#include "vexa_cvt_int.h"
#include "vexa_d2c_int.h"
#include "vexa_pub_int.h"
#include "xq/xqtime.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

/* Client codes of this family beside those of xq/vexa_cvt.h. */
#define VEXA_DT_OUT_OF_RANGE (VEXA_E_OUT_OF_RANGE)
#define VEXA_DT_CONVERT (VEXA_E_CONVERT_FAILURE)
#define VEXA_DT_BAD_DATE_STR (VEXA_E_DATE_STRING)
#define VEXA_DT_DATE_OVERFLOW (VEXA_E_DATE_OVERFLOW)
#define VEXA_DT_BUF_NOT_ENOUGH (VEXA_E_BUFFER_NOT_ENOUGH)

/* Longest date-time or interval text taken from the application, in local bytes. */
#define VEXA_DT_IN_TEXT_MAX 1024
/* Work buffer of the server-text converters: interval text that does not fit with
 * its terminator is refused (VEXA_E_NOT_CONVERTIBLE), date-time text is cut to fit. */
#define VEXA_DT_WORK_BUF 32768

/* Copies a date-time text into out rewriting a leading {d ...}, {t ...} or
 * {ts ...} (word followed by a blank, text ending in '}') into date ..., time ...,
 * timestamp ...; NUL-terminates and stores the copy's length.
 * REQUIRES: out holds len + 6 bytes. */
void vexa_str_copy_escape(const char* text, uint32_t len, char* out, uint32_t* out_len);

/* Rounds a nanosecond fraction half up to digits, carrying a full second through
 * the fields up to the leading field of kind; 0, or -1 when the grown leading
 * field exceeds lead_max. unit receives the unit of the kept digits. */
int32_t vexa_fraction_round(uint32_t* days, uint32_t* hours, uint32_t* minutes, uint32_t* seconds,
                            uint32_t* fraction, uint32_t* unit, int32_t digits, int32_t kind,
                            int32_t lead_max);

/* Qualifier word of an interval kind with leading precision 9 and six fraction
 * digits: kind * 256 + 150. */
int32_t vexa_ymdt_get_max_prec(int32_t kind);

/* ------------------------------------------------ application to server */

/* The converter of a c2d_map cell (C type, matrix column) of this family, null for
 * any other cell. */
vexa_c2d_fn vexa_dt_c2d_get(int32_t c_type, int32_t col);

/* The converters of this family as X(name), each name once though several fill
 * more than one cell. */
// clang-format off
#define VEXA_DT_C2D_NAMES(X)                                                         \
    X(vexa_cchr2ddate) X(vexa_cchr2dtm) X(vexa_cchr2ddt) X(vexa_cchr2dtmtz)          \
    X(vexa_cchr2dtstz) X(vexa_cbin2ddate) X(vexa_cbin2dtm) X(vexa_cbin2ddt)          \
    X(vexa_cdate2ddate) X(vexa_cdate2ddt) X(vexa_ctm2dtm) X(vexa_ctm2ddt)            \
    X(vexa_ctm2dtmtz) X(vexa_ctm2dtstz) X(vexa_ctmsp2ddate) X(vexa_ctmsp2dtm)        \
    X(vexa_ctmsp2ddt) X(vexa_ctmsp2dtmtz) X(vexa_ctmsp2dtstz) X(vexa_cchr2divYM)     \
    X(vexa_cchr2divDT) X(vexa_csshort2divYM) X(vexa_cushort2divYM)                   \
    X(vexa_cslong2divYM) X(vexa_culong2divYM) X(vexa_cstint2divYM)                   \
    X(vexa_cutint2divYM) X(vexa_csbint2divYM) X(vexa_cubint2divYM)                   \
    X(vexa_csshort2divDT) X(vexa_cushort2divDT) X(vexa_cslong2divDT)                 \
    X(vexa_culong2divDT) X(vexa_cstint2divDT) X(vexa_cutint2divDT)                   \
    X(vexa_csbint2divDT) X(vexa_cubint2divDT) X(vexa_civY2divYM) X(vexa_civM2divYM)  \
    X(vexa_civYM2divYM) X(vexa_civD2divDT) X(vexa_civH2divDT) X(vexa_civMI2divDT)    \
    X(vexa_civS2divDT) X(vexa_civDH2divDT) X(vexa_civDMI2divDT) X(vexa_civDS2divDT)  \
    X(vexa_civHMI2divDT) X(vexa_civHS2divDT) X(vexa_civMIS2divDT)
// clang-format on
#define VEXA_DT_C2D_DECL_ONE(name) VEXA_C2D_DECL(name);
VEXA_DT_C2D_NAMES(VEXA_DT_C2D_DECL_ONE)

/* ------------------------------------------------ server to application */

/* Fills the seven timestamp fields from a value; no check. */
void vexa_ddt_set_cdt_val(const xqtime* v, vexa_timestamp_struct* ts);

/* Into C DATE, TIME and TIMESTAMP. Single-value sources are row records (checked
 * against src_len); column-wise cells are xqtime values or string cells. */
VEXA_D2C_DECL(vexa_dchr2cdate);
VEXA_D2C_DECL(vexa_dchr2ctm);
VEXA_D2C_DECL(vexa_dchr2ctmsp);
VEXA_D2C_DECL(vexa_ddate2cdate);
VEXA_D2C_DECL(vexa_ddt2cdate);
VEXA_D2C_DECL(vexa_dtm2ctm);
VEXA_D2C_DECL(vexa_ddt2ctm);
VEXA_D2C_DECL(vexa_ddt2ctmsp);
VEXA_D2C_DECL(vexa_dtstz2ctmsp);
VEXA_D2C_EX_DECL(vexa_dchr2cdate_ex);
VEXA_D2C_EX_DECL(vexa_dchr2ctm_ex);
VEXA_D2C_EX_DECL(vexa_dchr2ctmsp_ex);
VEXA_D2C_EX_DECL(vexa_ddate2cdate_ex);
VEXA_D2C_EX_DECL(vexa_dtm2ctm_ex);
VEXA_D2C_EX_DECL(vexa_ddt2cdt_ex);

/* Splits a day-time value of source qualifier q (only the fields q names count)
 * into one target: writes the kind, the target's fields and the sign; clears
 * nothing else. A leading field of 2^32 or more keeps its low 32 bits (the
 * converters refuse such values with VEXA_E_OUT_OF_RANGE). */
#define VEXA_DT_LOW_DECL(T)                                                                        \
    void vexa_divDT2civ##T##_low(const ivdt* v, vexa_interval_struct* iv, int16_t q)
VEXA_DT_LOW_DECL(D);
VEXA_DT_LOW_DECL(H);
VEXA_DT_LOW_DECL(MI);
VEXA_DT_LOW_DECL(S);
VEXA_DT_LOW_DECL(DH);
VEXA_DT_LOW_DECL(DMI);
VEXA_DT_LOW_DECL(DS);
VEXA_DT_LOW_DECL(HMI);
VEXA_DT_LOW_DECL(HS);
VEXA_DT_LOW_DECL(MIS);
#undef VEXA_DT_LOW_DECL

/* Into the interval structures: text (CHAR, VARCHAR, CLOB; column-wise CHAR and
 * VARCHAR) into all thirteen; numbers into the single-field ones; server
 * intervals of the matching family into all of its targets. */
// clang-format off
#define VEXA_DT_IV_TEXT_DECL(T) \
    VEXA_D2C_DECL(vexa_dchr2civ##T); VEXA_D2C_EX_DECL(vexa_dchr2civ##T##_ex)
// clang-format on
// clang-format off
#define VEXA_DT_IV_NUM_DECL(T)                                                          \
    VEXA_D2C_DECL(vexa_dtint2civ##T); VEXA_D2C_DECL(vexa_dsint2civ##T);          \
    VEXA_D2C_DECL(vexa_dint2civ##T); VEXA_D2C_DECL(vexa_dbint2civ##T);           \
    VEXA_D2C_DECL(vexa_ddec2civ##T); VEXA_D2C_DECL(vexa_dfloat2civ##T);          \
    VEXA_D2C_DECL(vexa_ddoub2civ##T); VEXA_D2C_EX_DECL(vexa_dint2civ##T##_ex);   \
    VEXA_D2C_EX_DECL(vexa_dbint2civ##T##_ex); VEXA_D2C_EX_DECL(vexa_ddec2civ##T##_ex); \
    VEXA_D2C_EX_DECL(vexa_dfloat2civ##T##_ex); VEXA_D2C_EX_DECL(vexa_ddoub2civ##T##_ex)
// clang-format on
// clang-format off
#define VEXA_DT_IV_YM_DECL(T) \
    VEXA_D2C_DECL(vexa_divYM2civ##T); VEXA_D2C_EX_DECL(vexa_divYM2civ##T##_ex)
// clang-format on
// clang-format off
#define VEXA_DT_IV_DT_DECL(T) \
    VEXA_D2C_DECL(vexa_divDT2civ##T); VEXA_D2C_EX_DECL(vexa_divDT2civ##T##_ex)
// clang-format on
VEXA_DT_IV_TEXT_DECL(Y);
VEXA_DT_IV_TEXT_DECL(M);
VEXA_DT_IV_TEXT_DECL(YM);
VEXA_DT_IV_NUM_DECL(Y);
VEXA_DT_IV_NUM_DECL(M);
VEXA_DT_IV_YM_DECL(Y);
VEXA_DT_IV_YM_DECL(M);
VEXA_DT_IV_YM_DECL(YM);
VEXA_DT_IV_TEXT_DECL(D);
VEXA_DT_IV_TEXT_DECL(H);
VEXA_DT_IV_TEXT_DECL(MI);
VEXA_DT_IV_TEXT_DECL(S);
VEXA_DT_IV_TEXT_DECL(DH);
VEXA_DT_IV_TEXT_DECL(DMI);
VEXA_DT_IV_TEXT_DECL(DS);
VEXA_DT_IV_TEXT_DECL(HMI);
VEXA_DT_IV_TEXT_DECL(HS);
VEXA_DT_IV_TEXT_DECL(MIS);
VEXA_DT_IV_NUM_DECL(D);
VEXA_DT_IV_NUM_DECL(H);
VEXA_DT_IV_NUM_DECL(MI);
VEXA_DT_IV_NUM_DECL(S);
VEXA_DT_IV_DT_DECL(D);
VEXA_DT_IV_DT_DECL(H);
VEXA_DT_IV_DT_DECL(MI);
VEXA_DT_IV_DT_DECL(S);
VEXA_DT_IV_DT_DECL(DH);
VEXA_DT_IV_DT_DECL(DMI);
VEXA_DT_IV_DT_DECL(DS);
VEXA_DT_IV_DT_DECL(HMI);
VEXA_DT_IV_DT_DECL(HS);
VEXA_DT_IV_DT_DECL(MIS);
#undef VEXA_DT_IV_TEXT_DECL
#undef VEXA_DT_IV_NUM_DECL
#undef VEXA_DT_IV_YM_DECL
#undef VEXA_DT_IV_DT_DECL

/* The cells this family fills, as X(matrix row of the server type, C type,
 * converter): one-value d2c_map and column-wise d2c_map_ex. */
// clang-format off
#define VEXA_DT_D2C_CELLS(X) \
    X(0, 13, vexa_dchr2cdate) X(0, 14, vexa_dchr2ctm) X(0, 15, vexa_dchr2ctmsp) \
    X(0, 17, vexa_dchr2civY) X(0, 18, vexa_dchr2civM) X(0, 23, vexa_dchr2civYM) \
    X(0, 19, vexa_dchr2civD) X(0, 20, vexa_dchr2civH) X(0, 21, vexa_dchr2civMI) \
    X(0, 22, vexa_dchr2civS) X(0, 24, vexa_dchr2civDH) X(0, 25, vexa_dchr2civDMI) \
    X(0, 26, vexa_dchr2civDS) X(0, 27, vexa_dchr2civHMI) X(0, 28, vexa_dchr2civHS) \
    X(0, 29, vexa_dchr2civMIS) X(1, 13, vexa_dchr2cdate) X(1, 14, vexa_dchr2ctm) \
    X(1, 15, vexa_dchr2ctmsp) X(1, 17, vexa_dchr2civY) X(1, 18, vexa_dchr2civM) \
    X(1, 23, vexa_dchr2civYM) X(1, 19, vexa_dchr2civD) X(1, 20, vexa_dchr2civH) \
    X(1, 21, vexa_dchr2civMI) X(1, 22, vexa_dchr2civS) X(1, 24, vexa_dchr2civDH) \
    X(1, 25, vexa_dchr2civDMI) X(1, 26, vexa_dchr2civDS) X(1, 27, vexa_dchr2civHMI) \
    X(1, 28, vexa_dchr2civHS) X(1, 29, vexa_dchr2civMIS) X(2, 13, vexa_dchr2cdate) \
    X(2, 14, vexa_dchr2ctm) X(2, 15, vexa_dchr2ctmsp) X(2, 17, vexa_dchr2civY) \
    X(2, 18, vexa_dchr2civM) X(2, 23, vexa_dchr2civYM) X(2, 19, vexa_dchr2civD) \
    X(2, 20, vexa_dchr2civH) X(2, 21, vexa_dchr2civMI) X(2, 22, vexa_dchr2civS) \
    X(2, 24, vexa_dchr2civDH) X(2, 25, vexa_dchr2civDMI) X(2, 26, vexa_dchr2civDS) \
    X(2, 27, vexa_dchr2civHMI) X(2, 28, vexa_dchr2civHS) X(2, 29, vexa_dchr2civMIS) \
    X(19, 13, vexa_dchr2cdate) X(19, 14, vexa_dchr2ctm) X(19, 15, vexa_dchr2ctmsp) \
    X(19, 17, vexa_dchr2civY) X(19, 18, vexa_dchr2civM) X(19, 23, vexa_dchr2civYM) \
    X(19, 19, vexa_dchr2civD) X(19, 20, vexa_dchr2civH) X(19, 21, vexa_dchr2civMI) \
    X(19, 22, vexa_dchr2civS) X(19, 24, vexa_dchr2civDH) X(19, 25, vexa_dchr2civDMI) \
    X(19, 26, vexa_dchr2civDS) X(19, 27, vexa_dchr2civHMI) X(19, 28, vexa_dchr2civHS) \
    X(19, 29, vexa_dchr2civMIS) X(14, 13, vexa_ddate2cdate) X(14, 15, vexa_ddt2ctmsp) \
    X(14, 30, vexa_ddate2cdate) X(15, 14, vexa_dtm2ctm) X(15, 15, vexa_ddt2ctmsp) \
    X(15, 30, vexa_dtm2ctm) X(16, 13, vexa_ddt2cdate) X(16, 14, vexa_ddt2ctm) \
    X(16, 15, vexa_ddt2ctmsp) X(16, 30, vexa_ddt2ctmsp) X(23, 15, vexa_dtstz2ctmsp) \
    X(5, 17, vexa_dtint2civY) X(5, 18, vexa_dtint2civM) X(5, 19, vexa_dtint2civD) \
    X(5, 20, vexa_dtint2civH) X(5, 21, vexa_dtint2civMI) X(5, 22, vexa_dtint2civS) \
    X(6, 17, vexa_dsint2civY) X(6, 18, vexa_dsint2civM) X(6, 19, vexa_dsint2civD) \
    X(6, 20, vexa_dsint2civH) X(6, 21, vexa_dsint2civMI) X(6, 22, vexa_dsint2civS) \
    X(7, 17, vexa_dint2civY) X(7, 18, vexa_dint2civM) X(7, 19, vexa_dint2civD) \
    X(7, 20, vexa_dint2civH) X(7, 21, vexa_dint2civMI) X(7, 22, vexa_dint2civS) \
    X(8, 17, vexa_dbint2civY) X(8, 18, vexa_dbint2civM) X(8, 19, vexa_dbint2civD) \
    X(8, 20, vexa_dbint2civH) X(8, 21, vexa_dbint2civMI) X(8, 22, vexa_dbint2civS) \
    X(9, 17, vexa_ddec2civY) X(9, 18, vexa_ddec2civM) X(9, 19, vexa_ddec2civD) \
    X(9, 20, vexa_ddec2civH) X(9, 21, vexa_ddec2civMI) X(9, 22, vexa_ddec2civS) \
    X(10, 17, vexa_dfloat2civY) X(10, 18, vexa_dfloat2civM) X(10, 19, vexa_dfloat2civD) \
    X(10, 20, vexa_dfloat2civH) X(10, 21, vexa_dfloat2civMI) X(10, 22, vexa_dfloat2civS) \
    X(11, 17, vexa_ddoub2civY) X(11, 18, vexa_ddoub2civM) X(11, 19, vexa_ddoub2civD) \
    X(11, 20, vexa_ddoub2civH) X(11, 21, vexa_ddoub2civMI) X(11, 22, vexa_ddoub2civS) \
    X(20, 17, vexa_divYM2civY) X(20, 18, vexa_divYM2civM) X(20, 23, vexa_divYM2civYM) \
    X(21, 19, vexa_divDT2civD) X(21, 20, vexa_divDT2civH) X(21, 21, vexa_divDT2civMI) \
    X(21, 22, vexa_divDT2civS) X(21, 24, vexa_divDT2civDH) X(21, 25, vexa_divDT2civDMI) \
    X(21, 26, vexa_divDT2civDS) X(21, 27, vexa_divDT2civHMI) X(21, 28, vexa_divDT2civHS) \
    X(21, 29, vexa_divDT2civMIS)
// clang-format on

// clang-format off
#define VEXA_DT_D2C_EX_CELLS(X) \
    X(0, 13, vexa_dchr2cdate_ex) X(0, 14, vexa_dchr2ctm_ex) X(0, 15, vexa_dchr2ctmsp_ex) \
    X(0, 17, vexa_dchr2civY_ex) X(0, 18, vexa_dchr2civM_ex) X(0, 23, vexa_dchr2civYM_ex) \
    X(0, 19, vexa_dchr2civD_ex) X(0, 20, vexa_dchr2civH_ex) X(0, 21, vexa_dchr2civMI_ex) \
    X(0, 22, vexa_dchr2civS_ex) X(0, 24, vexa_dchr2civDH_ex) \
    X(0, 25, vexa_dchr2civDMI_ex) X(0, 26, vexa_dchr2civDS_ex) \
    X(0, 27, vexa_dchr2civHMI_ex) X(0, 28, vexa_dchr2civHS_ex) \
    X(0, 29, vexa_dchr2civMIS_ex) X(1, 13, vexa_dchr2cdate_ex) \
    X(1, 14, vexa_dchr2ctm_ex) X(1, 15, vexa_dchr2ctmsp_ex) X(1, 17, vexa_dchr2civY_ex) \
    X(1, 18, vexa_dchr2civM_ex) X(1, 23, vexa_dchr2civYM_ex) X(1, 19, vexa_dchr2civD_ex) \
    X(1, 20, vexa_dchr2civH_ex) X(1, 21, vexa_dchr2civMI_ex) X(1, 22, vexa_dchr2civS_ex) \
    X(1, 24, vexa_dchr2civDH_ex) X(1, 25, vexa_dchr2civDMI_ex) \
    X(1, 26, vexa_dchr2civDS_ex) X(1, 27, vexa_dchr2civHMI_ex) \
    X(1, 28, vexa_dchr2civHS_ex) X(1, 29, vexa_dchr2civMIS_ex) \
    X(2, 13, vexa_dchr2cdate_ex) X(2, 14, vexa_dchr2ctm_ex) X(2, 15, vexa_dchr2ctmsp_ex) \
    X(2, 17, vexa_dchr2civY_ex) X(2, 18, vexa_dchr2civM_ex) X(2, 23, vexa_dchr2civYM_ex) \
    X(2, 19, vexa_dchr2civD_ex) X(2, 20, vexa_dchr2civH_ex) X(2, 21, vexa_dchr2civMI_ex) \
    X(2, 22, vexa_dchr2civS_ex) X(2, 24, vexa_dchr2civDH_ex) \
    X(2, 25, vexa_dchr2civDMI_ex) X(2, 26, vexa_dchr2civDS_ex) \
    X(2, 27, vexa_dchr2civHMI_ex) X(2, 28, vexa_dchr2civHS_ex) \
    X(2, 29, vexa_dchr2civMIS_ex) X(14, 13, vexa_ddate2cdate_ex) \
    X(14, 12, vexa_ddate2cdate_ex) X(14, 30, vexa_ddate2cdate_ex) \
    X(14, 15, vexa_ddt2cdt_ex) X(15, 14, vexa_dtm2ctm_ex) X(15, 12, vexa_dtm2ctm_ex) \
    X(15, 30, vexa_dtm2ctm_ex) X(15, 15, vexa_ddt2cdt_ex) X(16, 13, vexa_ddate2cdate_ex) \
    X(16, 14, vexa_dtm2ctm_ex) X(16, 15, vexa_ddt2cdt_ex) X(16, 12, vexa_ddt2cdt_ex) \
    X(16, 30, vexa_ddt2cdt_ex) X(23, 15, vexa_ddt2cdt_ex) X(5, 17, vexa_dint2civY_ex) \
    X(5, 18, vexa_dint2civM_ex) X(5, 19, vexa_dint2civD_ex) X(5, 20, vexa_dint2civH_ex) \
    X(5, 21, vexa_dint2civMI_ex) X(5, 22, vexa_dint2civS_ex) X(6, 17, vexa_dint2civY_ex) \
    X(6, 18, vexa_dint2civM_ex) X(6, 19, vexa_dint2civD_ex) X(6, 20, vexa_dint2civH_ex) \
    X(6, 21, vexa_dint2civMI_ex) X(6, 22, vexa_dint2civS_ex) X(7, 17, vexa_dint2civY_ex) \
    X(7, 18, vexa_dint2civM_ex) X(7, 19, vexa_dint2civD_ex) X(7, 20, vexa_dint2civH_ex) \
    X(7, 21, vexa_dint2civMI_ex) X(7, 22, vexa_dint2civS_ex) \
    X(8, 17, vexa_dbint2civY_ex) X(8, 18, vexa_dbint2civM_ex) \
    X(8, 19, vexa_dbint2civD_ex) X(8, 20, vexa_dbint2civH_ex) \
    X(8, 21, vexa_dbint2civMI_ex) X(8, 22, vexa_dbint2civS_ex) \
    X(9, 17, vexa_ddec2civY_ex) X(9, 18, vexa_ddec2civM_ex) X(9, 19, vexa_ddec2civD_ex) \
    X(9, 20, vexa_ddec2civH_ex) X(9, 21, vexa_ddec2civMI_ex) X(9, 22, vexa_ddec2civS_ex) \
    X(10, 17, vexa_dfloat2civY_ex) X(10, 18, vexa_dfloat2civM_ex) \
    X(10, 19, vexa_dfloat2civD_ex) X(10, 20, vexa_dfloat2civH_ex) \
    X(10, 21, vexa_dfloat2civMI_ex) X(10, 22, vexa_dfloat2civS_ex) \
    X(11, 17, vexa_ddoub2civY_ex) X(11, 18, vexa_ddoub2civM_ex) \
    X(11, 19, vexa_ddoub2civD_ex) X(11, 20, vexa_ddoub2civH_ex) \
    X(11, 21, vexa_ddoub2civMI_ex) X(11, 22, vexa_ddoub2civS_ex) \
    X(20, 17, vexa_divYM2civY_ex) X(20, 18, vexa_divYM2civM_ex) \
    X(20, 23, vexa_divYM2civYM_ex) X(21, 19, vexa_divDT2civD_ex) \
    X(21, 20, vexa_divDT2civH_ex) X(21, 21, vexa_divDT2civMI_ex) \
    X(21, 22, vexa_divDT2civS_ex) X(21, 24, vexa_divDT2civDH_ex) \
    X(21, 25, vexa_divDT2civDMI_ex) X(21, 26, vexa_divDT2civDS_ex) \
    X(21, 27, vexa_divDT2civHMI_ex) X(21, 28, vexa_divDT2civHS_ex) \
    X(21, 29, vexa_divDT2civMIS_ex)
// clang-format on

XQ_EXTERN_C_END

#endif
