/*
 * Checks a search and replace that is fed text in pieces: accepted occurrences must change, and
 * other bytes must come through as they were, wherever the pieces are cut. Rewrite builds the scan
 * rule and line replacer from one plan, joins them to a scripted host and a string sink, feeds the
 * pieces, calls Finish and only then reads the results. The two random tests compare the output
 * with Reference, a plain loop over whole lines. Reference uses the same LineReplacer, so these
 * tests bear on splitting, buffering and streaming, and a mistake inside LineReplacer can pass
 * unnoticed.
 */
#include "app/text/text_rewriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/strings.h"

namespace app {
namespace {

// Plays the user. Answers are handed out in order across all lines of a run, and the line number
// shown last is held so that Accept can note where a change fell.
class Host : public RewriteHost {
 public:
  explicit Host(std::string answers = "") : answers_(std::move(answers)) {}
  bool QuitRequested() override { return quit_; }
  void ShowFrom(std::string_view, std::size_t, std::size_t) override {}
  void ShowTo(std::string_view, std::size_t, std::size_t) override {}
  char AskOccurrence() override {
    ++asked;
    // With the script used up each further question gets Y, so an empty script accepts every
    // occurrence.
    if (next_ >= answers_.size()) return 'Y';
    return answers_[next_++];
  }
  void SetAcceptAll() override {}
  void Accept(std::string_view, std::string_view) override { accepted_on.push_back(line_); }
  void ClearMatchRows() override {}
  void RequestQuit() override { quit_ = true; }
  void ShowLineNumber(std::uint64_t line_number) override { line_ = line_number; }

  int asked = 0;
  std::vector<std::uint64_t> accepted_on;  // the line number shown at each accepted change

 private:
  std::string answers_;
  std::size_t next_ = 0;
  bool quit_ = false;
  std::uint64_t line_ = 0;
};

class StringSink : public TextSink {
 public:
  bool Write(std::string_view bytes) override {
    ++writes;
    // The count already includes this call, so fail_after = 0 fails the very first write and 2
    // would let two through. The default of -1 turns failing off. A failed write adds nothing to
    // the text.
    if (fail_after >= 0 && writes > fail_after) return false;
    text.append(bytes);
    return true;
  }
  std::string text;
  int writes = 0;
  int fail_after = -1;
};

struct Rewritten {
  std::string text;
  std::int32_t changes;
  bool quit;
  std::vector<std::uint64_t> accepted_on;
  bool altered;
  bool held_nul;
};

Rewritten Rewrite(const ReplacePlan& plan, std::string_view input, std::string answers,
                  const std::vector<std::size_t>& cuts = {}) {
  ScanRule rule(plan.search, plan.exact_case, plan.whole_words);
  LineReplacer replacer(plan);
  Host host(std::move(answers));
  StringSink sink;
  TextRewriter rewriter(rule, replacer, host, sink);
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    // Offsets are expected in ascending order: one behind the point reached, or past the input, is
    // dropped. An offset equal to that point still feeds an empty piece, as a first cut of 0 does.
    if (cut < at || cut > input.size()) continue;
    // A copy of exactly the piece, so that a read past its end is caught.
    std::vector<char> piece(input.begin() + static_cast<std::ptrdiff_t>(at),
                            input.begin() + static_cast<std::ptrdiff_t>(cut));
    // The piece is destroyed at the end of this pass, so by then the rewriter must have copied
    // whatever it still needs of it.
    rewriter.Feed({piece.data(), piece.size()});
    at = cut;
  }
  std::vector<char> piece(input.begin() + static_cast<std::ptrdiff_t>(at), input.end());
  rewriter.Feed({piece.data(), piece.size()});
  rewriter.Finish();
  EXPECT_FALSE(rewriter.write_failed());
  return {sink.text,        rewriter.changes(), rewriter.quit(),
          host.accepted_on, rewriter.altered(), rewriter.held_nul()};
}

// Case is ignored, and callers give the search in upper case: "CAT" is expected to find both "cat"
// and "Cat".
ReplacePlan Plan(std::string_view search, std::string_view replacement, bool whole = false) {
  return MakeReplacePlan(search, replacement, /*exact_case=*/false, whole, false);
}

TEST(TextRewriter, KeepsEveryLineEndAsItWas) {
  Rewritten out = Rewrite(Plan("CAT", "dog"), "a cat\r\nno\nthe Cat\rend cat", "");
  EXPECT_EQ(out.text, "a dog\r\nno\nthe dog\rend dog");
  EXPECT_EQ(out.changes, 3);
  EXPECT_EQ(out.accepted_on, (std::vector<std::uint64_t>{1, 3, 4}));
}

TEST(TextRewriter, TextWithoutOccurrenceComesBackByteForByte) {
  std::string text = "one\r\ntwo\n\n\rthree\x1A tail\r\n";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    EXPECT_EQ(Rewrite(Plan("CAT", "dog"), text, "", {cut}).text, text);
  }
}

