#include "app/pipeline/file_look.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/test_dir.h"

namespace app {
namespace {

class FileLookTest : public test::InScratchDir {};

// What comes of a look that the run goes by.
struct Outcome {
  int open_error;
  bool read_only;
  PrescanResult result;
  std::uint64_t lines;
  bool input_open;
  platform::FileIdentity identity;
  std::uint64_t size;
  bool unexamined;

  bool operator==(const Outcome&) const = default;
};

Outcome LookAt(const std::string& name, platform::QuickReader* quick, std::size_t buffer_size) {
  FileToProcess file;
  file.path = file.host_path = file.name = name;
  EXPECT_EQ(platform::OpenDirectoryAt(platform::CurrentDirectory()->fd(), ".", file.directory), 0);
  LookPlan plan;
  plan.rule = ScanRule("CAT", /*exact_case=*/false, /*whole_words=*/false);
  std::vector<char> buffer(buffer_size);
  FileLook look;
  LookAtFile(file, plan, {true, 0}, buffer.data(), buffer.size(), look, quick);
  return {look.open_error,      look.read_only,     look.prescan.result, look.prescan.lines,
          look.input.is_open(), look.info.identity, look.info.size,      look.unexamined};
}

// The look through io_uring is only a quicker way to the same look: a file it reads whole
// without a stat and finds no occurrence in is left as it is, so it tells only that (with the
// lines and the size); whatever it cannot tell as surely, it leaves to the usual look.
TEST_F(FileLookTest, ComesToTheSameWithoutADescriptor) {
  platform::QuickReader quick;
  if (!quick.ready()) GTEST_SKIP() << "the host gives no ring";
  test::WriteBytes("plain.txt", "no such word\r\nhere\r\n");
  test::WriteBytes("found.txt", "a cat\r\n");
  test::WriteBytes("empty.txt", "");
  test::WriteBytes("large.txt", std::string(100, 'x'));  // more than the buffer holds
  test::WriteBytes("large-found.txt", std::string(100, 'x') + "cat");
  test::WriteBytes("locked.txt", "text");
  test::WriteBytes("ZARN.$$$", "text");  // the run's own, known by its identity
  ASSERT_EQ(chmod("locked.txt", 0444), 0);
  ASSERT_EQ(symlink("plain.txt", "link.txt"), 0);
  ASSERT_EQ(mkfifo("fifo.txt", 0644), 0);
  const struct {
    const char* name;
    bool quick;  // read whole without a stat, no occurrence in it
  } cases[] = {{"plain.txt", true},  {"locked.txt", true}, {"found.txt", false},
               {"empty.txt", false}, {"large.txt", false}, {"large-found.txt", false},
               {"link.txt", false},  {"fifo.txt", false},  {"missing.txt", false},
               {"ZARN.$$$", false}};
  for (const auto& c : cases) {
    Outcome usual = LookAt(c.name, nullptr, 64);
    Outcome quicker = LookAt(c.name, &quick, 64);
    EXPECT_EQ(quicker.unexamined, c.quick) << c.name;
    if (c.quick) {
      EXPECT_EQ(usual.open_error, 0) << c.name;
      EXPECT_EQ(quicker.result, PrescanResult::kNothingFound) << c.name;
      // The usual look does not read a read-only file: the run only tells of one that holds an
      // occurrence, which the quick look leaves to it.
      if (!usual.read_only) {
        EXPECT_EQ(quicker.result, usual.result) << c.name;
        EXPECT_EQ(quicker.lines, usual.lines) << c.name;
      }
      EXPECT_EQ(quicker.size, usual.size) << c.name;
      EXPECT_FALSE(quicker.input_open) << c.name;
    } else {
      EXPECT_EQ(quicker, usual) << c.name;
    }
  }
  EXPECT_EQ(LookAt("plain.txt", &quick, 64).lines, 2u);
  // With an occurrence the run needs the file open: the usual look gives it.
  EXPECT_TRUE(LookAt("found.txt", &quick, 64).input_open);
}

// A look made ahead holds in the file's turn unless the run could see something else now.
TEST_F(FileLookTest, ALookAheadHoldsWhereNothingSinceCanHaveMadeItStale) {
  test::WriteBytes("found.txt", "a cat\r\n");
  FileToProcess file;
  file.path = file.host_path = file.name = "found.txt";
  ASSERT_EQ(platform::OpenDirectoryAt(platform::CurrentDirectory()->fd(), ".", file.directory), 0);
  LookPlan plan;
  plan.rule = ScanRule("CAT", false, false);
  std::vector<char> buffer(4096);
  auto look_now = [&](FileLook& look) {
    look = FileLook{};
    LookAtFile(file, plan, {true, 0}, buffer.data(), buffer.size(), look);
    ASSERT_EQ(look.prescan.result, PrescanResult::kOccurrence);
  };
  FileLook look;
  look_now(look);
  EXPECT_TRUE(LookStillHolds(file, look, true));
  look.input.Close();  // a look that could not keep the file open
  EXPECT_FALSE(LookStillHolds(file, look, false));
  look_now(look);
  test::WriteBytes("found.txt", "a cat, and more\r\n");  // changed since
  EXPECT_FALSE(LookStillHolds(file, look, false));

  const auto long_ago = std::chrono::steady_clock::now() - std::chrono::seconds(5);
  const struct {
    int open_error;
    bool read_only;
    PrescanResult result;
    bool recent;
    bool run_asks;
    bool holds;
  } cases[] = {
      {EMFILE, false, PrescanResult::kNothingFound, true, false, false},  // descriptors free now
      {ENFILE, false, PrescanResult::kNothingFound, true, false, false},
      {EACCES, false, PrescanResult::kNothingFound, false, true, true},
      {0, true, PrescanResult::kNothingFound, false, true, true},
      {0, false, PrescanResult::kReadFailed, false, true, true},
      {0, false, PrescanResult::kNothingFound, true, true, true},
      {0, false, PrescanResult::kNothingFound, false, true, false},  // the user may have edited it
      {0, false, PrescanResult::kNothingFound, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "error " << c.open_error << " read-only " << c.read_only << " result "
                 << int(c.result) << " recent " << c.recent << " asks " << c.run_asks);
    FileLook seen;
    seen.open_error = c.open_error;
    seen.read_only = c.read_only;
    seen.prescan.result = c.result;
    seen.when = c.recent ? std::chrono::steady_clock::now() : long_ago;
    EXPECT_EQ(LookStillHolds(file, seen, c.run_asks), c.holds);
  }
}

}  // namespace
}  // namespace app
