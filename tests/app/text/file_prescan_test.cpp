#include "app/text/file_prescan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/test_dir.h"

namespace app {
namespace {

struct Looked {
  Prescan prescan;
  off_t read_to = 0;  // how far the look read the file
};

const ScanRule kCat("CAT", /*exact_case=*/false, /*whole_words=*/false);

// Looks at a file holding `text` through a buffer of `buffer_size` bytes.
Looked LookAt(const std::string& text, PrescanReach reach, std::size_t buffer_size = 4) {
  test::ScratchDir dir;
  std::string path = dir / "file";
  test::WriteBytes(path, text);
  platform::HostFile input;
  EXPECT_EQ(platform::OpenForReading(path, input), 0);
  std::string buffer(buffer_size, '\0');
  Looked looked;
  looked.prescan = PrescanFile(input, text.size(), buffer.data(), buffer.size(), kCat, reach);
  looked.read_to = lseek(input.fd(), 0, SEEK_CUR);
  return looked;
}

TEST(PrescanFile, ReadsAFileWithAnOccurrenceOnToTellANul) {
  struct NulCase {
    std::string text;
    bool occurrence, held_nul;
  };
  const NulCase cases[] = {
      {std::string("a cat\r\nmore text\0 here", 23), true, true},  // the NUL after the occurrence
      {std::string("\0 cat", 5), true, true},
      {std::string("cat\r\nno nul here at all"), true, false},
      {std::string("cat\x1A\0 after the text's end", 26), true, false},
      {std::string("x\0y\x1A cat", 8), false, true},  // the occurrence lies after the text
      {std::string("no occurrence\0", 14), false, true},
      {std::string(""), false, false},
  };
  for (const NulCase& c : cases) {
    for (std::size_t buffer_size : {std::size_t{1}, std::size_t{4}, std::size_t{4096}}) {
      Looked looked = LookAt(c.text, PrescanReach::kWholeText, buffer_size);
      EXPECT_EQ(looked.prescan.result == PrescanResult::kOccurrence, c.occurrence)
          << c.text << " buffer " << buffer_size;
      EXPECT_EQ(looked.prescan.held_nul, c.held_nul) << c.text << " buffer " << buffer_size;
    }
    // The same text read whole into memory first.
    Prescan whole = PrescanText(c.text, kCat, PrescanReach::kWholeText);
    EXPECT_EQ(whole.result == PrescanResult::kOccurrence, c.occurrence) << c.text;
    EXPECT_EQ(whole.held_nul, c.held_nul) << c.text;
  }
}

TEST(PrescanFile, StopsAtTheFirstOccurrenceUnlessToldToReadOn) {
  const std::string text = "cat and then a long way to the end of the file, without a NUL";
  Looked first = LookAt(text, PrescanReach::kFirstOccurrence);
  EXPECT_EQ(first.prescan.result, PrescanResult::kOccurrence);
  EXPECT_FALSE(first.prescan.held_nul);
  EXPECT_EQ(first.read_to, 4);  // the buffer that showed it, with the byte after it

  Looked whole = LookAt(text, PrescanReach::kWholeText);
  EXPECT_EQ(whole.prescan.result, PrescanResult::kOccurrence);
  EXPECT_EQ(whole.read_to, static_cast<off_t>(text.size()));

  // Once both are known nothing more is read.
  Looked nul = LookAt(std::string("cat\0", 4) + text, PrescanReach::kWholeText);
  EXPECT_TRUE(nul.prescan.held_nul);
  EXPECT_EQ(nul.read_to, 4);

  // A NUL is not looked for at all when not asked.
  EXPECT_FALSE(LookAt(std::string("\0cat", 4), PrescanReach::kFirstOccurrence).prescan.held_nul);
}

TEST(PrescanFile, CountsTheLinesOfAFileWithoutAnOccurrenceEitherWay) {
  const std::string text = std::string("one\r\ntwo\0\nthree", 15);
  for (PrescanReach reach : {PrescanReach::kFirstOccurrence, PrescanReach::kWholeText}) {
    Looked looked = LookAt(text, reach);
    EXPECT_EQ(looked.prescan.result, PrescanResult::kNothingFound);
    EXPECT_EQ(looked.prescan.lines, 3u);
    EXPECT_EQ(PrescanText(text, kCat, reach).lines, 3u);
  }
}

// A report's entries wait for the file's change, so only a question needs the whole text first.
TEST(PrescanReachFor, ReadsOnWhereAQuestionCouldComeFirst) {
  struct ReachCase {
    std::uint8_t automatic, summary_report;
    PrescanReach reach;
  };
  const ReachCase cases[] = {
      {1, 0, PrescanReach::kFirstOccurrence},
      {1, 1, PrescanReach::kFirstOccurrence},
      {0, 0, PrescanReach::kWholeText},
      {0, 1, PrescanReach::kWholeText},
  };
  for (const ReachCase& c : cases) {
    RunSettings settings;
    settings.automatic = c.automatic;
    settings.summary_report = c.summary_report;
    EXPECT_EQ(PrescanReachFor(PrepareRun(settings)), c.reach)
        << "automatic " << int{c.automatic} << " report " << int{c.summary_report};
  }
}

}  // namespace
}  // namespace app
