/*
 * Checks that splitting a file into lines loses nothing: each line comes back with the end it had,
 * and whatever is not read as lines, from a Ctrl-Z on or from where the caller leaves off, comes
 * back as the remainder. The fixture's ReadAll writes bytes to a scratch file, reads all lines,
 * then the remainder, then the error, and joins the pieces for comparison with the original.
 * Buffer sizes vary so that line breaks fall on different load boundaries. The last test runs
 * FindLineBreak directly on memory.
 */
#include "platform/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/test_dir.h"

namespace platform {
namespace {

using namespace std::string_literals;

struct Line {
  std::string text;
  LineEnd end;
  friend bool operator==(const Line&, const Line&) = default;
};

std::ostream& operator<<(std::ostream& out, const Line& line) {
  // Indexed by the numeric value of LineEnd, so the order of the names has to follow that of the
  // enumerators.
  static const char* kEnds[] = {"none", "CRLF", "CR", "LF"};
  return out << '"' << line.text << "\"+" << kEnds[static_cast<int>(line.end)];
}

struct ReadBack {
  std::vector<Line> lines;
  std::string remainder;
  std::string rebuilt;  // every line with its end, then the remainder
  int error = 0;
};

class LineReaderTest : public test::InScratchDir {
 protected:
  ReadBack ReadAll(const std::string& bytes, std::size_t buffer_size) {
    test::WriteBytes("text", bytes);
    int fd = open("text", O_RDONLY);
    // Only EXPECT_ checks work here: the ASSERT_ ones return without a value, which a function
    // returning ReadBack cannot do.
    EXPECT_GE(fd, 0);
    std::vector<char> buffer(buffer_size);
    LineReader reader;
    reader.Start(fd, buffer.data(), buffer.size());
    ReadBack back;
    std::string line;
    LineEnd end;
    while (!reader.AtEndOfText()) {
      EXPECT_TRUE(reader.ReadLine(line, end));
      back.lines.push_back({line, end});
      back.rebuilt += line;
      back.rebuilt += LineEndBytes(end);
    }
    // Once the text has ended, ReadLine has to refuse and leave the rest alone, or the remainder
    // below would lack bytes.
    EXPECT_FALSE(reader.ReadLine(line, end));
    std::string_view piece;
    while (reader.ReadRemainder(piece)) back.remainder += piece;
    back.rebuilt += back.remainder;
    back.error = reader.error();
    close(fd);
    return back;
  }
};

constexpr LineEnd kNone = LineEnd::kNone;
constexpr LineEnd kCrLf = LineEnd::kCrLf;
constexpr LineEnd kCr = LineEnd::kCr;
constexpr LineEnd kLf = LineEnd::kLf;

TEST_F(LineReaderTest, EveryLineComesBackWithItsOwnEnd) {
  // In "\r\r\n" the first CR ends a line by itself because no LF follows it directly, and the
  // second pairs with the LF: two empty lines, kCr and kCrLf. A final end adds no empty line after
  // it; only text without an end gives kNone. The case with \0 needs the s suffix, since a plain
  // literal would be cut at the zero byte.
  struct Case {
    std::string bytes;
    std::vector<Line> lines;
    std::string remainder;
  } cases[] = {
      {"", {}, ""},
      {"one\r\ntwo\r\n", {{"one", kCrLf}, {"two", kCrLf}}, ""},
      {"one\ntwo\n", {{"one", kLf}, {"two", kLf}}, ""},
      {"one\rtwo\r", {{"one", kCr}, {"two", kCr}}, ""},
      {"a\r\nb\nc\rd", {{"a", kCrLf}, {"b", kLf}, {"c", kCr}, {"d", kNone}}, ""},
      {"last line", {{"last line", kNone}}, ""},
      {"\r\n\r\n", {{"", kCrLf}, {"", kCrLf}}, ""},
      {"\n\r", {{"", kLf}, {"", kCr}}, ""},
      {"\r\r\n", {{"", kCr}, {"", kCrLf}}, ""},
      {"\n\r\n\r", {{"", kLf}, {"", kCrLf}, {"", kCr}}, ""},
      {"a\tb\x1B\0c\r\n"s, {{"a\tb\x1B\0c"s, kCrLf}}, ""},
      // The text ends at the first Ctrl-Z; the rest is carried as it is.
      {"one\r\ntw\x1Ao\r\nthree\x1A", {{"one", kCrLf}, {"tw", kNone}}, "\x1Ao\r\nthree\x1A"},
      {"\x1A", {}, "\x1A"},
      {"one\r\n\x1A", {{"one", kCrLf}}, "\x1A"},
      {"one\r\x1A\n", {{"one", kCr}}, "\x1A\n"},
  };
  for (const Case& c : cases) {
    // The result must not depend on where loads cut the bytes. Size 0 supplies no room at all, so
    // the reader has to manage without the caller's buffer.
    for (std::size_t size : {0, 1, 2, 3, 5, 16, 4096}) {
      ReadBack back = ReadAll(c.bytes, size);
      EXPECT_EQ(back.lines, c.lines) << "buffer " << size;
      EXPECT_EQ(back.remainder, c.remainder) << "buffer " << size;
      EXPECT_EQ(back.rebuilt, c.bytes) << "buffer " << size;
      EXPECT_EQ(back.error, 0);
    }
  }
}

TEST_F(LineReaderTest, LineLongerThanTheBufferComesBackWhole) {
  std::string longer(100000, 'x');
  // With nothing but x, pieces joined in the wrong order would still compare equal.
  longer[50000] = 'y';
  std::string bytes = "short\r\n" + longer + "\r\n" + longer;
  for (std::size_t size : {16, 4096}) {
    ReadBack back = ReadAll(bytes, size);
    ASSERT_EQ(back.lines.size(), 3u);
    EXPECT_EQ(back.lines[1], (Line{longer, kCrLf}));
    EXPECT_EQ(back.lines[2], (Line{longer, kNone}));
    EXPECT_EQ(back.rebuilt, bytes);
  }
}

TEST_F(LineReaderTest, CrLfSplitAcrossBufferLoadsIsOneEnd) {
  // With a 16-byte buffer the CR is the last byte of the first load and the LF the first of the
  // next.
  std::string bytes = std::string(15, 'a') + "\r\n" + "b";
  ReadBack back = ReadAll(bytes, 16);
  // A reader that judged the CR by the first load alone would give kCr here and then an extra
  // empty line ended by kLf.
  EXPECT_EQ(back.lines, (std::vector<Line>{{std::string(15, 'a'), kCrLf}, {"b", kNone}}));
}

TEST_F(LineReaderTest, RemainderMidwayGivesEverythingNotYetRead) {
  std::string bytes = "one\ntwo\r\nthree\x1Atail";
  test::WriteBytes("text", bytes);
  int fd = open("text", O_RDONLY);
  // The file has 19 bytes, so it cannot fit in one load: the remainder must join what is already
  // buffered with what is still in the file.
  char buffer[16];
  LineReader reader;
  reader.Start(fd, buffer, sizeof buffer);
  std::string line;
  LineEnd end;
  ASSERT_TRUE(reader.ReadLine(line, end));
  std::string rest;
  std::string_view piece;
  while (reader.ReadRemainder(piece)) rest += piece;
  EXPECT_EQ(rest, "two\r\nthree\x1Atail");
  // Taking the remainder uses up the text too, so no line can be read after it, although ReadLine
  // never reached the Ctrl-Z.
  EXPECT_TRUE(reader.AtEndOfText());
  close(fd);
}

TEST_F(LineReaderTest, ReadFailureEndsTheTextAndIsKept) {
  // A directory can be opened for reading, but read() on it fails with EISDIR. The text then looks
  // as empty as that of an empty file, and only error() tells them apart.
  int fd = open(".", O_RDONLY | O_DIRECTORY);
  char buffer[16];
  LineReader reader;
  reader.Start(fd, buffer, sizeof buffer);
  EXPECT_TRUE(reader.AtEndOfText());
  EXPECT_EQ(reader.error(), EISDIR);
  close(fd);
}

TEST_F(LineReaderTest, MovedReaderGoesOnWhereItStood) {
  test::WriteBytes("text", "one\r\ntwo\r\nthree");
  int fd = open("text", O_RDONLY);
  auto first = std::make_unique<LineReader>();
  first->Start(fd, nullptr, 0);  // its own small buffer, which must move along
  std::string line;
  LineEnd end;
  ASSERT_TRUE(first->ReadLine(line, end));
  LineReader second = std::move(*first);
  // Destroys the source before reading goes on, so that second cannot lean on a pointer into the
  // old object's buffer.
  first.reset();
  std::string rest;
  while (second.ReadLine(line, end)) rest += line + std::string(LineEndBytes(end));
  EXPECT_EQ(rest, "two\r\nthree");
  close(fd);
}

TEST(FindLineBreakTest, FindsTheFirstBreakAtEveryOffset) {
  for (char special : {'\r', '\n', kCtrlZ}) {
    for (std::size_t at = 0; at < 48; ++at) {
      std::string text(48, 'q');
      text[at] = special;
      // A second break right behind the first catches a search that reports a later match. At
      // offset 47 there is no room for one.
      if (at + 1 < text.size()) text[at + 1] = '\n';
      const char* begin = text.data();
      EXPECT_EQ(FindLineBreak(begin, begin + text.size()) - begin, static_cast<long>(at));
    }
  }
  // 0x0B lies between LF (0x0A) and CR (0x0D) but is no break, so the search must return the end
  // pointer.
  std::string none(100, '\x0B');
  EXPECT_EQ(FindLineBreak(none.data(), none.data() + none.size()), none.data() + none.size());
}

}  // namespace
}  // namespace platform
