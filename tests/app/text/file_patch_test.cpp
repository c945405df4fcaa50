/*
 * Runs text through the same chain as a replacement run, TextRewriter with its rule and
 * LineReplacer feeding a FilePatch, and compares the unified diff that comes out. The main concern
 * is that the patch does not depend on how the text is cut into pieces, so most cases are fed in
 * several sizes. Further tests cover output for a terminal, the limit on held bytes, and how paths
 * are made relative and quoted for the header.
 */
#include "app/text/file_patch.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "app/text/line_replacer.h"
#include "app/text/text_rewriter.h"

namespace app {
namespace {

// The patch of text with every occurrence of search replaced, the text fed in pieces of at most
// piece bytes.
std::string PatchOf(std::string_view text, std::string_view search, std::string_view replacement,
                    std::size_t piece = std::string_view::npos, PatchStyle style = {}) {
  ScanRule rule(search, true, false);
  ReplacePlan plan = MakeReplacePlan(search, replacement, true, false, false);
  LineReplacer replacer(plan);
  AcceptingHost host;
  FilePatch patch("F", style);
  TextRewriter rewriter(rule, replacer, host, patch);
  // With the default piece the first substr takes the whole text and at becomes npos, which ends
  // the loop. A piece of 0 would never end.
  for (std::size_t at = 0; at < text.size(); at += piece) rewriter.Feed(text.substr(at, piece));
  // The rewriter finishes first because it is what feeds the patch; the patch can close its last
  // hunk only after that.
  rewriter.Finish();
  patch.Finish();
  return patch.text();
}

// Numbered from the line's place in the file, so the expected hunks can be checked by eye:
// Lines(2, 4) is l2, l3, l4.
std::string Lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "l" + std::to_string(i) + "\n";
  return text;
}

// Expected once, ahead of the first hunk, and not at all when nothing changes.
constexpr char kHeader[] = "--- a/F\n+++ b/F\n";

struct PatchCase {
  const char* name;
  std::string text;
  const char* replacement;
  std::string want;  // after the header; empty: no patch at all
};

TEST(FilePatch, HunksAsDiffMakesThem) {
  const PatchCase cases[] = {
      {"nothing found", Lines(1, 5), "new", ""},
      {"same bytes back", "old\n", "old", ""},
      {"first line, context after only", "old\n" + Lines(2, 6), "new",
       "@@ -1,4 +1,4 @@\n-old\n+new\n l2\n l3\n l4\n"},
      {"six lines apart share a hunk", "old\n" + Lines(2, 7) + "old\n", "new",
       "@@ -1,8 +1,8 @@\n-old\n+new\n l2\n l3\n l4\n l5\n l6\n l7\n-old\n+new\n"},
      {"seven lines apart make two", "old\n" + Lines(2, 8) + "old\n" + Lines(10, 14), "new",
       "@@ -1,4 +1,4 @@\n-old\n+new\n l2\n l3\n l4\n"
       "@@ -6,7 +6,7 @@\n l6\n l7\n l8\n-old\n+new\n l10\n l11\n l12\n"},
      {"a run of changes: removed lines first", Lines(1, 1) + "old a\nold b\n" + Lines(4, 4), "new",
       "@@ -1,4 +1,4 @@\n l1\n-old a\n-old b\n+new a\n+new b\n l4\n"},
      {"last line without a line end", "l1\nold", "new",
       "@@ -1,2 +1,2 @@\n l1\n-old\n\\ No newline at end of file\n+new\n"
       "\\ No newline at end of file\n"},
      {"context without a line end", "old\nl2", "new",
       "@@ -1,2 +1,2 @@\n-old\n+new\n l2\n\\ No newline at end of file\n"},
      {"a replacement with a line end", "a old b\nl2\n", "x\ny",
       "@@ -1,2 +1,3 @@\n-a old b\n+a x\n+y b\n l2\n"},
      {"a replacement ending the last line", "l1\nold", "new\n",
       "@@ -1,2 +1,2 @@\n l1\n-old\n\\ No newline at end of file\n+new\n"},
      {"the whole text goes", "old", "", "@@ -1 +0,0 @@\n-old\n\\ No newline at end of file\n"},
      {"lone CR ends are bytes of one line", "a\rold\rb\r", "new",
       "@@ -1 +1 @@\n-a\rold\rb\r\n\\ No newline at end of file\n+a\rnew\rb\r\n"
       "\\ No newline at end of file\n"},
      {"CR LF kept in every line", "l1\r\nold\r\n", "new",
       "@@ -1,2 +1,2 @@\n l1\r\n-old\r\n+new\r\n"},
      {"a Ctrl-Z tail in the changed line",
       "old\x1A"
       "tail\nl2\n",
       "new",
       "@@ -1,2 +1,2 @@\n-old\x1A"
       "tail\n+new\x1A"
       "tail\n l2\n"},
  };
  for (const PatchCase& c : cases) {
    std::string want = c.want.empty() ? "" : kHeader + c.want;
    EXPECT_EQ(PatchOf(c.text, "old", c.replacement), want) << c.name;
    // However the text comes in pieces, the patch is the same.
    for (std::size_t piece : {1, 2, 3, 5})
      EXPECT_EQ(PatchOf(c.text, "old", c.replacement, piece), want) << c.name << " by " << piece;
  }
}

TEST(FilePatch, TheSameInAnyPiecesOfAnyText) {
  // A fixed seed, so a failing text comes back on the next run.
  std::mt19937 random(30);
  // Holds fragments as well as whole tokens: "ol" then "d" makes an occurrence, and "\r" then "\n"
  // a CR LF.
  const std::string_view bits[] = {"old", "x", "\n", "\r\n", "\r", "ol", "d", "\x1A", " "};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    std::size_t length = random() % 200;
    for (std::size_t i = 0; i < length; ++i) text += bits[random() % std::size(bits)];
    // The replacement is n, a line end, then ew, so each occurrence also splits its line in two.
    std::string whole = PatchOf(text, "old", "n\new");
    // Pieces of 1 to 17 bytes, which can cut through an occurrence or a CR LF.
    EXPECT_EQ(PatchOf(text, "old", "n\new", 1 + random() % 17), whole) << text;
  }
}

