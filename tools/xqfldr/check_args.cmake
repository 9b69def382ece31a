# Each refused command line exits 1 and names its refusal.
set(cases
  "USERID=SYSDBA@127.0.0.1:1|CONTROL=x.ctl|NOPE=1|unknown argument NOPE"
  "USERID=SYSDBA@127.0.0.1:1|CONTROL=x.ctl|ERRORS=many|bad value for ERRORS"
  "USERID=SYSDBA@127.0.0.1:1|CONTROL=x.ctl|READ_ROWS=0|bad value for READ_ROWS"
  "USERID=SYSDBA@127.0.0.1:1|CONTROL is missing"
  "USERID=SYSDBA/secret@127.0.0.1|CONTROL=x.ctl|USERID takes no password")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(POP_BACK parts want)
  execute_process(COMMAND ${PROG} ${parts} RESULT_VARIABLE rc ERROR_VARIABLE err
                  OUTPUT_VARIABLE out INPUT_FILE /dev/null)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "${c}: exit ${rc}, not 1")
  endif()
  string(FIND "${err}" "${want}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${c}: no '${want}' in: ${err}")
  endif()
endforeach()
