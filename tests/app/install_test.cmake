# `cmake --install` into a staging folder (DESTDIR): the program, its data, the desktop entry starting
# the installed program, the icon and the AppStream description land where the desktop looks.
# cmake -DBUILD_DIR=... -DSTAGE=... -DPREFIX=... -P install_test.cmake
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD_DIR}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(root ${STAGE}${PREFIX})
foreach(file bin/sonvale share/applications/io.sonvale.Sonvale.desktop
             share/icons/hicolor/scalable/apps/io.sonvale.Sonvale.svg share/metainfo/io.sonvale.Sonvale.metainfo.xml
             share/sonvale/strings/en.json share/sonvale/crashlog.json share/sonvale/images/sonvale-menubar.svg)
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
if(EXISTS ${root}/share/sonvale/standin-media)
  message(FATAL_ERROR "the stand-in's media were installed with the program")
endif()
file(GLOB fonts ${root}/share/sonvale/fonts/*)
if(NOT fonts)
  message(FATAL_ERROR "no fonts installed")
endif()

file(READ ${root}/share/applications/io.sonvale.Sonvale.desktop entry)
foreach(line "Exec=\"${PREFIX}/bin/sonvale\" %u" "Exec=\"${PREFIX}/bin/sonvale\" --action=quit" "Icon=io.sonvale.Sonvale"
             "MimeType=x-scheme-handler/tidewood;"
             "Actions=play-stop;volume-up;volume-down;layers;mixer;timer;refresh;reopen;help-center;quit;")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the installed entry lacks: ${line}")
  endif()
endforeach()
string(FIND "${entry}" "${BUILD_DIR}" at)
if(NOT at LESS 0)
  message(FATAL_ERROR "the installed entry names the build folder")
endif()
file(READ ${root}/share/metainfo/io.sonvale.Sonvale.metainfo.xml metainfo)
string(FIND "${metainfo}" "<id>io.sonvale.Sonvale</id>" at)
if(at LESS 0)
  message(FATAL_ERROR "the AppStream description does not carry the application's id")
endif()
file(REMOVE_RECURSE ${STAGE})
