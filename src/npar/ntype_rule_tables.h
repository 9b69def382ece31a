/* The delivered type-rule tables, kept apart from the run-time ones so that the
 * configuration step can rebuild those from scratch. */
#ifndef XQ_NPAR_NTYPE_RULE_TABLES_H
#define XQ_NPAR_NTYPE_RULE_TABLES_H

#include "xq/ntype.h"

XQ_EXTERN_C_BEGIN

extern const int32_t ntype_cast_map_delivered[29][29];
extern const int32_t dtype_case_map_delivered[29][29];
extern const int32_t ntype_cmp_map_delivered[29][29];
extern const int32_t ntype_cpt_map_delivered[30][30];

XQ_EXTERN_C_END

#endif
