# Which sources a build for a second platform makes differently, so that it
# tidies those and leaves the rest to the first platform's build. Used at
# configure time (clang-tidy.cmake: such sources stay out of unity files)
# and at build time (clang-tidy-platform.cmake: whether to run clang-tidy).
#
# tarnwick_wol_platform_source(SOURCE FOLDERS VAR) sets VAR to
#   own     a file of one platform (name ending in _win32 or _posix), or one
#           that holds a _WIN32 branch;
#   header  one that includes, directly or through others, a header of the
#           project's that holds one (the socket types, say);
#   ""      the same code on every platform.
# Included headers are looked for in the source's folder, then in FOLDERS.

# tarnwick_wol_differs(FILE FOLDERS SEEN_VAR VAR): whether FILE, or a header
# it includes that is not in the list named SEEN_VAR, has a _WIN32 branch;
# the files read are added to that list.
function(tarnwick_wol_differs file folders seen_var var)
  set(${var} FALSE PARENT_SCOPE)
  list(APPEND ${seen_var} "${file}")
  set(${seen_var} "${${seen_var}}" PARENT_SCOPE)
  file(STRINGS "${file}" lines REGEX "_WIN32|^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(here "${file}" DIRECTORY)
  foreach(line IN LISTS lines)
    if(line MATCHES "_WIN32")
      set(${var} TRUE PARENT_SCOPE)
      return()
    endif()
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    foreach(folder IN LISTS here folders)
      set(header "${folder}/${name}")
      if(EXISTS "${header}")
        get_filename_component(header "${header}" REALPATH)
        if(NOT header IN_LIST ${seen_var})
          tarnwick_wol_differs("${header}" "${folders}" ${seen_var} found)
          set(${seen_var} "${${seen_var}}" PARENT_SCOPE)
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

function(tarnwick_wol_platform_source source folders var)
  get_filename_component(name "${source}" NAME_WE)
  file(STRINGS "${source}" own REGEX "_WIN32")
  if(name MATCHES "_(win32|posix)$" OR own)
    set(${var} own PARENT_SCOPE)
    return()
  endif()
  set(tarnwick_wol_seen "")
  tarnwick_wol_differs("${source}" "${folders}" tarnwick_wol_seen found)
  if(found)
    set(${var} header PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()
