/*
 * Checks two levels of wildcard matching. WildMatch compares a whole pattern with a whole text,
 * byte for byte and by rules that differ from the usual ones for "*" and "?". FileNameMatches
 * works on a file spec and a host file name: it ignores case and the spec's directory, and
 * compares the name and the extension separately. The tables pin down the unusual results as well,
 * so a more conventional matcher would fail them.
 */
#include "support/wildcard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace support {
namespace {

struct Case {
  std::string_view pattern;
  std::string_view text;
  bool matches;
};

TEST(WildMatchTest, FollowsItsOwnRules) {
  // The piece after a "*" is taken at its first occurrence, with no second try further on. For
  // "*ABC" and "XABCABC" it is found at index 1, the second ABC is left over, and the match fails.
  // A "*" at the end needs a character of its own: in "*B*" against "AB" the B uses up the text
  // and nothing remains for it.
  const Case cases[] = {
      {"", "", true},
      {"", "A", false},
      {"A", "", false},
      {"*", "", false},
      {"*", "A", true},
      {"*", "ANYTHING.AT.ALL", true},
      {"ABC", "ABC", true},
      {"ABC", "ABCD", false},
      {"ABC", "XABC", false},
      {"A*", "A", false},  // "*" stands for at least one character
      {"A*", "AB", true},
      {"A*", "ABCDEF", true},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"A??", "AB", false},
      {"A??", "ABC", true},
      {"A?", "AB", true},
      {"A?", "ABC", false},
      {"?BC", "ABC", false},  // a piece beginning with "?" is never resolved
      {"*?", "A", false},
      {"???", "ABC", false},
      {"?", "?", true},  // an unresolved "?" still stands for itself
      {"**", "", false},
      {"**", "A", false},
      {"**", "AB", false},
      {"A*C", "ABC", true},
      {"A*C", "ABCXC", false},  // the first C is taken; XC is left over
      {"*ABC", "XABC", true},
      {"*ABC", "XABCABC", false},
      {"*ABC", "ABC", true},  // a leading "*" may stand for nothing
      {"*B*", "ABC", true},
      {"*B*", "AB", false},
      {"A*B*C", "AXBXC", true},
      {"A*?", "AB", false},
      {"*A?C", "XABC", true},
      {"*A?C", "XAXAYC", false},  // the "?" follows the first A; AX is not found
      {"A?C*", "ABCD", true},
      {"a*", "A1", false},  // byte for byte, no case folding here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildMatch(c.pattern, c.text), c.matches)
        << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
  }
}

TEST(WildMatchTest, AQuestionMarkResolvedToAQuestionMarkDoesNotLoop) {
  // The mark is resolved to the text's own character, here another "?". A matcher that then looked
  // for the next "?" from the same place would find this one again and never finish.
  EXPECT_TRUE(WildMatch("A?", "A?"));
  EXPECT_TRUE(WildMatch("A??", "A??"));
  EXPECT_FALSE(WildMatch("A??", "A?"));
}

TEST(WildMatchTest, LongPatternsAndTextsStayCheap) {
  std::string text(255, 'A');
  std::string many_stars(255, '*');
  // The leading A is needed, since a piece that begins with "?" would not be resolved and the
  // match would fail.
  std::string many_marks = "A" + std::string(254, '?');
  std::string alternating;
  // This makes 254 characters, so the 255 letters of the text suffice even if each "*" takes one.
  for (int i = 0; i < 127; ++i) alternating += "A*";
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 100; ++round) {
    EXPECT_FALSE(WildMatch(many_stars, text));
    EXPECT_TRUE(WildMatch(many_marks, text));
    EXPECT_TRUE(WildMatch(alternating, text));
    // The text has no B, so this must fail. A matcher that tried every way of sharing the letters
    // among the 127 stars would practically never finish.
    EXPECT_FALSE(WildMatch(alternating + "B", text));
  }
  // Five seconds for 400 matches is a loose bound: it catches explosive growth, not a modest
  // slowdown. The steady clock is unaffected by changes to the system time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  std::string huge(1 << 20, 'A');  // no stack to run out of
  EXPECT_TRUE(WildMatch(huge, huge));
}

