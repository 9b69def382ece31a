// The process settings read by the text-to-integer routines. A client process has
// no server parameter set: COMPATIBLE_MODE is 0 there and MySQL's tolerance of
// non-number texts is off.
#include "xdec_cvt_priv.h"

extern "C" int
xdec_env_mysql_lenient(xqenv* env)
{
    (void)env;
    return 0;
}

extern "C" int
xdec_env_process_compatible_mode(void)
{
    return 0;
}
