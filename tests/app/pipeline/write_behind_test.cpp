#include "app/pipeline/write_behind.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/test_dir.h"

namespace app {
namespace {

constexpr std::size_t kMB = 1 << 20;

// A new file in a fresh directory, open for writing.
struct NewFile {
  test::ScratchDir dir;
  std::string path = dir / "out";
  platform::HostFile file;
  NewFile() { file.Adopt(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)); }
};

// Pieces of every size about the writer's buffer, in a text whose bytes tell their places.
TEST(WriteBehindTest, PiecesOfAnySizeArriveWholeAndInOrder) {
  NewFile out;
  ASSERT_TRUE(out.file.is_open());
  platform::HostFile& file = out.file;
  const std::vector<std::size_t> sizes = {1,       7, 4096,       kMB - 1, kMB,  kMB + 1,
                                          3 * kMB, 0, kMB - 4097, 2,       65536};
  std::string expected;
  {
    WriteBehind behind(file, kMB);  // write-back asked for on the way, too
    for (std::size_t size : sizes) {
      std::string piece;
      for (std::size_t i = 0; i < size; ++i)
        piece.push_back(static_cast<char>('a' + (expected.size() + i) % 23));
      EXPECT_TRUE(behind.Write(piece));
      expected += piece;
    }
    EXPECT_EQ(behind.Finish(), 0);
  }
  ASSERT_EQ(file.Close(), 0);
  std::string written = test::ReadBytes(out.path);
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

TEST(WriteBehindTest, AFailedWriteIsKeptAndStopsWhatFollows) {
  platform::HostFile file;
  file.Adopt(open("/dev/full", O_WRONLY | O_CLOEXEC));
  if (!file.is_open()) GTEST_SKIP() << "no /dev/full here";
  WriteBehind behind(file, 8 * kMB);
  std::string chunk(kMB, 'x');
  bool refused = false;
  for (int i = 0; i < 4 && !refused; ++i) refused = !behind.Write(chunk);
  EXPECT_TRUE(refused);  // seen once the writer is done with the buffer before
  EXPECT_EQ(behind.Finish(), ENOSPC);
  EXPECT_EQ(file.error(), ENOSPC);
}

TEST(WriteBehindTest, FinishingTwiceOrWithNothingWrittenIsHarmless) {
  NewFile out;
  ASSERT_TRUE(out.file.is_open());
  WriteBehind behind(out.file, kMB);
  EXPECT_EQ(behind.Finish(), 0);
  EXPECT_EQ(behind.Finish(), 0);
  ASSERT_EQ(out.file.Close(), 0);
  EXPECT_EQ(test::ReadBytes(out.path), "");
}

}  // namespace
}  // namespace app
