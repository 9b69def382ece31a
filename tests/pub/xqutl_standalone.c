/* Calls a sample of the stand-alone utility library from C, linked against it alone:
 * its header must read as C and its functions must work without the rest of the
 * product. Prints the failed checks and exits non-zero when any fails. */
#include <stdio.h>
#include <string.h>

#include "xq/err.h"
#include "xq/utl.h"

static int failures = 0;

static void
check(int ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        failures++;
    }
}

static utl_uid_ext ext;

int
main(void)
{
    char user[UTL_UID_NAME_SIZE];
    char pwd[UTL_UID_NAME_SIZE];
    char server[UTL_UID_SVR_SIZE];
    char host[257];
    char ip[16];
    uint16_t port = 0;
    int32_t given = 0;

    check(utl_version_to_number("V8.1.2.3-x") == 0x08010203u, "version number");
    check(utl_calc_crc32("123456789", 9) == 0xCBF43926u, "crc32");
    check(xq_stricmp("Abc", "aBC") == 0, "stricmp");

    utl_init_uid_ext(&ext);
    check(utl_resolve_userid_low("u/p@:5236{INET_TYPE=UDP}", user, pwd, server, &ext, &given) == 0,
          "connect string");
    check(strcmp(server, "LOCALHOST:5236") == 0 && ext.inet_type == 1 && given == 1,
          "connect string parts");

    check(passwd_policy_check("u", "Abc123!x", 31, 8, 0) == 0, "password accepted");
    check(passwd_policy_check("u", "abc", 2, 8, 0) == -2504, "password too short");
    check(utl_cfg_split_ip_port("[::1]:5236", host, &port) == 0 && port == 5236 &&
              strcmp(host, "::1") == 0,
          "ip and port");
    check(ip_validate(ip_get_first_local_ip(ip)) == 1, "first local address");
    check(is_root_dir("/") == 1, "root directory");

    /* Printing stays off until the program enables it. */
    check(aq_printf_inner("%s", "hidden\n") == 0, "console off");
    aq_print_set_enable(1);
    check(aq_fprintf_inner(stdout, "%s", "xqutl ok\n") > 0, "console on");
    return failures == 0 ? 0 : 1;
}