// Escape becomes ^[, delete ^? and a CR inside the line ^M, while the tab and the CR of the line
// end stay as they are.
TEST(FilePatch, ForATerminalControlsAreShownNotSent) {
  PatchStyle terminal{false, true};
  EXPECT_EQ(PatchOf("old\x1B[2J\x7F\t\rx\r\n", "old", "new", std::string_view::npos, terminal),
            std::string(kHeader) + "@@ -1 +1 @@\n-old^[[2J^?\t^Mx\r\n+new^[[2J^?\t^Mx\r\n");
  // The bytes C2 9B are one control character, U+009B, shown by its number. The literal is split
  // because the 1 would otherwise be read as part of the hex escape.
  EXPECT_EQ(PatchOf("old \xC2\x9B"
                    "1m\n",
                    "old", "new", std::string_view::npos, terminal),
            std::string(kHeader) + "@@ -1 +1 @@\n-old <U+009B>1m\n+new <U+009B>1m\n");
  // Each line is coloured by itself, with the reset before its line end.
  PatchStyle colour{true, true};
  EXPECT_EQ(PatchOf("old\n", "old", "new", std::string_view::npos, colour),
            "\033[1m--- a/F\033[m\n\033[1m+++ b/F\033[m\n\033[36m@@ -1 +1 @@\033[m\n"
            "\033[31m-old\033[m\n\033[32m+new\033[m\n");
}

