// The private folder of a load: made, removed once the load is over and
// made again for the next, each time for its owner alone.

#include "loader/private_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace {

// The folder's permission bits, or -1 when it is not there.
int modeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

TEST(PrivateDir, IsTheOwnersAloneEachTimeItIsMade) {
  // No umask to hide a mode wider than asked.
  const mode_t umaskWas = umask(0);
  const std::string dir = makePrivateDir("fadewell-private-dir-test-");
  EXPECT_EQ(modeOf(dir), 0700);
  removePrivateDir();
  EXPECT_EQ(modeOf(dir), -1) << "not removed";
  std::string error;
  ASSERT_TRUE(remakePrivateDir(error)) << error;
  EXPECT_EQ(modeOf(dir), 0700) << "made again";
  removePrivateDir();
  EXPECT_EQ(modeOf(dir), -1) << "not removed again";
  umask(umaskWas);
}

}  // namespace
