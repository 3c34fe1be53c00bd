# Writes a C++ source that holds files as bytes, for a program that serves
# them from itself:
#
#   cmake -DOUTPUT=page.cpp -DHEADER=page.h -DFILES="PATH|TYPE|FILE;..." -P embed-files.cmake
#
# The source includes HEADER, which declares
#   std::vector<wol::serve::PageFile> page_files();
# and returns each FILE's bytes as served at PATH with the Content-Type TYPE
# (text, in UTF-8).
set(code "// Made by cmake/embed-files.cmake from the files below: edit those.\n")
string(APPEND code "#include \"${HEADER}\"\n\nnamespace wol::serve {\nnamespace {\n\n")
set(list "")
set(index 0)
foreach(entry IN LISTS FILES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 path)
  list(GET parts 1 type)
  list(GET parts 2 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  # Lines of a readable width.
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n    " bytes "${bytes}")
  get_filename_component(name "${file}" NAME)
  string(APPEND code "// ${name}\nconst char kFile${index}[${size}] = {\n    ${bytes}};\n\n")
  string(APPEND list
         "      {\"${path}\", \"${type}; charset=utf-8\", {kFile${index}, sizeof kFile${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND code "} // namespace\n\nstd::vector<PageFile> page_files() {\n  return {\n${list}  };\n}\n\n")
string(APPEND code "} // namespace wol::serve\n")
file(WRITE "${OUTPUT}.new" "${code}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
