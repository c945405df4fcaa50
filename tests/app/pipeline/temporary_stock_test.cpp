#include "app/pipeline/temporary_stock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/test_dir.h"

namespace app {
namespace {

using namespace std::chrono_literals;

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// Takes a file from the stock, waiting up to a few seconds for its threads to make one.
bool TakeSoon(TemporaryStock& stock, platform::HostFile& file) {
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(1ms)) {
    if (stock.Take(file)) return true;
  }
  return false;
}

class TemporaryStockTest : public test::InScratchDir {};

TEST_F(TemporaryStockTest, HandsOutWritableFilesWithoutANameAndLeavesNothingBehind) {
  const std::size_t before = OpenDescriptors();
  {
    TemporaryStock stock(4, 2);
    std::vector<platform::HostFile> taken(6);
    for (platform::HostFile& file : taken) {
      ASSERT_TRUE(TakeSoon(stock, file));
      struct stat st {};
      ASSERT_EQ(fstat(file.fd(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_nlink, 0u) << "a file made ahead has no name";
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      EXPECT_EQ(write(file.fd(), "text", 4), 4);
    }
    EXPECT_TRUE(std::filesystem::is_empty(".")) << "nothing named in the current directory";
  }
  // The files taken were closed with their holders, the rest with the stock.
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(TemporaryStockTest, StaysEmptyWithoutThreadsOrRoom) {
  for (auto [most, threads] : {std::pair<std::size_t, unsigned>{4, 0}, {0, 2}}) {
    TemporaryStock stock(most, threads);
    std::this_thread::sleep_for(20ms);
    platform::HostFile file;
    EXPECT_FALSE(stock.Take(file)) << most << " files, " << threads << " threads";
  }
}

// Where the host refuses such a file (here the current directory is gone), the stock stops
// making them and the caller meets the refusal itself.
TEST_F(TemporaryStockTest, StopsWhereTheHostRefuses) {
  ASSERT_EQ(mkdir("gone", 0700), 0);
  ASSERT_EQ(chdir("gone"), 0);
  ASSERT_EQ(rmdir("../gone"), 0);
  const std::size_t before = OpenDescriptors();
  {
    TemporaryStock stock(4, 2);
    std::this_thread::sleep_for(50ms);
    platform::HostFile file;
    EXPECT_FALSE(stock.Take(file));
    EXPECT_NE(platform::CreateUnnamedFile(".", file), 0);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace app
