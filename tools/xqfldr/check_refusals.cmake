# Runs xqfldr (PROG) with command lines it must refuse: each exits with 1 and
# names the reason on standard error. WORK is a scratch directory.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/t.ctl" "LOAD DATA INFILE '${WORK}/d.csv' INTO TABLE T FIELDS ','\n")
file(WRITE "${WORK}/d.csv" "1\n")
file(WRITE "${WORK}/pwd_open" "secret\n")
file(CHMOD "${WORK}/pwd_open" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(WRITE "${WORK}/pwd" "secret\n")
file(CHMOD "${WORK}/pwd" PERMISSIONS OWNER_READ OWNER_WRITE)
set(uid "USERID=SYSDBA@127.0.0.1:1")
set(ctl "CONTROL=${WORK}/t.ctl")
set(pf "PASSWORD_FILE=${WORK}/pwd")
# name | expected on standard error (no brackets: they would join list items)
# | arguments, all apart by |
set(cases
  "unknown key|.-65010. unknown option: NOSUCH_KEY|${uid}|${ctl}|${pf}|NOSUCH_KEY=1"
  "bad number|.-65010. .READ_ROWS. ERROR|${uid}|${ctl}|${pf}|READ_ROWS=12x"
  "bad boolean|.-65010. .DIRECT. ERROR|${uid}|${ctl}|${pf}|DIRECT=maybe"
  "missing CONTROL|.-65010. CONTROL=file missing|${uid}|${pf}"
  "missing USERID|.-65010. USERID=user@host:port missing|${ctl}|${pf}"
  "bad USERID|.-65010. .USERID. expected user@host:port|USERID=SYSDBA|${ctl}|${pf}"
  "password argument|.-65010. the password is not taken from the command line|${uid}|${ctl}|PASSWORD=secret"
  "readable password file|.-65010. .PASSWORD_FILE. .* only its owner may read|${uid}|${ctl}|PASSWORD_FILE=${WORK}/pwd_open"
  "no server|.-65031.|${uid}|${ctl}|${pf}")
set(failed "")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 name)
  list(GET parts 1 expect)
  list(SUBLIST parts 2 -1 args)
  execute_process(COMMAND "${PROG}" ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "${expect}" OR err MATCHES "secret" OR
     out MATCHES "secret")
    string(APPEND failed "${name}: exit ${rc}, stderr: ${err}\n")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
message("all refusals exit 1 with their reason")
