# Runs one command and checks how it fails: its exact exit code and the one
# error line it prints.
#   cmake -DCODE=5 "-DLINE=[error] Unknown scene" "-DCMD=prog|arg|arg" -P expect_exit.cmake
string(REPLACE "|" ";" command "${CMD}")
execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT "${rc}" STREQUAL "${CODE}")
  message(FATAL_ERROR "exit code ${rc}, want ${CODE}\nstdout:\n${out}\nstderr:\n${err}")
endif()
string(FIND "${err}" "${LINE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no \"${LINE}\" on stderr:\n${err}")
endif()