TEST(TextRewriter, CarriesTheTextAfterACtrlZOverUnchanged) {
  // The literal is split after \x1A because a hex escape takes in every hex digit that follows,
  // and the "ca" of "cat" would become part of it.
  Rewritten out = Rewrite(Plan("CAT", "dog"),
                          "cat\r\ncat\x1A"
                          "cat\r\ncat",
                          "");
  EXPECT_EQ(out.text,
            "dog\r\ndog\x1A"
            "cat\r\ncat");
  EXPECT_EQ(out.changes, 2);
}

TEST(TextRewriter, QuitCopiesTheRestUnchanged) {
  // Y changes the first "cat". Q then keeps the second one on the same line as well as those on
  // the two lines below.
  Rewritten out = Rewrite(Plan("CAT", "dog"), "cat cat\ncat\r\ncat", "YQ");
  EXPECT_EQ(out.text, "dog cat\ncat\r\ncat");
  EXPECT_TRUE(out.quit);
  EXPECT_EQ(out.changes, 1);
}

TEST(TextRewriter, LineNumbersCountCrLfAcrossBuffers) {
  std::string text = "x\r\ny\r\nz cat\r\n";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Rewritten out = Rewrite(Plan("CAT", "dog"), text, "", {cut});
    EXPECT_EQ(out.text, "x\r\ny\r\nz dog\r\n") << "cut at " << cut;
    EXPECT_EQ(out.accepted_on, (std::vector<std::uint64_t>{3})) << "cut at " << cut;
  }
}

TEST(TextRewriter, LinesLongerThanAnyBuffer) {
  std::string line(100000, 'x');
  line += " cat";
  std::vector<std::size_t> cuts;
  // The first line has 100004 bytes, so the last cut is at 98304 and the line is spread over many
  // pieces. The final piece holds its tail together with the whole second line.
  for (std::size_t at = 0; at < line.size(); at += 4096) cuts.push_back(at);
  Rewritten out = Rewrite(Plan("CAT", "tiger"), line + "\n" + line, "", cuts);
  std::string changed(100000, 'x');
  changed += " tiger";
  EXPECT_EQ(out.text, changed + "\n" + changed);
}

TEST(TextRewriter, AWriteFailureIsKept) {
  ReplacePlan plan = Plan("CAT", "dog");
  ScanRule rule(plan.search, false, false);
  LineReplacer replacer(plan);
  Host host;
  StringSink sink;
  sink.fail_after = 0;
  TextRewriter rewriter(rule, replacer, host, sink);
  rewriter.Feed("a cat\r\n");
  // The flag is read only after Finish, so the test holds whether the failing write comes during
  // Feed or here.
  rewriter.Finish();
  EXPECT_TRUE(rewriter.write_failed());
}

TEST(TextRewriter, TellsWhetherTheTextHeldANulBeforeItsCtrlZ) {
  struct NulCase {
    std::string text, answers;
    bool held_nul;
  };
  // Lengths are passed because a std::string made from the bare literal would stop at its first
  // NUL.
  const NulCase cases[] = {
      {std::string("a cat\r\nb\0c", 11), "", true},   {std::string("\0cat", 4), "", true},
      {std::string("no occurrence\0", 14), "", true}, {std::string("cat\r\ncat", 8), "", false},
      {std::string("cat\x1A\0", 5), "", false},      // after the text's end
      {std::string("cat cat\n\0", 10), "NQ", true},  // after Q too
  };
  for (const NulCase& c : cases) {
    // Cutting "cat", Ctrl-Z, NUL at 4 brings the NUL in a piece of its own, so the rewriter has to
    // remember from the piece before that the text has ended.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      Rewritten out = Rewrite(Plan("CAT", "dog"), c.text, c.answers, {cut});
      EXPECT_EQ(out.held_nul, c.held_nul) << "cut at " << cut;
    }
  }
}

