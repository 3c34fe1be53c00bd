// The interface watch gives back what it opened: made and dropped again and
// again, it leaves the process with the descriptors it had (Linux, where
// /proc/self/fd lists them).
#include "interface_watch.h"

#include <gtest/gtest.h>

#include <cstddef>
#ifdef __linux__
#include <filesystem>
#endif

namespace {

#ifdef __linux__
std::size_t open_descriptors() {
  std::size_t count = 0;
  for (const auto &each : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)each;
    ++count;
  }
  return count;
}
#endif

TEST(InterfaceWatch, GivesBackWhatItOpened) {
#ifdef __linux__
  const std::size_t before = open_descriptors();
  for (int i = 0; i < 20; ++i) {
    wol::InterfaceWatch watch;
    ASSERT_TRUE(watch.start().has_value());
  }
  EXPECT_EQ(open_descriptors(), before);
#else
  GTEST_SKIP() << "only Linux lists a process's descriptors in /proc/self/fd";
#endif
}

} // namespace
