# The C++ sources formatted by clang-format with the project's .clang-format:
# every tracked .h and .cc file of kit, model, network, run, app, tests and
# bench (git ls-files; outside a git checkout, every such file in those
# folders).
#
#   cmake -D SOURCE_DIR=<top> -D MODE=fix -P cmake/Format.cmake
#       formats them in place (`make format`);
#   cmake -D SOURCE_DIR=<top> -D MODE=check -P cmake/Format.cmake
#       changes nothing and fails naming every file that clang-format would
#       change (the ctest test format_check).  Without clang-format it
#       prints "SKIP: clang-format is not installed" and fails, which the
#       test reads as skipped; `make deps-test` installs it.
#
# Debian's clang-format 14 is the formatter the files are held to: another
# version may break lines differently, so clang-format-14 is preferred
# when both are installed.
cmake_minimum_required(VERSION 3.16)

if(NOT SOURCE_DIR OR NOT MODE MATCHES "^(fix|check)$")
  message(FATAL_ERROR "usage: cmake -D SOURCE_DIR=<top> -D MODE=fix|check -P Format.cmake")
endif()

find_program(CLANG_FORMAT NAMES clang-format-14 clang-format)
if(NOT CLANG_FORMAT)
  if(MODE STREQUAL "check")
    message(FATAL_ERROR "SKIP: clang-format is not installed (make deps-test installs it)")
  endif()
  message(FATAL_ERROR "clang-format is not installed: apt-get install clang-format")
endif()

set(folders kit model network run app tests bench)
set(patterns)
foreach(folder ${folders})
  list(APPEND patterns "${folder}/*.h" "${folder}/*.cc")
endforeach()
execute_process(COMMAND git ls-files -- ${patterns}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE git_result OUTPUT_VARIABLE listed ERROR_QUIET)
if(git_result EQUAL 0)
  string(REGEX REPLACE "\n$" "" listed "${listed}")
  string(REPLACE "\n" ";" files "${listed}")
else()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false
    ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cc)
  list(FILTER files INCLUDE REGEX "^(kit|model|network|run|app|tests|bench)/")
endif()
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no C++ sources found under ${SOURCE_DIR}")
endif()

if(MODE STREQUAL "fix")
  execute_process(COMMAND ${CLANG_FORMAT} -i --style=file ${files}
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CLANG_FORMAT} failed")
  endif()
  list(LENGTH files count)
  message(STATUS "formatted ${count} files with ${CLANG_FORMAT}")
  return()
endif()

# One run over every file: --dry-run changes nothing and reports each file
# that it would change as "<file>:<line>:<column>: error: ..." (the first
# place only, --ferror-limit=1).
execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror --ferror-limit=1 ${files}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result ERROR_VARIABLE report)
string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: error: code should be clang-formatted" places "${report}")
set(differ)
foreach(place ${places})
  string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*" "" f "${place}")
  list(APPEND differ ${f})
endforeach()
list(REMOVE_DUPLICATES differ)
if(NOT result EQUAL 0 AND NOT differ)
  message(FATAL_ERROR "${CLANG_FORMAT} failed:\n${report}")
endif()
if(differ)
  list(LENGTH differ count)
  string(REPLACE ";" "\n  " names "${differ}")
  message(FATAL_ERROR "${count} files are not formatted as .clang-format says; `make format` formats them:\n  ${names}")
endif()
list(LENGTH files count)
message(STATUS "${count} files formatted as .clang-format says")
