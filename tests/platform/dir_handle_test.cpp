#include "platform/dir_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/in_place.h"
#include "platform/test_dir.h"

namespace platform {
namespace {

class DirHandleTest : public test::InScratchDir {};

// The answers a handle keeps are asked once: the mount of an open descriptor never changes,
// and every file of a directory on its way through the run shares whether it may be written in.
TEST_F(DirHandleTest, KeepsWhatItAskedOnce) {
  ASSERT_EQ(mkdir("shut", 0755), 0);
  SharedDir shut;
  ASSERT_EQ(OpenDirectoryAt(AT_FDCWD, "shut", shut), 0);
  std::uint64_t mount = 0;
  int error = shut->MountId(mount);
  if (error == ENOSYS) GTEST_SKIP() << "the host tells no mount";
  ASSERT_EQ(error, 0);
  EXPECT_NE(mount, 0u);
  std::uint64_t here = 0;
  ASSERT_EQ(CurrentDirectory()->MountId(here), 0);
  EXPECT_EQ(mount, here);

  EXPECT_TRUE(shut->MayWriteIn());
  EXPECT_TRUE(MayRenameIn(*shut, geteuid()));
  if (geteuid() == 0) return;  // the superuser writes in any directory
  ASSERT_EQ(chmod("shut", 0555), 0);
  EXPECT_TRUE(shut->MayWriteIn());  // as it stood when first asked
  SharedDir again;
  ASSERT_EQ(OpenDirectoryAt(AT_FDCWD, "shut", again), 0);
  EXPECT_FALSE(again->MayWriteIn());
  EXPECT_FALSE(MayRenameIn(*again, geteuid()));
  ASSERT_EQ(chmod("shut", 0755), 0);
}

}  // namespace
}  // namespace platform
