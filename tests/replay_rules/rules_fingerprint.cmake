# cmake -DGAME=<reefpop> -DMAPS=<map folder> -DGAMES=<folder of .input games> -DWORK=<scratch folder>
#       -DTABLE=<fingerprints.txt> -DVERSION=<rules version> -P rules_fingerprint.cmake
#
# The fingerprint is the SHA-256 of the shipped maps, in index order, and of
# the outcome in the end state of every fixed game: the level's state and
# popup, the turns, the crabs, the roof and every bubble left (cell and kind). It must be the
# one fingerprints.txt gives for VERSION.
set(text "")
foreach(i RANGE 0 99)
  file(SHA256 ${MAPS}/map_${i}.xml h)
  string(APPEND text "map_${i} ${h}\n")
endforeach()
file(GLOB games ${GAMES}/*.input)
list(SORT games)
file(REMOVE_RECURSE ${WORK})
foreach(game IN LISTS games)
  get_filename_component(name ${game} NAME_WE)
  execute_process(COMMAND ${GAME} --headless --scene Game --profile ${WORK}/${name} --input ${game}
                          --dump-state ${WORK}/${name}.json
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: the game exited ${rc}\n${err}")
  endif()
  file(READ ${WORK}/${name}.json dump)
  string(APPEND text "${name}")
  foreach(key state popup miTurnCount miFishCount miFreeFishCount mbGameOver)
    string(JSON value GET "${dump}" ${key})
    string(APPEND text " ${key}=${value}")
  endforeach()
  # The roof as the game wrote it (CMake would print the number its own way).
  string(REGEX MATCH "\"roofY\" *: *[-+0-9.eE]+" roof "${dump}")
  string(APPEND text " ${roof}\n")
  # Every bubble left, by its cell and kind (its place follows from the cell and the roof).
  string(JSON count LENGTH "${dump}" bubbles)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      foreach(key row col type mbFish)
        string(JSON value GET "${dump}" bubbles ${i} ${key})
        string(APPEND text " ${key}=${value}")
      endforeach()
      string(APPEND text "\n")
    endforeach()
  endif()
endforeach()
string(SHA256 fingerprint "${text}")
file(WRITE ${WORK}/fingerprint.txt "${text}")

file(STRINGS ${TABLE} rows REGEX "^[0-9]+ [0-9a-f]+$")
set(want "")
foreach(row IN LISTS rows)
  string(REPLACE " " ";" fields "${row}")
  list(GET fields 0 v)
  if(v EQUAL VERSION)
    list(GET fields 1 want)
  endif()
endforeach()
if(want STREQUAL "")
  message(FATAL_ERROR "${TABLE} has no line for rules version ${VERSION}: add \"${VERSION} ${fingerprint}\"")
endif()
if(NOT want STREQUAL fingerprint)
  math(EXPR next "${VERSION} + 1")
  message(FATAL_ERROR
    "The shipped maps or the outcome of the fixed games changed under rules version ${VERSION}: "
    "recordings made before would play another game. Raise kRulesVersion in game/define/rules_version.h to "
    "${next} and add the line \"${next} ${fingerprint}\" to ${TABLE}. (What went in: ${WORK}/fingerprint.txt)")
endif()
message(STATUS "Rules version ${VERSION}: ${fingerprint}")
