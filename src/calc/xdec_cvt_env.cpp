// The process settings read by the text-to-integer routines, from the configuration
// engine: a client process has no parameter set, so COMPATIBLE_MODE reads 0 there and
// MySQL's tolerance of non-number texts is off.
#include "xdec_cvt_priv.h"
#include "xq/ini.h"

extern "C" int
xdec_env_mysql_lenient(xqenv* env)
{
    return ini_is_mysql_illegal_varchar_cast_digit(env);
}

extern "C" int
xdec_env_process_compatible_mode(void)
{
    return ini_get_compatible_mode();
}
