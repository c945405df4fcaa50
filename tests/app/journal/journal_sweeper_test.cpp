#include "app/journal/journal_sweeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dir_handle.h"
#include "platform/test_dir.h"

namespace app {
namespace {

class SweeperTest : public test::InScratchDir {
 protected:
  static platform::SharedDir Here() {
    platform::SharedDir here;
    EXPECT_EQ(platform::OpenDirectoryAt(platform::CurrentDirectory()->fd(), ".", here), 0);
    return here;
  }

  static std::vector<std::string> FilesOf(const std::string& folder, int count) {
    std::vector<std::string> paths;
    for (int i = 1; i <= count; ++i) paths.push_back(folder + "/" + std::to_string(i));
    return paths;
  }

  static bool GoneWithin(const std::string& path, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (test::Exists(path)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
};

// A few files go at the run's end itself, run after run in the same process, and nothing else
// is touched.
TEST_F(SweeperTest, AFewFilesSetAsideAreGoneByTheRunsEnd) {
  const platform::SharedDir here = Here();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    test::MakeTree({"a.gone/1", "a.gone/2", "a.gone/log", "b.gone/1", "kept/1"},
                   [](const std::string&) { return "text"; });
    SweepAside(here, "a.gone");
    SweepAside(here, "b.gone");
    EXPECT_TRUE(AnythingAside());
    FinishSweeping();
    EXPECT_FALSE(test::Exists("a.gone"));
    EXPECT_FALSE(test::Exists("b.gone"));
    EXPECT_TRUE(test::Exists("kept/1"));
    EXPECT_FALSE(AnythingAside());
  }
}

// Many files, or a large one, are left to a process of their own, which removes them all, a
// folder within them too, and nothing beside them.
TEST_F(SweeperTest, MuchSetAsideGoesInTheBackground) {
  const platform::SharedDir here = Here();
  struct Case {
    const char* what;
    int files;
    std::uintmax_t size;
  };
  for (const Case& c : {Case{"many files", 300, 4}, Case{"a large file", 1, 64u << 20}}) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> paths = FilesOf("much.gone", c.files);
    paths.push_back("much.gone/below/1");
    paths.push_back("kept/1");
    test::MakeTree(paths, [](const std::string&) { return "text"; });
    std::filesystem::resize_file("much.gone/1", c.size);
    SweepAside(here, "much.gone");
    FinishSweeping();
    EXPECT_FALSE(AnythingAside());
    EXPECT_TRUE(GoneWithin("much.gone", std::chrono::seconds(20)));
    EXPECT_TRUE(test::Exists("kept/1"));
  }
}

// Where the journal needs the room, what is aside goes at once, however much it is.
TEST_F(SweeperTest, TheRoomNeededNowIsGivenBackNow) {
  const platform::SharedDir here = Here();
  test::MakeTree(FilesOf("many.gone", 300), [](const std::string&) { return "text"; });
  SweepAside(here, "many.gone");
  SweepNow();
  EXPECT_FALSE(test::Exists("many.gone"));
  EXPECT_FALSE(AnythingAside());
}

}  // namespace
}  // namespace app
