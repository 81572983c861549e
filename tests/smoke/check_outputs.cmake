# Checks what a headless run leaves behind: the screenshot, the log with the
# level's own lines, and the preference store.
# FILES: more files the run must have written (optional).
foreach(f ${SHOT} ${LOG} ${PROFILE}/prefs.db ${FILES})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "missing: ${f}")
  endif()
endforeach()
file(READ ${LOG} log)
# EXTRA: one more line the log must hold (optional).
foreach(line "SetNext : MAKE" "SetNext : SET_PLAYER" "Fish Count : " ${EXTRA})
  string(FIND "${log}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the log has no \"${line}\"")
  endif()
endforeach()
file(SIZE ${SHOT} size)
if(size LESS 20000)
  message(FATAL_ERROR "the screenshot is suspiciously small (${size} bytes)")
endif()
