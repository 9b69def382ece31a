/* Selection of the multibyte character functions by the code-page family of the
 * calculation settings. The multibyte string library is not built yet, so there
 * is nothing to select: both entries keep the process's defaults. */
#include "xq/err.h"

extern "C" {

void xq_init_mb_char_fun(xqenv* env);
void xq_init_mb_char_fun_ex(void);

void
xq_init_mb_char_fun(xqenv* env)
{
    (void)env;
}

void
xq_init_mb_char_fun_ex(void)
{
}

}
