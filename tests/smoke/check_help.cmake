# Runs EXE --help and checks it exits 0 with a line for each of OPTIONS
# ("--a|--b"): the option and a description after it.
execute_process(COMMAND ${EXE} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "--help exits ${rc}")
endif()
string(REPLACE "|" ";" options "${OPTIONS}")
foreach(option ${options})
  string(REGEX MATCH "\n  (-[a-z],)?${option}[^\n]*  [A-Z][^\n]+" line "${out}")
  if(line STREQUAL "")
    message(FATAL_ERROR "no line for ${option} in --help:\n${out}")
  endif()
endforeach()