TEST(TextRewriter, TellsWhetherAnAcceptedChangeAlteredTheText) {
  struct AlteredCase {
    std::string search, replacement, text, answers;
    std::int32_t changes;
    bool altered;
  };
  // An accepted occurrence counts as a change even if the replacement equals what stood there:
  // "world" by "world" twice gives 2 changes and an unaltered text. "Wor\nld" shows that no
  // occurrence spans a line end.
  const AlteredCase cases[] = {
      {"WORLD", "world", "world\r\nhello world\n", "", 2, false},
      {"WORLD", "world", "world\r\nWorld\n", "", 2, true},
      {"WORLD", "world", "world\r\nWorld\n", "YN", 1, false},
      {"WORLD", "world", "Wor\nld", "", 0, false},
      {"CAT", "dog", "cat", "N", 0, false},
  };
  for (const AlteredCase& c : cases) {
    Rewritten out = Rewrite(Plan(c.search, c.replacement), c.text, c.answers);
    EXPECT_EQ(out.changes, c.changes) << c.text;
    EXPECT_EQ(out.altered, c.altered) << c.text;
    if (!c.altered) {
      EXPECT_EQ(out.text, c.text);
    }
  }
}

// Line by line, as the engine is described; after Q the rest is left as it is.
std::string Reference(const ReplacePlan& plan, std::string_view input, const std::string& answers,
                      int& asked) {
  // A failed find returns npos, the largest value, so the minimum turns "no Ctrl-Z" into the
  // input's full length. The line end search below uses the same trick.
  std::size_t ctrl_z = std::min(input.find(kCtrlZ), input.size());
  std::string_view text = input.substr(0, ctrl_z);
  LineReplacer replacer(plan);
  Host host(answers);
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    std::size_t next = end;
    // In "a\r\nb" the first line ends at 1 and the next starts at 3, the pair being taken as one
    // end. A last line without an end leaves next equal to end, which finishes the loop.
    if (end < text.size())
      next += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    std::string line(text.substr(start, end - start));
    // One host serves all lines, so its answers run on from line to line and a quit in one line
    // holds for those after it.
    if (!host.QuitRequested()) {
      std::string changed;
      replacer.Replace(line, changed, host);
      line.swap(changed);
    }
    out += line;
    out += text.substr(end, next - end);
    start = next;
  }
  out += input.substr(ctrl_z);
  asked = host.asked;
  return out;
}

// The seed is fixed and mt19937 is fully specified, so a failing round comes up again on every
// run.
TEST(TextRewriter, AgreesWithTheLineByLineEngineOnRandomTexts) {
  std::mt19937 random(99);
  const std::string alphabet = "caTt \r\n\n-";
  for (int round = 0; round < 5000; ++round) {
    std::string text(random() % 200, ' ');
    for (char& ch : text) ch = random() % 60 == 0 ? '\x1A' : alphabet[random() % alphabet.size()];
    std::string search = random() % 2 ? "CAT" : "T";
    std::string replacement = std::string("dog\r").substr(0, random() % 4);
    bool whole = random() % 2 == 0;
    std::string answers;
    // Q sits at index 5, out of reach for the first ten answers, so a run gets some way before it
    // can quit.
    for (int k = 0; k < 30; ++k) answers += "YYYNNQ"[random() % (k < 10 ? 5 : 6)];
    ReplacePlan plan = Plan(search, replacement, whole);
    std::vector<std::size_t> cuts;
    for (std::size_t k = random() % 6; k > 0; --k)
      cuts.push_back(text.empty() ? 0 : random() % text.size());
    // Rewrite drops a cut that lies behind the point reached, so unsorted cuts would be lost.
    // Equal ones stay and feed empty pieces.
    std::sort(cuts.begin(), cuts.end());
    int asked = 0;
    std::string expected = Reference(plan, text, answers, asked);
    Rewritten out = Rewrite(plan, text, answers, cuts);
    ASSERT_EQ(out.text, expected) << "'" << search << "' by '" << replacement << "' whole " << whole
                                  << " answers " << answers;
  }
}

// A host of an automatic run: it shows and asks nothing, so the text streams through.
class StreamingHost : public AcceptingHost {
 public:
  void ShowLineNumber(std::uint64_t line_number) override { last_line = line_number; }
  void Accept(std::string_view, std::string_view) override { ++one_by_one; }
  // Kept apart from one_by_one so that a test can tell changes reported as a count from changes
  // reported singly.
  void AcceptSeveral(std::int32_t count) override { several += count; }
  std::uint64_t last_line = 0;
  int one_by_one = 0;
  int several = 0;
};

