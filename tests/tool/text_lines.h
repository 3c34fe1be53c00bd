// A file of the tests' own, given line by line to one of the tools' file
// models (ethers-like lines, leases) as the line reader gives them: numbered
// from 1, without their line ends.
#ifndef WOL_TESTS_TEXT_LINES_H
#define WOL_TESTS_TEXT_LINES_H

#include "lines.h"

#include <sstream>
#include <string>

template <typename File> File read_text_lines(const std::string &text) {
  File file;
  std::istringstream in(text);
  std::string each;
  unsigned long number = 0;
  while (std::getline(in, each)) {
    file.add(wol::Line{++number, each, {}});
  }
  return file;
}

#endif
