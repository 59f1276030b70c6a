# Instrumented builds, each in a build folder of its own (never the everyday build/):
#   SONVALE_SANITIZE  every target with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/sanitize.sh)
#   SONVALE_FUZZ      the same, with libFuzzer coverage, plus the fuzz targets in fuzz/ (scripts/fuzz.sh; clang)
option(SONVALE_SANITIZE "Build every target with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SONVALE_FUZZ "Build the libFuzzer targets in fuzz/ (clang; implies the sanitizers)" OFF)

if(SONVALE_SANITIZE OR SONVALE_FUZZ)
  # float-cast-overflow: a double out of an integer's range converted to it (GCC leaves it out of
  # "undefined"). Findings stay recoverable so one run can list them all; the scripts set
  # UBSAN_OPTIONS=halt_on_error=1 so a finding fails its test.
  set(sonvale_sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                         -fno-optimize-sibling-calls)
  add_compile_options(${sonvale_sanitizers})
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang 14 cannot emit the function-type check's data for coroutines ("Cannot represent a
    # difference across sections"); the project's warning flags are GCC's.
    add_compile_options(-fno-sanitize=function -Wno-unknown-warning-option)
  endif()
endif()

if(SONVALE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SONVALE_FUZZ needs clang (libFuzzer): configure with CC=clang CXX=clang++")
  endif()
  # Coverage for the code under test; the fuzz targets themselves link -fsanitize=fuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
