/*
 * Checks the file pool against trees of files made on disk. A tree is made, a pool is started on a
 * walk plan and a look plan, and items are taken with Next until it returns false or the test
 * stops the pool. The expected values come from elsewhere: the order from a plain walk with the
 * same plan, the presence of the word from reading the file again, and the changed text from a
 * string built by the test. Paths are relative, so the current directory decides which tree is
 * used.
 */
#include "app/pipeline/file_pool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/pipeline/pool_policy.h"
#include "app/run/run_settings.h"
#include "platform/host_thread.h"
#include "platform/test_dir.h"

namespace app {
namespace {

// One item as the run meets it: its kind and path, and for a file whether it holds the word.
std::string Told(const WalkItem& item) {
  // The prefix keeps the kinds apart when two lists are compared: a file met as read-only where
  // the other walk met it as an ordinary file makes the lists differ, though the path is the same.
  switch (item.step) {
    case WalkStep::kFile:
      return item.file.path;
    case WalkStep::kReadOnly:
      return "read-only " + item.file.path;
    case WalkStep::kNote:
      return "note " + item.note;
    case WalkStep::kNotice:
      return "notice " + item.note;
    case WalkStep::kEnter:
      return "enter";
    case WalkStep::kLeave:
      return "leave";
  }
  return "?";
}

struct Tree {
  const char* name;
  std::vector<std::string> files;  // a trailing "/" makes a directory; "!" a read-only file
  std::size_t filler = 0;          // bytes before each file's text: large files, more workers
};

struct Specs {
  const char* directories;
  const char* specs;
  bool subdirectories;
};

class FilePoolTest : public test::InScratchDir {
 protected:
  // A path beginning with "!" is made read-only.
  static void Make(const std::vector<std::string>& files, std::size_t filler) {
    std::vector<std::string> paths;
    for (const std::string& file : files)
      paths.push_back(file.front() == '!' ? file.substr(1) : file);
    // Every third file holds the word.
    test::MakeTree(paths, [filler](const std::string& path) {
      // The length of the path decides, so the content needs no table: "m/n/d.txt" has 9
      // characters and holds the word, "a.txt" has 5 and does not.
      return std::string(filler, '.') + (path.size() % 3 == 0 ? "a WORD here\n" : "nothing\n");
    });
    // The mode is set only after the files have been written, since a read-only file could not be
    // filled by an ordinary user. Only a leading "!" counts: "s/!t.doc" keeps it as part of its
    // name and stays writable.
    for (const std::string& file : files)
      if (file.front() == '!') chmod(file.c_str() + 1, 0444);
  }

  static WalkPlan Plan(const Specs& specs) {
    WalkPlan plan;
    plan.directory_list = specs.directories;
    plan.typed_list = specs.directories;
    plan.file_spec_list = specs.specs;
    plan.subdirectories = specs.subdirectories;
    return plan;
  }

