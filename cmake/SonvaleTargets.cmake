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

# The floors of src/, lowest first. A library may link libraries on its own floor or below, never
# above; nothing below the design system links Qt Quick. sonvale_check_floors() enforces both once
# every target is known.
set(SONVALE_FLOORS platform core services audio playback auth designsystem screens app)
set(SONVALE_SCREEN_FOLDERS player signin panels account onboarding)
set(SONVALE_QUICK_FLOOR designsystem)

function(sonvale_floor_index floor out)
  list(FIND SONVALE_FLOORS ${floor} index)
  if(index LESS 0)
    message(FATAL_ERROR "Unknown floor '${floor}'")
  endif()
  set(${out} ${index} PARENT_SCOPE)
endfunction()

# The floor of a folder under src/: its first path component, the screen folders sharing one floor.
function(sonvale_folder_floor dir out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${dir})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  if(top IN_LIST SONVALE_SCREEN_FOLDERS)
    set(top screens)
  elseif(top STREQUAL "appcore")
    set(top designsystem)
  endif()
  set(${out} ${top} PARENT_SCOPE)
endfunction()

# sonvale_library(name SOURCES ... LIBS ... [FLOOR floor]): one static library per subsystem folder,
# on the floor of its folder unless FLOOR says otherwise.
function(sonvale_library name)
  cmake_parse_arguments(ARG "" "FLOOR" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  sonvale_warnings(${name})
  sonvale_register_floor(${name} "${ARG_FLOOR}")
endfunction()

# Records `target` (a library made elsewhere, for example a QML module) on a floor for the check.
function(sonvale_register_floor target floor)
  if(NOT floor)
    sonvale_folder_floor(${CMAKE_CURRENT_SOURCE_DIR} floor)
  endif()
  sonvale_floor_index(${floor} index)
  set_property(TARGET ${target} PROPERTY SONVALE_FLOOR ${floor})
  set_property(GLOBAL APPEND PROPERTY SONVALE_FLOOR_TARGETS ${target})
endfunction()

# sonvale_qml_module(target URI uri [PREFIX prefix] [PLUGIN plugin] [FLOOR floor]
#                    [QML_FILES ...] [DEPENDENCIES ...] [IMPORTS ...] [LINT]): turns the library `target` into a
# static QML module with its static plugin (by default `target`plugin), registers the plugin on the
# library's floor, and keeps our warnings off the code qmlcachegen writes for the QML files. The
# module's URI is recorded on its floor: sonvale_check_floors() refuses a module whose DEPENDENCIES or
# IMPORTS name one of ours on a higher floor, or whose QML files import one of ours it does not declare.
# LINT: the module's qmllint target (`target`_qmllint) is part of `sonvale_qmllint`, which the test
# command runs and which fails on any finding (scripts/qmllint.sh).
function(sonvale_qml_module target)
  cmake_parse_arguments(ARG "LINT" "URI;PREFIX;PLUGIN;FLOOR" "QML_FILES;DEPENDENCIES;IMPORTS" ${ARGN})
  if(ARG_LINT)
    set_property(GLOBAL APPEND PROPERTY SONVALE_QML_LINTED ${target})
  endif()
  if(NOT ARG_PREFIX)
    set(ARG_PREFIX /qt-project.org/imports)
  endif()
  if(NOT ARG_PLUGIN)
    set(ARG_PLUGIN ${target}plugin)
  endif()
  string(REPLACE "." "/" uri_path "${ARG_URI}")
  set(files_arg)
  if(ARG_QML_FILES)
    set(files_arg QML_FILES ${ARG_QML_FILES})
  endif()
  set(deps_arg)
  if(ARG_DEPENDENCIES)
    set(deps_arg DEPENDENCIES ${ARG_DEPENDENCIES})
  endif()
  set(imports_arg)
  if(ARG_IMPORTS)
    set(imports_arg IMPORTS ${ARG_IMPORTS})
  endif()
  sonvale_record_qml_module(${target} "${ARG_URI}" "${ARG_FLOOR}" "${ARG_DEPENDENCIES};${ARG_IMPORTS}" "${ARG_QML_FILES}")
  qt_add_qml_module(${target}
    URI ${ARG_URI}
    VERSION 1.0
    OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${uri_path}
    RESOURCE_PREFIX ${ARG_PREFIX}
    PLUGIN_TARGET ${ARG_PLUGIN}
    ${files_arg}
    ${deps_arg}
    ${imports_arg})
  sonvale_register_floor(${ARG_PLUGIN} "${ARG_FLOOR}")
  # The compiled QML is generated code: our warnings do not apply to it.
  if(TARGET ${target}_qmlcache)
    target_compile_options(${target}_qmlcache PRIVATE -Wno-null-dereference -Wno-error)
  endif()
  foreach(file ${ARG_QML_FILES})
    string(REPLACE ".qml" "_qml.cpp" compiled "${CMAKE_CURRENT_BINARY_DIR}/.rcc/qmlcache/${target}_${file}")
    set_source_files_properties(${compiled} PROPERTIES
      COMPILE_OPTIONS "-Wno-shadow=compatible-local;-Wno-shadow;-Wno-error")
  endforeach()
endfunction()

# Records the QML module `target` (URI `uri`) on its floor, with the modules it declares (`declared`,
# each "URI" or "URI version" or "URI/version") and the Sonvale modules its QML files import.
function(sonvale_record_qml_module target uri floor declared qml_files)
  if(NOT floor)
    sonvale_folder_floor(${CMAKE_CURRENT_SOURCE_DIR} floor)
  endif()
  sonvale_floor_index(${floor} index)
  get_property(known GLOBAL PROPERTY SONVALE_QML_URIS)
  if(uri IN_LIST known)
    message(FATAL_ERROR "The QML module ${uri} is made twice")
  endif()
  set_property(GLOBAL APPEND PROPERTY SONVALE_QML_URIS ${uri})
  set_property(GLOBAL PROPERTY SONVALE_QML_FLOOR_${uri} ${floor})
  set_property(GLOBAL PROPERTY SONVALE_QML_TARGET_${uri} ${target})
  set_property(GLOBAL APPEND PROPERTY SONVALE_QML_IMPORT_DIRS ${CMAKE_CURRENT_BINARY_DIR})
  set(uris)
  foreach(entry IN LISTS declared)
    string(REGEX REPLACE "[ /].*" "" name "${entry}")
    if(name)
      list(APPEND uris ${name})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY SONVALE_QML_DECLARED_${uri} ${uris})
  set(imported)
  foreach(file IN LISTS qml_files)
    file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${file} lines REGEX "^[ \t]*import[ \t]+Sonvale\\.")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*import[ \t]+([A-Za-z0-9_.]+).*" "\\1" name "${line}")
      list(APPEND imported "${name}|${file}")
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY SONVALE_QML_IMPORTED_${uri} ${imported})
endfunction()

