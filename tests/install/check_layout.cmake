# Every installed file in its XDG place under STAGE, and each PNG icon of
# the size its folder names (the width and height of its IHDR chunk).
set(files
  bin/reefpop
  share/applications/${APP_ID}.desktop
  share/metainfo/${APP_ID}.metainfo.xml
  share/man/man6/reefpop.6
  share/doc/reefpop/README.md
  share/icons/hicolor/scalable/apps/${APP_ID}.svg
  share/reefpop/resources/Data/Translates.xml
  share/reefpop/resources/Data/Map/map_0.xml
  share/reefpop/resources/Data/Map/map_99.xml
  share/reefpop/resources/Sprites/bubble_red.svg
  share/reefpop/screenshots/board.png)
foreach(f ${files})
  if(NOT EXISTS ${STAGE}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB sounds ${STAGE}/share/reefpop/resources/Sounds/* ${STAGE}/share/reefpop/resources/Music/*)
list(LENGTH sounds count)
if(count LESS 20)
  message(FATAL_ERROR "only ${count} sounds and music tracks installed")
endif()
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${STAGE}/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
  if(NOT EXISTS ${png})
    message(FATAL_ERROR "no ${size}x${size} icon")
  endif()
  file(READ ${png} ihdr OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${ihdr} 0 8 w)
  string(SUBSTRING ${ihdr} 8 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  if(NOT w EQUAL size OR NOT h EQUAL size)
    message(FATAL_ERROR "the ${size}x${size} icon is ${w}x${h}")
  endif()
endforeach()
file(READ ${STAGE}/share/metainfo/${APP_ID}.metainfo.xml meta)
string(FIND "${meta}" "@" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the metainfo has an unfilled @NAME@")
endif()
