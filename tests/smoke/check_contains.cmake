# Fails unless FILE holds every text of the list WANT.
file(READ "${FILE}" content)
foreach(want IN LISTS WANT)
  string(FIND "${content}" "${want}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${FILE} lacks: ${want}")
  endif()
endforeach()