# Every module's lint (`<target>_qmllint`) finds the other modules of ours where they are built; the
# modules made with LINT are linted together by `sonvale_qmllint`.
function(sonvale_qml_lint_imports)
  get_property(uris GLOBAL PROPERTY SONVALE_QML_URIS)
  get_property(dirs GLOBAL PROPERTY SONVALE_QML_IMPORT_DIRS)
  foreach(uri IN LISTS uris)
    get_property(target GLOBAL PROPERTY SONVALE_QML_TARGET_${uri})
    set_property(TARGET ${target} APPEND PROPERTY QT_QML_IMPORT_PATH ${dirs})
  endforeach()
  get_property(linted GLOBAL PROPERTY SONVALE_QML_LINTED)
  if(NOT TARGET sonvale_qmllint)
    add_custom_target(sonvale_qmllint)
  endif()
  foreach(target IN LISTS linted)
    if(TARGET ${target}_qmllint)
      add_dependencies(sonvale_qmllint ${target}_qmllint)
    endif()
  endforeach()
endfunction()

# The floor rule for QML modules: a module declares (DEPENDENCIES, IMPORTS) only modules of its own
# floor or below, and its QML files import only itself and what it declares. Modules that are not ours
# (Qt's) are not judged.
function(sonvale_check_qml_floors out)
  get_property(uris GLOBAL PROPERTY SONVALE_QML_URIS)
  set(errors "")
  foreach(uri IN LISTS uris)
    get_property(floor GLOBAL PROPERTY SONVALE_QML_FLOOR_${uri})
    get_property(target GLOBAL PROPERTY SONVALE_QML_TARGET_${uri})
    get_property(declared GLOBAL PROPERTY SONVALE_QML_DECLARED_${uri})
    get_property(imported GLOBAL PROPERTY SONVALE_QML_IMPORTED_${uri})
    sonvale_floor_index(${floor} index)
    foreach(dependency IN LISTS declared)
      if(NOT dependency IN_LIST uris)
        continue()
      endif()
      get_property(dependency_floor GLOBAL PROPERTY SONVALE_QML_FLOOR_${dependency})
      sonvale_floor_index(${dependency_floor} dependency_index)
      if(dependency_index GREATER index)
        list(APPEND errors "${target} (${uri}, ${floor}) imports ${dependency} (${dependency_floor}), a floor above it")
      endif()
    endforeach()
    foreach(entry IN LISTS imported)
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 0 name)
      list(GET parts 1 file)
      if(NOT name STREQUAL uri AND NOT name IN_LIST declared)
        list(APPEND errors "${target} (${uri}): ${file} imports ${name}, which the module does not declare")
      endif()
    endforeach()
  endforeach()
  set(${out} "${errors}" PARENT_SCOPE)
