#include "app/journal_sweeper.h"

#include <gtest/gtest.h>

#include <string>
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
};

// The sweeper's thread ends with each run and starts again with the next in the same process:
// every folder set aside in either is gone by the end of its run, and nothing else is touched.
TEST_F(SweeperTest, EveryFolderSetAsideIsGoneByTheRunsEndRunAfterRun) {
  const platform::SharedDir here = Here();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    test::MakeTree({"a.gone/1", "a.gone/2", "a.gone/log", "b.gone/1", "kept/1"},
                   [](const std::string&) { return "text"; });
    SweepAside(here, "a.gone", 12);
    SweepAside(here, "b.gone", 4);
    FinishSweeping();
    EXPECT_FALSE(test::Exists("a.gone"));
    EXPECT_FALSE(test::Exists("b.gone"));
    EXPECT_TRUE(test::Exists("kept/1"));
    EXPECT_EQ(BytesBeingSwept(), 0u);
  }
}

}  // namespace
}  // namespace app
