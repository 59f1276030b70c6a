# Common settings for every Sonvale target.
function(sonvale_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
                         -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
  if(SONVALE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
                             QT_USE_QSTRINGBUILDER QT_NO_KEYWORDS)
endfunction()

# sonvale_library(name SOURCES ... LIBS ...): one static library per subsystem folder.
function(sonvale_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  sonvale_warnings(${name})
endfunction()

# sonvale_test(name SOURCES ... LIBS ... LABELS ...): one GoogleTest binary, registered with CTest.
# The label is one of unit, slow or e2e; every label runs in CI.
function(sonvale_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE sv_testsupport ${ARG_LIBS})
  sonvale_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;SONVALE_STANDIN=$<TARGET_FILE:sonvale-standin>;SONVALE_RESOURCES=${SONVALE_RESOURCE_DIR};SONVALE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
