# Runs clang-tidy on a source only where this platform's build of it can
# differ from another's: a file of one platform (name ending in _win32 or
# _posix), or one that holds a _WIN32 branch or includes, directly or
# through others, a header of the project's that does (the last with the
# checks that look at types only, see below; platform-sources.cmake tells
# them apart). Any other source is the same code on every
# platform, and the other platform's build tidies it (the sanitize preset
# tidies everything for Linux).
#
#   cmake -P clang-tidy-platform.cmake -- CLANG_TIDY ARGS... SOURCE -- COMPILER ARGS...
#
# (the command that CMake's <LANG>_CLANG_TIDY runs, with this in front).
# Its headers are looked for in the source's folder and the -I folders of
# the compile command.
cmake_minimum_required(VERSION 3.16)
set(command "")
set(compile "")
set(dashes 0)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 3 ${last})
  set(arg "${CMAKE_ARGV${i}}")
  if(arg STREQUAL "--")
    math(EXPR dashes "${dashes} + 1")
    if(dashes EQUAL 1)
      continue()
    endif()
  endif()
  if(dashes GREATER_EQUAL 1)
    list(APPEND command "${arg}")
  endif()
  if(dashes EQUAL 2)
    list(APPEND compile "${arg}")
  endif()
endforeach()
list(FIND command "--" end)
if(end LESS 1)
  message(FATAL_ERROR "clang-tidy-platform.cmake: no source before the compile command")
endif()
math(EXPR at "${end} - 1")
list(GET command ${at} source)

set(folders "")
set(take_next FALSE)
foreach(arg IN LISTS compile)
  if(take_next)
    list(APPEND folders "${arg}")
    set(take_next FALSE)
  elseif(arg STREQUAL "-I")
    set(take_next TRUE)
  elseif(arg MATCHES "^-I(.+)$")
    list(APPEND folders "${CMAKE_MATCH_1}")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/platform-sources.cmake)

# A unity file of the build's (CMAKE_UNITY_BUILD) holds only sources that
# are the same code on every platform: clang-tidy.cmake keeps the others
# out. Should one have slipped in, the build stops rather than leave it
# untidied.
if(source MATCHES "/Unity/unity_[^/]*$")
  file(STRINGS "${source}" included REGEX "^#include \"")
  foreach(line IN LISTS included)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" each "${line}")
    tarnwick_wol_platform_source("${each}" "${folders}" kind)
    if(kind)
      message(FATAL_ERROR "clang-tidy-platform.cmake: ${each}, which this platform builds "
                          "differently, is in the unity file ${source}")
    endif()
  endforeach()
  return()
endif()

# A source with Windows code of its own gets every check. One that differs
# only through the headers it includes (the socket types, say) is the same
# code on both platforms, tidied whole by the Linux build: here it gets the
# checks whose findings depend on the widths and signedness of the types,
# for a third of the time (the rest, the static analyzer above all, would
# find on these types what they find on Linux's).
tarnwick_wol_platform_source("${source}" "${folders}" kind)
if(kind STREQUAL "header")
  set(types
      -*
      bugprone-narrowing-conversions
      bugprone-implicit-widening-of-multiplication-result
      bugprone-misplaced-widening-cast
      bugprone-too-small-loop-variable
      bugprone-signed-char-misuse
      bugprone-sizeof-expression
      bugprone-integer-division
      bugprone-suspicious-memory-comparison
      bugprone-string-integer-assignment
      bugprone-swapped-arguments
      bugprone-redundant-branch-condition
      misc-redundant-expression
      performance-type-promotion-in-math-fn
      readability-redundant-casting
      readability-redundant-declaration)
  list(JOIN types "," checks)
  list(INSERT command 1 "--checks=${checks}")
endif()
if(NOT kind)
  return()
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-tidy: ${status}")
endif()