  static std::vector<std::string> PlainWalk(const WalkPlan& plan) {
    std::vector<std::string> told;
    std::uint64_t sequence = 0;
    Walk(
        plan,
        [&](WalkItem& item) {
          // Numbers must run from 0 without a gap. The pooled items are held to the same rule,
          // there by the count of items already taken.
          EXPECT_EQ(item.sequence, sequence++);
          told.push_back(Told(item));
        },
        [] { return false; });
    return told;
  }
};

TEST_F(FilePoolTest, HandsOverWhatThePlainWalkMeetsInItsOrder) {
  if (platform::UsableCpus() <= 1) GTEST_SKIP() << "a single CPU: the run works without a pool";
  const std::vector<Tree> trees = {
      {"flat", {"a.txt", "b.doc", "c.txt", "d", "e.TXT"}},
      {"nested",
       {"a.txt", "m/b.txt", "m/c.doc", "m/n/d.txt", "m/n/o/e.doc", "z.txt", "y/", "x/w.txt"}},
      {"read-only and hidden", {"!r.txt", ".h.txt", "s/!t.doc", "s/u.txt", ".dot/v.txt"}},
      {"wide", {}},
      {"large files", {}, 32 << 10},
  };
  // Names are spread over seven directories with alternating extensions: 8 gives "w1/f8.doc", 9
  // gives "w2/f9.txt".
  std::vector<std::string> wide;
  for (int i = 0; i < 3000; ++i)
    wide.push_back("w" + std::to_string(i % 7) + "/f" + std::to_string(i) +
                   (i % 2 ? ".txt" : ".doc"));
  std::vector<std::string> large;
  for (int i = 0; i < 120; ++i)
    large.push_back("l" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt");
  const std::vector<Specs> spec_lists = {
      {"", "*.*", false},
      {"", "*.TXT;*.DOC", true},
      {"", "*.DOC;A.*;*.TXT", true},
      {".;M;NOWHERE", "*.TXT", true},
      {"S;.", "?.*", false},
  };
  LookPlan look;
  look.rule = ScanRule("WORD", true, false);
  for (const Tree& tree : trees) {
    test::ScratchDir here(".");
    ASSERT_TRUE(here.ok());
    ASSERT_EQ(chdir(here.path().c_str()), 0);
    const std::string name = tree.name;
    // The two generated trees are picked by name, so renaming "wide" or "large files" in the table
    // would leave them with their empty lists.
    Make(name == "wide" ? wide : name == "large files" ? large : tree.files, tree.filler);
    for (const Specs& specs : spec_lists) {
      for (PoolReach reach : {PoolReach::kFar, PoolReach::kNear}) {
        SCOPED_TRACE(std::string(tree.name) + " with " + specs.directories + " " + specs.specs);
        WalkPlan plan = Plan(specs);
        std::vector<std::string> plain = PlainWalk(plan);
        FilePool pool;
        ASSERT_TRUE(pool.Start(plan, look, reach));
        std::vector<std::string> pooled;
        PoolItem item;
        while (pool.Next(item)) {
          EXPECT_EQ(item.item.sequence, pooled.size());
          pooled.push_back(Told(item.item));
          // Every item counts for the order, but only an ordinary file must come with a look.
          if (item.item.step != WalkStep::kFile) continue;
          ASSERT_TRUE(item.looked);
          EXPECT_EQ(item.look.open_error, 0);
          bool holds = test::ReadBytes(item.item.file.host_path).find("WORD") != std::string::npos;
          EXPECT_EQ(item.look.prescan.result == PrescanResult::kOccurrence, holds)
              << item.item.file.host_path;
        }
        // Comparing whole lists catches an item lost, doubled or out of place.
        EXPECT_EQ(pooled, plain);
      }
    }
    // Back to the outer scratch directory, so that the next tree is made beside this one and not
    // inside it.
    ASSERT_EQ(chdir(".."), 0);
  }
}

// More changed text than the looks may keep at once: the changes the first looks had no room for
// are made by the workers once the run has taken enough looks, not left to the run; and each is
// the file's whole changed text, whether the run comes to it slowly or at once.
TEST_F(FilePoolTest, MakesTheChangesItHadNoRoomForOnceTheRunFreesIt) {
  if (platform::UsableCpus() <= 1) GTEST_SKIP() << "a single CPU: the run works without a pool";
  std::string text;
  while (text.size() < 700 * 1024) text += "a line of filler text\n";
  text += "a WORD here, WORD there\n";
  std::string changed = text;
  // The last line has 24 characters, which give way to 22, so the changed text is two bytes
  // shorter than the original.
  changed.replace(changed.size() - 24, 24, "a NEW here, NEW there\n");
  // Sized from the room itself, so the changed texts together come to about twice what may be
  // kept, whatever the room is set to.
  const std::size_t files = 2 * kChangedTextRoom / text.size();
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < files; ++i) paths.push_back("d/f" + std::to_string(i));
  test::MakeTree(paths, [&](const std::string&) { return text; });
  LookPlan look;
  look.rule = ScanRule("WORD", true, false);
  look.automatic = MakeReplacePlan("WORD", "NEW", true, false, false);
  for (auto pace : {std::chrono::milliseconds(20), std::chrono::milliseconds(0)}) {
    SCOPED_TRACE("the run takes a file every " + std::to_string(pace.count()) + " ms");
    FilePool pool;
    ASSERT_TRUE(pool.Start(Plan({"", "*.*", true}), look, PoolReach::kFar));
    std::size_t made_ahead = 0;
    std::size_t seen = 0;
    PoolItem item;
    while (pool.Next(item)) {
      if (item.item.step != WalkStep::kFile) continue;
      ++seen;
      ASSERT_TRUE(item.looked);
      EXPECT_EQ(item.look.prescan.result, PrescanResult::kOccurrence);
      // A change may be missing, which is no failure in itself; one that is there must be
      // complete, with both replacements counted and the input still open.
      if (item.look.change != nullptr) {
        ++made_ahead;
        EXPECT_EQ(item.look.change->text, changed) << item.item.file.path;
        EXPECT_EQ(item.look.change->changes, 2);
        EXPECT_TRUE(item.look.input.is_open());
      }
      std::this_thread::sleep_for(pace);
    }
    EXPECT_EQ(seen, files);
    // The room holds half of them; the rest come as the run frees it.
    if (pace.count() > 0) {
      // Filling the room once would give only about half, so passing three quarters shows that
      // changes were also made after room came free. With no pause the workers may not keep up, so
      // no number is asked for.
      EXPECT_GT(made_ahead, files * 3 / 4);
    }
  }
}

TEST_F(FilePoolTest, StopsWhereverTheRunStopsIt) {
  if (platform::UsableCpus() <= 1) GTEST_SKIP() << "a single CPU: the run works without a pool";
  std::vector<std::string> files;
  for (int i = 0; i < 20000; ++i)
    files.push_back("d" + std::to_string(i % 50) + "/f" + std::to_string(i));
  Make(files, 0);
  LookPlan look;
  look.rule = ScanRule("WORD", true, false);
  // From a stop before anything is taken to one well into the walk. At least 15000 of the 20000
  // files are still to come, so the false from Next is due to the stop and not to the end of the
  // tree.
  for (int taken : {0, 1, 100, 5000}) {
    FilePool pool;
    ASSERT_TRUE(pool.Start(Plan({"", "*.*", true}), look, PoolReach::kFar));
    PoolItem item;
    for (int i = 0; i < taken; ++i) ASSERT_TRUE(pool.Next(item));
    pool.Stop();
    EXPECT_FALSE(pool.Next(item));
  }
}

}  // namespace
}  // namespace app
