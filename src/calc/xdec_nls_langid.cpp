// Date language of an NLS_DATE_LANGUAGE value. It belongs with the date functions;
// it lives here until those are built, and moves there unchanged.
#include <strings.h>

#include "xdec_fmt_priv.h"

extern "C" int32_t
xqtime_get_date_langid_by_nls_val(int32_t mode, const char* name, uint32_t len, int32_t default_flag)
{
    if (name != nullptr) {
        if (len == 8 && strncasecmp(name, "AMERICAN", 8) == 0) {
            return mode == 2 ? 3 : 1;
        }
        if (len == 7 && strncasecmp(name, "ENGLISH", 7) == 0) {
            return 1;
        }
        if (len == 18 && strncasecmp(name, "SIMPLIFIED CHINESE", 18) == 0) {
            return 0;
        }
    }
    return default_flag == 1 ? 1 : -1;
}
