#include "app/pipeline/temporary_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/test_dir.h"

namespace app {
namespace {

// The current directory gone, so that the temporary file is made beside the original, in
// files/ of the scratch directory.
class TemporaryBesideTest : public test::InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    ASSERT_EQ(mkdir("files", 0755), 0);
    test::WriteBytes("files/A.TXT", "old\n");
    ASSERT_EQ(support::PlaceOfPath(dir_ / "files/A.TXT", original_), 0);
    ASSERT_EQ(mkdir("gone", 0700), 0);
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir("../gone"), 0);
  }

  // Where temp's name beside the original is.
  std::string Beside(const TemporaryFile& temp) { return dir_ / ("files/" + temp.place().name); }

  support::FilePlace original_;
};

TEST_F(TemporaryBesideTest, ItsNameGoesWithIt) {
  std::string beside;
  {
    TemporaryFile temp;
    ASSERT_TRUE(temp.Create("A.TXT", original_));
    EXPECT_TRUE(temp.beside());
    EXPECT_FALSE(temp.unnamed());
    EXPECT_TRUE(temp.place().name.starts_with(".A.TXT")) << temp.place().name;
    beside = Beside(temp);
    EXPECT_TRUE(test::Exists(beside));
  }
  EXPECT_FALSE(test::Exists(beside));
}

// Once the name's text was taken (by the journal, or under a new name), whatever stands under
// that name later is someone else's: it stays.
TEST_F(TemporaryBesideTest, ANameReleasedIsNeverRemoved) {
  std::string beside;
  {
    TemporaryFile temp;
    ASSERT_TRUE(temp.Create("A.TXT", original_));
    ASSERT_TRUE(temp.Finish("A.TXT"));
    beside = Beside(temp);
    ASSERT_EQ(rename(beside.c_str(), (dir_ / "files/KEPT.TXT").c_str()), 0);
    temp.Release();
    test::WriteBytes(beside, "another user's\n");
    temp.Discard();
  }
  EXPECT_EQ(test::ReadBytes(beside), "another user's\n");
}

TEST_F(TemporaryBesideTest, DiscardRemovesItOnce) {
  TemporaryFile temp;
  ASSERT_TRUE(temp.Create("A.TXT", original_));
  const std::string beside = Beside(temp);
  temp.Discard();
  EXPECT_FALSE(test::Exists(beside));
  test::WriteBytes(beside, "another user's\n");
  temp.Discard();
  EXPECT_EQ(test::ReadBytes(beside), "another user's\n");
}

}  // namespace
}  // namespace app
