// Files that a test writes for the code under test to read: in the
// temporary folder, named by the fixture's prefix, the fixture and a count,
// and removed when the test ends.
#ifndef TARNWICK_WOL_TESTS_SCRATCH_FILES_H
#define TARNWICK_WOL_TESTS_SCRATCH_FILES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

class ScratchFiles : public testing::Test {
protected:
  explicit ScratchFiles(std::string prefix) : prefix_(std::move(prefix)) {}

  // A new file holding `bytes`; its path.
  std::string file(const std::string &bytes, const char *suffix = ".txt") {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        (prefix_ + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
         std::to_string(paths_.size()) + suffix);
    std::ofstream(path, std::ios::binary) << bytes;
    paths_.push_back(path);
    return path.string();
  }

  void TearDown() override {
    for (const std::filesystem::path &path : paths_) {
      std::filesystem::remove(path);
    }
  }

private:
  std::string prefix_;
  std::vector<std::filesystem::path> paths_;
};

#endif
