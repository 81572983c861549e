# cmake -DBASELINE=<probe> -DNATIVE=<probe built with -march=native> -P compare_probes.cmake
# Fails when the two builds print different bits.
foreach(which BASELINE NATIVE)
  execute_process(COMMAND ${${which}} OUTPUT_VARIABLE out_${which} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR out_${which} STREQUAL "")
    message(FATAL_ERROR "${${which}} failed (${rc})")
  endif()
endforeach()
if(NOT out_BASELINE STREQUAL out_NATIVE)
  message(FATAL_ERROR "The -march=native build rounds differently:\nbaseline:\n${out_BASELINE}\nnative:\n${out_NATIVE}")
endif()
message(STATUS "Both builds print:\n${out_BASELINE}")
