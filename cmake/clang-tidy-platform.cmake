# Runs clang-tidy on a source only where this platform's build of it can
# differ from another's: a file of one platform (name ending in _win32 or
# _posix), or one that holds a _WIN32 branch or includes, directly or
# through others, a header of the project's that does (the last without the
# static analyzer, see below). Any other source is the same code on every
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

# differs(FILE VAR): whether FILE, or a header of the project's that it
# includes, has a _WIN32 branch.
set(seen "")
function(differs file var)
  set(${var} FALSE PARENT_SCOPE)
  list(APPEND seen "${file}")
  set(seen "${seen}" PARENT_SCOPE)
  file(STRINGS "${file}" lines REGEX "_WIN32|^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(here "${file}" DIRECTORY)
  foreach(line IN LISTS lines)
    if(line MATCHES "_WIN32")
      set(${var} TRUE PARENT_SCOPE)
      return()
    endif()
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    set(where "${here}" ${folders})
    foreach(folder IN LISTS where)
      set(header "${folder}/${name}")
      if(EXISTS "${header}")
        get_filename_component(header "${header}" REALPATH)
        if(NOT header IN_LIST seen)
          differs("${header}" found)
          set(seen "${seen}" PARENT_SCOPE)
          if(found)
            set(${var} TRUE PARENT_SCOPE)
            return()
          endif()
        endif()
        break()
      endif()
    endforeach()
  endforeach()
endfunction()

# A source with Windows code of its own gets every check. One that differs
# only through the headers it includes (the socket types, say) is the same
# code on both platforms: the checks that look at types and declarations
# run, while the static analyzer, which follows the code's paths and costs
# as much as all the rest, is left to the Linux build's run.
get_filename_component(name "${source}" NAME_WE)
file(STRINGS "${source}" own REGEX "_WIN32")
if(name MATCHES "_(win32|posix)$" OR own)
  set(tidy TRUE)
else()
  differs("${source}" tidy)
  if(tidy)
    list(INSERT command 1 "--checks=-clang-analyzer-*")
  endif()
endif()
if(NOT tidy)
  return()
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-tidy: ${status}")
endif()
