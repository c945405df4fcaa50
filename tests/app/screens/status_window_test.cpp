#include "app/screens/status_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_layer.h"
#include "tui/kit_fixture.h"
#include "tui/screen_picture.h"

namespace app {
namespace {

using screen_picture::AttrRows;
using screen_picture::ShownRows;
using screen_picture::TextRows;

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The status window in a UTF-8 terminal: text from outside shows a character a cell, a wide one
// in two, and bytes that are no part of UTF-8 through the glyph table.
class StatusWindowTest : public tui::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    platform::Utf8Text() = true;
    OpenStatusWindow();
  }
  void TearDown() override {
    CloseStatusWindow();
    KitTest::TearDown();
  }

  static std::string Shown(int row) {
    return ShownRows(Video(), platform::TextLayerOf(platform::kColourSegment), 1, row, 80, row)
        .front();
  }
  static std::string Attrs(int row) { return AttrRows(Video(), 1, row, 80, row).front(); }
  // A From or To row: its label, then the 70 cells of the line (`cells` of them taken by
  // `line`), between the window's sides.
  static std::string MatchRow(const std::string& label, const std::string& line, int cells) {
    return "│ " + label + " " + line + std::string(70 - cells, ' ') + " │";
  }
  // g for the line's cells, r for the highlighted ones from cell `first` (1-based), `count`.
  static std::string MatchAttrs(int first, int count) {
    return "YWWWWWWg" + std::string(first - 1, 'g') + std::string(count, 'r') +
           std::string(70 - (first - 1) - count, 'g') + "WY";
  }
};

TEST_F(StatusWindowTest, AccentedLatinShowsACharacterACell) {
  const std::string line = "Über die Straße, café au lait";
  ShowMatch(line, kFromRow, line.find("Straße"), std::string("Straße").size());
  const std::string replaced = "Über die Strasse, café au lait";
  ShowMatch(replaced, kToRow, replaced.find("Strasse"), 7);
  EXPECT_EQ(Shown(kFromRow), MatchRow("From:", line, 29));
  EXPECT_EQ(Attrs(kFromRow), MatchAttrs(10, 6));
  EXPECT_EQ(Shown(kToRow), MatchRow("  To:", replaced, 30));
  EXPECT_EQ(Attrs(kToRow), MatchAttrs(10, 7));
  // Video memory alone holds the code page 437 byte of the same glyph where there is one.
  EXPECT_EQ(screen_picture::CharAt(Video(), 9, kFromRow), 0x9A);
  EXPECT_EQ(TextRows(Video(), 10, kFromRow, 12, kFromRow).front(), "ber");
}

TEST_F(StatusWindowTest, WideCharactersTakeTwoCellsAndSoDoesTheirHighlight) {
  const std::string line = "日本語のテキスト and more";
  ShowMatch(line, kFromRow, line.find("テキスト"), std::string("テキスト").size());
  EXPECT_EQ(Shown(kFromRow), MatchRow("From:", line, 25));
  EXPECT_EQ(Attrs(kFromRow), MatchAttrs(9, 8));
}

TEST_F(StatusWindowTest, BytesThatAreNoUtf8ShowThroughTheGlyphTable) {
  // Latin-1, a stray continuation byte, a cut sequence and a terminal control sequence.
  const std::string line = "caf\xE9 \xA9 \xE6\x97 \x1B[31mred";
  ShowMatch(line, kFromRow, line.find("red"), 3);
  EXPECT_EQ(Shown(kFromRow), MatchRow("From:", "caf? ? ?? ?[31mred", 18));
  EXPECT_EQ(Attrs(kFromRow), MatchAttrs(16, 3));
  for (int column = 9; column <= 26; ++column) {
    EXPECT_TRUE(platform::ShownCellAt(Video(), platform::TextLayerOf(platform::kColourSegment),
                                      (kFromRow - 1) * 80 + column - 1)
                    .character.empty())
        << column;
  }
}

TEST_F(StatusWindowTest, AnOccurrenceFarToTheRightStandsAtTheTenthCell) {
  // Counted in cells, not bytes: nine characters stand before the occurrence.
  const std::string line = Repeat("é", 100) + "café" + Repeat("x", 70);
  ShowMatch(line, kFromRow, Repeat("é", 100).size(), std::string("café").size());
  EXPECT_EQ(Shown(kFromRow), MatchRow("From:", Repeat("é", 9) + "café" + Repeat("x", 57), 70));
  EXPECT_EQ(Attrs(kFromRow), MatchAttrs(10, 4));
  // Wide characters before it: the one that would stand half in the field gives way to a blank,
  // and one that does not fit at the end leaves its cell blank too.
  const std::string wide = Repeat("日", 50) + "café" + Repeat("語", 40);
  ShowMatch(wide, kToRow, Repeat("日", 50).size(), std::string("café").size());
  EXPECT_EQ(Shown(kToRow),
            "│   To: " + std::string(" ") + Repeat("日", 4) + "café" + Repeat("語", 28) + "  │");
  EXPECT_EQ(Attrs(kToRow), MatchAttrs(10, 4));
}

TEST_F(StatusWindowTest, ALongPathShowsItsEndInWholeCharacters) {
  ShowPath(".\\résumé.txt");
  EXPECT_EQ(Shown(11), "│ .\\résumé.txt" + std::string(64, ' ') + " │");
  const std::string path = ".\\" + Repeat("文書", 20) + "\\résumé.txt";
  ShowPath(path);
  // 73 cells after "...", whole characters from the end: "書", fifteen "文書" and the name.
  EXPECT_EQ(Shown(11), "│ ..." + std::string("書") + Repeat("文書", 15) + "\\résumé.txt" + " │");
  ShowPath("short");
  EXPECT_EQ(Shown(11), "│ short" + std::string(71, ' ') + " │");
}

}  // namespace
}  // namespace app
