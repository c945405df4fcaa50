/*
 * Checks that QuickReader reads a file by its name in an open directory as a plain open and read
 * would, returning 0 or an errno value and giving the byte count through got. The fixture works in
 * a fresh scratch directory, opens it as here_, and skips the test when the reader is not ready.
 * The tests make files there and pass their bare names to ReadAt.
 */
#include "platform/quick_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/test_dir.h"

namespace platform {
namespace {

class QuickReaderTest : public test::InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    if (!reader_.ready()) GTEST_SKIP() << "the host gives no ring: files are read the usual way";
    here_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(here_, 0);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp skipped or failed, so here_ may still be -1.
    if (here_ >= 0) close(here_);
    InScratchDir::TearDown();
  }

  QuickReader reader_;
  int here_ = -1;
};

// The count includes the descriptor the iterator itself holds on the directory; it cancels out
// when two counts are compared.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

TEST_F(QuickReaderTest, ReadsWhatStandsThereAsAPlainOpenWould) {
  test::WriteBytes("small", "hello, world");
  test::WriteBytes("empty", "");
  ASSERT_EQ(symlink("small", "link"), 0);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  struct Case {
    const char* name;
    std::size_t buffer;
    int error;
    std::string text;
  };
  const Case cases[] = {
      {"small", 64, 0, "hello, world"},
      {"small", 5, 0, "hello"},  // only as much as the buffer holds
      {"empty", 64, 0, ""},
      {"link", 64, ELOOP, ""},  // a link is not followed
      {"missing", 64, ENOENT, ""},
      {"folder", 64, EISDIR, ""},
      {"fifo", 64, 0, ""},  // not waited for: nobody writes to it
  };
  for (const Case& c : cases) {
    std::string buffer(c.buffer, '\0');
    // A wrong starting count, so that ReadAt has to set it: left at 99, substr would give "hello,
    // world" with its NUL padding, 64 bytes rather than 12.
    std::size_t got = 99;
    EXPECT_EQ(reader_.ReadAt(here_, c.name, buffer.data(), buffer.size(), got), c.error) << c.name;
    EXPECT_EQ(buffer.substr(0, got), c.text) << c.name;
    // A file that is not there, or not a file, leaves the io_uring as it was.
    EXPECT_TRUE(reader_.ready()) << c.name;
  }
}

TEST_F(QuickReaderTest, LeavesNoDescriptorInTheProcesssTable) {
  test::WriteBytes("file", "text");
  const std::size_t before = OpenDescriptors();
  char buffer[16];
  for (int i = 0; i < 100; ++i) {
    std::size_t got = 0;
    ASSERT_EQ(reader_.ReadAt(here_, "file", buffer, sizeof buffer, got), 0);
    ASSERT_EQ(got, 4u);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(QuickReaderTest, IsRefusedAFileThisUserMayNotRead) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
  test::WriteBytes("secret", "text");
  ASSERT_EQ(chmod("secret", 0), 0);
  char buffer[16];
  std::size_t got = 0;
  EXPECT_EQ(reader_.ReadAt(here_, "secret", buffer, sizeof buffer, got), EACCES);
  EXPECT_EQ(got, 0u);
}

}  // namespace
}  // namespace platform