// Each text is run three ways: by Reference, by Rewrite with the asking host, and streamed.
// Reference yields only the text, so the counters and flags are compared with those of the Rewrite
// run.
TEST(TextRewriter, AStreamedTextComesOutAsTheLineByLineEngineMakesIt) {
  std::mt19937 random(2027);
  // Letters beyond ASCII in both cases, a combining mark, digits and "_", so that whole words
  // are judged by characters on either side of a cut.
  const std::vector<std::string> alphabet = {"c",  "a",        "T",        "t",       " ",
                                             "\r", "\n",       "\r\n",     "-",       "_",
                                             "7",  "\xC3\xA9", "\xC3\x89", "\xCC\x81"};
  const std::vector<std::string> searches = {"CAT", "T", "\xC3\x89", "T\xC3\x89", "A T", "-"};
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (std::size_t k = random() % 120; k > 0; --k) {
      text += random() % 80 == 0 ? "\x1A" : alphabet[random() % alphabet.size()];
    }
    const bool exact = random() % 2 == 0;
    const bool whole = random() % 2 == 0;
    std::string search = searches[random() % searches.size()];
    if (!exact) search = support::UpperCase(search);
    // Taken by bytes: a length of 2 ends in the middle of the two-byte letter, so replacements
    // that are not valid UTF-8 occur too.
    const std::string replacement = std::string("d\xC3\xA9g").substr(0, random() % 5);
    ReplacePlan plan = MakeReplacePlan(search, replacement, exact, whole, false);
    std::vector<std::size_t> cuts;
    // Pieces of 1 to 9 bytes can split a two-byte letter, a CR LF or an occurrence. About a third
    // of the rounds drop the cuts and feed the text whole.
    for (std::size_t at = 0; at < text.size(); at += 1 + random() % 9) cuts.push_back(at);
    if (random() % 3 == 0) cuts.clear();

    int asked = 0;
    const std::string expected = Reference(plan, text, "", asked);
    Rewritten lines = Rewrite(plan, text, "", cuts);

    ScanRule rule(plan.search, plan.exact_case, plan.whole_words);
    LineReplacer replacer(plan);
    StreamingHost host;
    StringSink sink;
    TextRewriter rewriter(rule, replacer, host, sink);
    std::size_t at = 0;
    // The end becomes the last cut, so the loop needs no separate step for the remainder as
    // Rewrite does.
    cuts.push_back(text.size());
    for (std::size_t cut : cuts) {
      std::vector<char> piece(text.begin() + static_cast<std::ptrdiff_t>(at),
                              text.begin() + static_cast<std::ptrdiff_t>(cut));
      rewriter.Feed({piece.data(), piece.size()});
      at = cut;
    }
    rewriter.Finish();
    const std::string what = "'" + search + "' by '" + replacement + "' in '" + text + "'" +
                             (exact ? " exact" : "") + (whole ? " whole" : "");
    ASSERT_EQ(sink.text, expected) << what;
    ASSERT_EQ(rewriter.changes(), lines.changes) << what;
    ASSERT_EQ(host.several, lines.changes) << what;
    ASSERT_EQ(host.one_by_one, 0) << what;
    ASSERT_EQ(rewriter.altered(), lines.altered) << what;
    ASSERT_EQ(rewriter.held_nul(), lines.held_nul) << what;
    ASSERT_EQ(host.last_line, rewriter.lines()) << what;
  }
}

TEST(TextRewriter, ALongLineStreamsThroughInBlocks) {
  // 3 MB of one line, an occurrence every 10 bytes, fed as a file is read: no write of the
  // changed text is larger than a few blocks, since no line is held whole.
  std::string block;
  // Each block is 16380 bytes and ends in a blank, so no occurrence crosses from one block to the
  // next.
  for (int k = 0; k < 1638; ++k) block += "marmalade ";
  ReplacePlan plan = MakeReplacePlan("MARMALADE", "jam", false, false, false);
  ScanRule rule(plan.search, false, false);
  LineReplacer replacer(plan);
  StreamingHost host;
  struct LargestWrite : StringSink {
    bool Write(std::string_view bytes) override {
      largest = std::max(largest, bytes.size());
      return StringSink::Write(bytes);
    }
    std::size_t largest = 0;
  } sink;
  TextRewriter rewriter(rule, replacer, host, sink);
  for (int k = 0; k < 183; ++k) rewriter.Feed(block);
  rewriter.Finish();
  EXPECT_EQ(rewriter.changes(), 1638 * 183);
  EXPECT_EQ(sink.text.size(), 1638u * 183 * 4);
  EXPECT_EQ(sink.text.substr(0, 8), "jam jam ");
  // The output is 299754 times 4, or 1199016 bytes, far above this limit of 262144; writing the
  // line in one go would fail here.
  EXPECT_LE(sink.largest, 256u * 1024);
}

}  // namespace
}  // namespace app
