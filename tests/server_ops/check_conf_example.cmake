# The example config names every setting reefpop-server has (each flag of its
# --help, as `# key = ...`), and nothing it does not have; it shows their
# defaults; and the server takes it.
cmake_policy(SET CMP0057 NEW)  # IN_LIST
cmake_policy(SET CMP0007 NEW)  # an empty value is a list element
execute_process(COMMAND ${SERVER} --help OUTPUT_VARIABLE help ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "reefpop-server --help exits ${rc}: ${err}")
endif()
string(REGEX MATCHALL "--[a-z][a-z0-9-]*" flags "${help}")
list(REMOVE_DUPLICATES flags)
list(TRANSFORM flags REPLACE "^--" "")
list(REMOVE_ITEM flags help config version)
list(LENGTH flags count)
if(count LESS 5)
  message(FATAL_ERROR "only ${count} settings in reefpop-server --help:\n${help}")
endif()
file(STRINGS ${EXAMPLE} lines REGEX "^#? ?[a-z][a-z0-9-]* = ")
set(keys)
foreach(line ${lines})
  string(REGEX REPLACE "^#? ?([a-z][a-z0-9-]*) = .*" "\\1" key "${line}")
  list(APPEND keys ${key})
endforeach()
foreach(flag ${flags})
  if(NOT flag IN_LIST keys)
    message(SEND_ERROR "the example config does not name --${flag}")
  endif()
endforeach()
foreach(key ${keys})
  if(NOT key IN_LIST flags)
    message(SEND_ERROR "the example config names ${key}, which reefpop-server does not have")
  endif()
endforeach()

# The values shown are the defaults --help gives (where it gives one: the
# end of the flag's line, "--pool-size INT:INT in [1 - 1000]=8").
set(compared 0)
foreach(line ${lines})
  string(REGEX REPLACE "^#? ?([a-z][a-z0-9-]*) = \"?([^\"]*)\"?$" "\\1;\\2" pair "${line}")
  list(GET pair 0 key)
  list(GET pair 1 value)
  if("${help}" MATCHES "--${key} [^\n]*=([^ \n]*)")
    math(EXPR compared "${compared} + 1")
    if(NOT CMAKE_MATCH_1 STREQUAL value)
      message(SEND_ERROR "the example config shows ${key} = ${value}; its default is ${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
if(compared LESS 5)
  message(SEND_ERROR "only ${compared} defaults found in reefpop-server --help:\n${help}")
endif()

# Uncommented whole, the example is a config the server takes: it gets as far
# as the database (none answers at DB).
file(READ ${EXAMPLE} text)
string(REGEX REPLACE "(^|\n)# ([a-z][a-z0-9-]* = )" "\\1\\2" text "${text}")
file(WRITE ${OUT}/every-setting.conf "${text}")
execute_process(COMMAND ${SERVER} migrate --config ${OUT}/every-setting.conf --database-url ${DB}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT "${out}${err}" MATCHES "database_unreachable")
  message(SEND_ERROR "reefpop-server refuses the example config, every line uncommented (exit ${rc}):\n${out}${err}")
endif()