TEST(FileNameMatchesTest, MatchesNameAndExtensionApart) {
  const Case cases[] = {
      {"*.*", "README", true},
      {"*.*", "A.TXT", true},
      {"*.*", "notes.v2.txt", true},
      {"*", "README", true},
      {"*", "A.TXT", false},
      {"*.", "README", true},
      {"*.", "A.TXT", false},
      {"*.TXT", "A.TXT", true},
      {"*.TXT", "a.txt", true},
      {"*.txt", "A.TXT", true},
      {"*.TXT", "A.TXTX", false},
      {"*.TXT", "A", false},
      {"A*.TXT", "AB.TXT", true},
      {"A*.TXT", "A.TXT", false},
      {"?.TXT", "A.TXT", false},
      {"READ.???", "READ", true},
      {"READ.???", "READ.ME", true},
      {"READ.???", "READ.TXT", true},
      {"READ.???", "READER.TXT", false},
      {"READ.*", "READ", true},
      {"*.T?", "X.TX", true},
      {"*.??", "X.TX", false},
      {"*.T*", "A.TX", true},
      {"*.T*", "A.T", false},
      {"C:\\DOCS\\*.TXT", "A.TXT", true},
      {"C:\\DOCS\\*.TXT", "A.DOC", false},
      {"docs/*.txt", "A.TXT", true},
      {"NOTES.TXT", "notes.txt", true},
      {"NOTES.TXT", "NOTES.TXT.BAK", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileNameMatches(c.pattern, c.text), c.matches)
        << "spec \"" << c.pattern << "\" name \"" << c.text << "\"";
  }
}

TEST(FileNameMatchesTest, LongHostNamesAreNeverCut) {
  // Both sides are split at their last dot. "*.TAR.GZ" becomes "*.TAR" and ".GZ", which fit
  // "x.tar" and ".gz", while "*.TAR" fails because the extension of x.tar.gz is ".gz". Extensions
  // count in full, so ".YAM" does not stand for ".yaml".
  const Case cases[] = {
      {"config_preview.yml", "config_production.yml", false},
      {"config_production.yml", "config_preview.yml", false},
      {"config_production.yml", "CONFIG_PRODUCTION.YML", true},
      {"*.TXT", "notes.v2.txt", true},
      {"notes.*", "notes.v2.txt", false},  // the name part is "notes.v2"
      {"notes.v2.*", "notes.v2.txt", true},
      {"*.GZ", "x.tar.gz", true},
      {"*.TAR", "x.tar.gz", false},
      {"*.TAR.GZ", "x.tar.gz", true},
      {"*.YML", "a.yaml", false},
      {"*.YAM", "a.yaml", false},
      {"*.md", "README.markdown", false},
      {"*.markdown", "README.markdown", true},
      {"*.markdow", "README.markdown", false},
      {"verylongname*.c", "verylongname_x.c", true},
      {"verylongname?.c", "verylongnameX.c", true},
      {"verylongname?.c", "verylongnam.c", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileNameMatches(c.pattern, c.text), c.matches)
        << "spec \"" << c.pattern << "\" name \"" << c.text << "\"";
  }
}

TEST(FileNameMatchesTest, HostNamesWithLeadingDotsBackslashOrColon) {
  // The two sides are read differently: a colon or backslash separates in a spec but is an
  // ordinary character in a host name. So "A:B.TXT" asks for the name B, and the file a:b.txt,
  // whose name is "a:b", does not match even its own spelling.
  const Case cases[] = {
      {"*.*", ".profile", true},
      {"*.PROFILE", ".profile", false},  // ".profile" is a name without an extension
      {".PROFILE", ".profile", true},
      {"*.YML", ".config.yml", true},
      {"B.TXT", "a:b.txt", false},  // ":" in a host name does not start the name
      {"B.TXT", "a\\b.txt", false},
      {"A:B.TXT", "a:b.txt", false},  // a spec's "A:" is a drive, ignored
      {"*.TXT", "a:b.txt", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileNameMatches(c.pattern, c.text), c.matches)
        << "spec \"" << c.pattern << "\" name \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace support