endfunction()

# sonvale_quick_test(name LIBS ... [DEPENDS ...] [TIMEOUT seconds]): a Qt Quick Test program made of
# name.cpp and the folder's qml/tst_*.qml, with the shared clock, setup and test case (tests/support/QuickTest.h),
# run offscreen on the software scene graph; pictures go to the build's screenshots folder.
function(sonvale_quick_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;DEPENDS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(support ${PROJECT_SOURCE_DIR}/tests/support)
  file(GLOB qml_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.qml)
  add_executable(${name} ${name}.cpp ${support}/QuickTest.h ${support}/QuickTest.cpp ${support}/ManualClock.cpp
                 ${support}/Settle.cpp ${qml_tests})
  target_include_directories(${name} PRIVATE ${support} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} sv_platform Qt6::QuickTest Qt6::Quick)
  target_compile_definitions(${name} PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/qml"
                             SONVALE_TEST_SUPPORT_QML="${support}/qml")
  sonvale_warnings(${name})
  add_dependencies(${name} sonvale_fonts sonvale_strings sonvale_images ${ARG_DEPENDS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;SONVALE_RESOURCES=${SONVALE_RESOURCE_DIR};LANG=en_US.UTF-8;SONVALE_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots")
endfunction()

function(sonvale_check_floors)
  get_property(targets GLOBAL PROPERTY SONVALE_FLOOR_TARGETS)
  sonvale_floor_index(${SONVALE_QUICK_FLOOR} quick_index)
  set(errors "")
  foreach(target IN LISTS targets)
    get_target_property(floor ${target} SONVALE_FLOOR)
    sonvale_floor_index(${floor} index)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      if(NOT link OR NOT TARGET ${link})
        continue()
      endif()
      get_target_property(link_floor ${link} SONVALE_FLOOR)
      if(link_floor)
        sonvale_floor_index(${link_floor} link_index)
        if(link_index GREATER index)
          list(APPEND errors "${target} (${floor}) links ${link} (${link_floor}), a floor above it")
        endif()
      elseif(index LESS quick_index AND link MATCHES "^Qt6::(Quick|Qml|QuickControls2)")
        list(APPEND errors "${target} (${floor}) links ${link}; only the design system and above use Qt Quick")
      endif()
    endforeach()
  endforeach()
  sonvale_qml_lint_imports()
  sonvale_check_qml_floors(qml_errors)
  list(APPEND errors ${qml_errors})
  if(errors)
    list(REMOVE_DUPLICATES errors)
    list(JOIN errors "\n  " text)
    message(FATAL_ERROR "Libraries link or import against the floors:\n  ${text}")
  endif()
endfunction()

# sonvale_test(name SOURCES ... LIBS ... LABELS ...): one GoogleTest binary, registered with CTest.
# The label is one of unit, slow or e2e; every label runs in CI, each test once and never retried.
# Tests named in SONVALE_CLOCK_TESTS (tests/CMakeLists.txt) also carry "clock".
function(sonvale_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(name IN_LIST SONVALE_CLOCK_TESTS)
    list(APPEND ARG_LABELS clock)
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