// The patch of text with every "old" made "new", holding at most most_held bytes, fed in pieces
// of piece bytes; nullopt when it is too large.
std::optional<std::string> BoundedPatchOf(std::string_view text, std::size_t most_held,
                                          std::size_t piece) {
  ScanRule rule("old", true, false);
  ReplacePlan plan = MakeReplacePlan("old", "new", true, false, false);
  LineReplacer replacer(plan);
  AcceptingHost host;
  FilePatch patch("F", {}, most_held);
  TextRewriter rewriter(rule, replacer, host, patch);
  for (std::size_t at = 0; at < text.size(); at += piece) rewriter.Feed(text.substr(at, piece));
  rewriter.Finish();
  patch.Finish();
  // Asked after both Finish calls, when the last line has gone through even if it has no line end.
  if (patch.too_large()) return std::nullopt;
  return patch.text();
}

// With a bound of 100, a line of 200 bytes is no trouble when no hunk needs it, but is too much as
// context or as a change. In the last case no line is long: three changed lines of 26 bytes, each
// removed and added, already make 156.
TEST(FilePatch, HoldsNoMoreThanItsBound) {
  const std::string long_line(200, 'x');
  const std::string change = "old a long line to change\n";
  struct {
    const char* name;
    std::string text;
    bool shown;
  } cases[] = {
      {"a long line far from the change", long_line + "\n" + Lines(2, 9) + "old\n", true},
      {"a long line as context", Lines(1, 3) + long_line + "\nold\n", false},
      {"a long line after the change", "old\n" + long_line + "\n", false},
      {"a long changed line", long_line + " old\n", false},
      {"a long last line after the change", "old\n" + long_line, false},
      {"a hunk too large", change + Lines(2, 3) + change + change, false},
  };
  for (const auto& c : cases) {
    // Size 64 cuts the long line, while 1000 takes each of these texts whole; the verdict must be
    // the same.
    for (std::size_t piece : {1, 7, 64, 1000}) {
      std::optional<std::string> got = BoundedPatchOf(c.text, 100, piece);
      EXPECT_EQ(got.has_value(), c.shown) << c.name << " by " << piece;
      if (got) {
        // Within the bound, the patch is the very one made without it.
        EXPECT_EQ(*got, PatchOf(c.text, "old", "new")) << c.name;
      }
    }
  }
}

// From /home/me/work, /home/me/other shares two directories and needs one step up; /etc shares
// none and needs three.
TEST(PatchPath, RelativeToTheCurrentDirectory) {
  struct {
    const char* host_path;
    const char* want;
  } cases[] = {
      {"./notes.txt", "notes.txt"},
      {"docs//sub/./a.txt", "docs/sub/a.txt"},
      {"../elsewhere/a.txt", "../elsewhere/a.txt"},
      {"/home/me/work/docs/a.txt", "docs/a.txt"},
      {"/home/me/other/a.txt", "../other/a.txt"},
      {"/etc/a.txt", "../../../etc/a.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(PatchPath(c.host_path, "/home/me/work"), c.want);
  // With no current directory known the path stays absolute, though the doubled slash still goes.
  EXPECT_EQ(PatchPath("/etc//a.txt", ""), "/etc/a.txt");
}

// A space calls for quotes but is not escaped itself. The accented letter passes as it is, whereas
// U+009B, also two bytes, is written byte by byte in octal.
TEST(PatchPathText, QuotedAsDiffQuotesWhereNeeded) {
  struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"a/notes.txt", "a/notes.txt"},           {"a/caf\xC3\xA9.txt", "a/caf\xC3\xA9.txt"},
      {"a/my file", "\"a/my file\""},           {"a/tab\there", "\"a/tab\\there\""},
      {"a/new\nline", "\"a/new\\nline\""},      {"a/say \"hi\"", "\"a/say \\\"hi\\\"\""},
      {"a/back\\slash", "\"a/back\\\\slash\""}, {"a/esc\x1B", "\"a/esc\\033\""},
      {"a/c1\xC2\x9B", "\"a/c1\\302\\233\""},
  };
  for (const auto& c : cases) EXPECT_EQ(PatchPathText(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace app
