# The server's installed files under STAGE, and its unit as systemd reads it:
# every key known and every value parsed (systemd-analyze verify), with the
# program it starts being the installed one. BINDIR is where the unit was
# told the program would be.
foreach(f bin/reefpop-server lib/systemd/system/reefpop-server.service lib/sysusers.d/reefpop-server.conf
          share/doc/reefpop/reefpop-server.conf.example)
  if(NOT EXISTS ${STAGE}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(READ ${STAGE}/lib/systemd/system/reefpop-server.service unit)
string(FIND "${unit}" "ExecStart=${BINDIR}/reefpop-server " at)
if(at EQUAL -1)
  message(FATAL_ERROR "the unit does not start ${BINDIR}/reefpop-server:\n${unit}")
endif()
string(REPLACE "${BINDIR}/reefpop-server" "${STAGE}/bin/reefpop-server" unit "${unit}")
file(WRITE ${OUT}/reefpop-server.service "${unit}")
execute_process(COMMAND ${SYSTEMD_ANALYZE} verify ${OUT}/reefpop-server.service
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
# verify exits 0 on an unknown key or a value it cannot parse, and only warns.
if(NOT rc EQUAL 0 OR "${out}${err}" MATCHES "Unknown|Failed|ignoring|not executable|Invalid")
  message(FATAL_ERROR "systemd-analyze verify (exit ${rc}):\n${out}${err}")
endif()
