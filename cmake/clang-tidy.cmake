# clang-tidy for the project's own sources, with TARNWICK_WOL_CLANG_TIDY:
# sets tarnwick_wol_clang_tidy, the command for the <LANG>_CLANG_TIDY
# property (empty when off). The checks are in .clang-tidy.
# With TARNWICK_WOL_CLANG_TIDY_PLATFORM_ONLY as well, only the sources that
# this platform's build can make differently (clang-tidy-platform.cmake): a
# build for a second platform need not tidy again what the first one did.
#
# Its findings are errors for the clang-tidy versions the project has been
# checked with. A newer one brings checks nobody here has seen; its findings
# are shown as warnings, so that it cannot fail a newcomer's first build.
set(tarnwick_wol_clang_tidy "")
if(NOT TARNWICK_WOL_CLANG_TIDY)
  return()
endif()
set(tarnwick_wol_clang_tidy_newest_known 19)

find_program(CLANG_TIDY_EXE NAMES clang-tidy clang-tidy-19 clang-tidy-18 clang-tidy-17
                                  clang-tidy-16 clang-tidy-15 clang-tidy-14)
if(NOT CLANG_TIDY_EXE)
  message(FATAL_ERROR "tarnwick-wol: TARNWICK_WOL_CLANG_TIDY is ON but clang-tidy is not "
                      "installed (on Debian: apt-get install clang-tidy)")
endif()
execute_process(COMMAND ${CLANG_TIDY_EXE} --version OUTPUT_VARIABLE version_text
                ERROR_QUIET)
string(REGEX MATCH "version ([0-9]+)" _ "${version_text}")
set(clang_tidy_major ${CMAKE_MATCH_1})

set(tarnwick_wol_clang_tidy ${CLANG_TIDY_EXE})
if(clang_tidy_major AND clang_tidy_major GREATER tarnwick_wol_clang_tidy_newest_known)
  message(WARNING "tarnwick-wol: clang-tidy ${clang_tidy_major} is newer than the newest "
                  "version this project has been checked with "
                  "(${tarnwick_wol_clang_tidy_newest_known}); its findings are shown as "
                  "warnings, not errors")
else()
  list(APPEND tarnwick_wol_clang_tidy --warnings-as-errors=*)
endif()

if(MINGW)
  # clang reads the sources as the cross compiler does: its target and its
  # own C++ headers, and include flags in the command, not in a file.
  set(CMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES OFF)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE target
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND tarnwick_wol_clang_tidy --extra-arg=--target=${target})
  foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    if(dir MATCHES "/c\\+\\+") # GCC's intrinsics headers are not for clang
      list(APPEND tarnwick_wol_clang_tidy --extra-arg=-isystem${dir})
    endif()
  endforeach()
endif()

if(TARNWICK_WOL_CLANG_TIDY_PLATFORM_ONLY)
  set(tarnwick_wol_clang_tidy ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_LIST_DIR}/clang-tidy-platform.cmake
                              -- ${tarnwick_wol_clang_tidy})
  include(${CMAKE_CURRENT_LIST_DIR}/platform-sources.cmake)
endif()

# tarnwick_wol_tidy_alone(TARGET): in a unity build that tidies only what
# this platform builds differently, TARGET's sources of that kind are
# compiled (and tidied) one by one, the rest as unity files, which
# clang-tidy-platform.cmake leaves alone. Decided once the calling
# directory has added all of TARGET's sources.
function(tarnwick_wol_tidy_alone target)
  if(TARNWICK_WOL_CLANG_TIDY_PLATFORM_ONLY AND CMAKE_UNITY_BUILD)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL tarnwick_wol_tidy_alone_now [[${target}]])")
  endif()
endfunction()
# tarnwick_wol_include_folders(TARGET VAR): the folders TARGET's sources
# are compiled with (-I), its own and those its libraries give, as the
# build will have them.
function(tarnwick_wol_include_folders target var)
  set(folders "")
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending each)
    if(NOT TARGET ${each} OR each IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${each})
    if(each STREQUAL target)
      get_target_property(dirs ${each} INCLUDE_DIRECTORIES)
      get_target_property(libraries ${each} LINK_LIBRARIES)
    else()
      get_target_property(dirs ${each} INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(libraries ${each} INTERFACE_LINK_LIBRARIES)
    endif()
    foreach(dir IN LISTS dirs)
      string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" dir "${dir}")
      if(dir AND NOT dir MATCHES "\\$<")
        list(APPEND folders ${dir})
      endif()
    endforeach()
    if(libraries)
      list(APPEND pending ${libraries})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES folders)
  set(${var} ${folders} PARENT_SCOPE)
endfunction()

function(tarnwick_wol_tidy_alone_now target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(here ${target} SOURCE_DIR)
  tarnwick_wol_include_folders(${target} folders)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${here}")
    tarnwick_wol_platform_source("${path}" "${folders}" kind)
    if(kind)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
