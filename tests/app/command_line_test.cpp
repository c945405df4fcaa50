/*
 * Follows a command line from its separate arguments to a filled RunSettings. The arguments are
 * first joined again into one tail, with quotes put back where a pair or a blank needs them, and
 * that tail is then parsed letter by letter. The tail is state shared by the whole program:
 * SetCommandTail and InitCommandLine replace it and ParseCommandLine reads it, so one of them has
 * to run before a parse. The outcome tells apart a run that is ready, one that still lacks
 * something, a request for the usage screen or version, and a mistake. Most checks are tables
 * whose rows are traced by their tail or first argument.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run/run_settings.h"

namespace app {
namespace {

TEST(BuildCommandTailTest, RebuildsTheLineAsTyped) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string tail;
  };
  // An argument is quoted when it holds a blank, a tab or "=", in double quotes unless it has a
  // double quote inside, then in single ones. One that begins with a sign stays bare even with a
  // blank in it. An empty argument adds nothing but its separating blank, which is why "/A", "",
  // "/C" gives two blanks in a row.
  const Case cases[] = {
      {{}, ""},
      {{"/A", "old text=new text"}, "/A \"old text=new text\""},
      {{"/A", "old=new"}, "/A \"old=new\""},
      {{"/A", "say \"hi\"=bye"}, "/A 'say \"hi\"=bye'"},
      {{"/A", "it's=it is"}, "/A \"it's=it is\""},
      {{"/F*.TXT", "/PC:\\MY DOCS"}, "/F*.TXT /PC:\\MY DOCS"},  // signs are never quoted
      {{"-A", "-Fa=b"}, "-A -Fa=b"},
      {{"foo"}, "foo"},
      {{"two words"}, "\"two words\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"/A", "", "/C"}, "/A  /C"},
      {{"a=b", "c d"}, "\"a=b\" \"c d\""},
      {{"=x"}, "\"=x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(BuildCommandTail(c.arguments), c.tail);
  }
}

TEST(BuildCommandTailTest, NothingWhenAnArgumentNeedsBothKindsOfQuote) {
  // The blanks and the "=" call for quotes, but the text holds both marks, so whichever one were
  // put around it would end at its twin inside. No tail can stand for it, and the result is
  // nullopt rather than a tail that reads differently.
  std::vector<std::string_view> both = {"/A", "say \"hi\"=say 'bye'"};
  EXPECT_EQ(BuildCommandTail(both), std::nullopt);
  // Without a blank or "=" it needs no quotes, and both kinds may stand in it.
  std::vector<std::string_view> bare = {"it's\"x\""};
  EXPECT_EQ(BuildCommandTail(bare), "it's\"x\"");
}

TEST(BuildCommandTailTest, KeepsALongLineWhole) {
  const std::string long_list = "/P" + std::string(300, 'D');
  std::vector<std::string_view> arguments = {"/A", long_list, "x=y"};
  std::string tail = BuildCommandTail(arguments).value();
  // "/A" and its blank are 3, "/P" is 2, the list 300, the next blank 1 and the quoted pair 5, so
  // the tail is 311 characters long.
  EXPECT_EQ(tail.size(), 3 + 2 + 300 + 1 + 5u);
  // The pair comes last, so it would be the first thing lost if the line were cut at some fixed
  // length.
  EXPECT_EQ(tail.substr(tail.size() - 5), "\"x=y\"");
}

// The opening quote decides which mark closes the text; the other kind inside is plain text. The
// view passed in is moved past the closing quote. Without a closing quote the result is empty and
// just the opening mark is consumed, so "unclosed=text" is left to be read as ordinary words.
TEST(ExtractQuotedTest, TakesTheTextUpToTheSameQuote) {
  struct Case {
    std::string_view remainder;
    std::string_view result;
    std::string_view rest;
  };
  const Case cases[] = {
      {"\"old=new\" /A", "old=new", " /A"},
      {"'a \"b\"=c'", "a \"b\"=c", ""},
      {"\"it's\"x", "it's", "x"},
      {"\"\"", "", ""},
      {"\"unclosed=text", "", "unclosed=text"},
      {"'", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remainder);
    // ExtractQuoted moves the view it is given, so it gets a copy and the table row stays as it
    // was.
    std::string_view remainder = c.remainder;
    EXPECT_EQ(ExtractQuoted(remainder), c.result);
    EXPECT_EQ(remainder, c.rest);
  }
}

class CommandLineTest : public ::testing::Test {
 protected:
  // The tail outlives the fixture, so it is emptied here to keep one test's words out of the next
  // one's parse.
  void TearDown() override { SetCommandTail(""); }
  RunSettings settings;
};

// The defaults are what fresh settings hold after an empty tail, so a row names just what its tail
// changes. The file specs start as "*.*", not empty, and a row that expects them emptied has to
// say so.
struct ParseCase {
  std::string tail;
  std::string search = "";
  std::string replacement = "";
  std::string directories = "";
  std::string specs = "*.*";
  std::string flags = "";  // the letters of the flags switched on, in ACDRW order
  bool complete = false;
};

// The letters come out in a fixed order, however the flags were typed, so one string comparison
// covers all five: "/A /C -D" and "-dca" would both give "ACD".
std::string FlagLetters(const RunSettings& settings) {
  std::string letters;
  if (settings.automatic) letters += 'A';
  if (settings.exact_case) letters += 'C';
  if (settings.subdirectories) letters += 'D';
  if (settings.summary_report) letters += 'R';
  if (settings.whole_words) letters += 'W';
  return letters;
}

// A run is complete with /A, a search text that is not empty and file specs that are not empty.
// "x=" is complete, since replacing with nothing is allowed, while "=x" is not. The pair splits at
// its first "=", so "a=b=c" searches for "a" and puts in "b=c". A later pair, /F or /P replaces an
// earlier one, but quoted text without "=" changes nothing. F and P take the rest of their word,
// or the next word if nothing follows them.
TEST_F(CommandLineTest, SetsTheSettingsFromTheTail) {
  // With this list the long row comes to 409 characters: 5 for "/A /P", 200 for the list, 2 for
  // the blank and quote, 201 for the pair and 1 for the closing quote. Each part is within its own
  // limit, so the whole must be read.
  const std::string d200(200, 'D');
  const ParseCase cases[] = {
      {.tail = ""},
      {.tail = "   "},
      {.tail = "/A \"old=new\"",
       .search = "old",
       .replacement = "new",
       .flags = "A",
       .complete = true},
      {.tail = "/a \"old=new\"",
       .search = "old",
       .replacement = "new",
       .flags = "A",
       .complete = true},
      {.tail = "-A \"old=new\"",
       .search = "old",
       .replacement = "new",
       .flags = "A",
       .complete = true},
      {.tail = "/ACDRW", .flags = "ACDRW"},
      {.tail = "-acdrw", .flags = "ACDRW"},
      {.tail = "/A /C -D", .flags = "ACD"},
      {.tail = "/D/W", .flags = "DW"},
      {.tail = "\"old=new\"", .search = "old", .replacement = "new"},
      {.tail = "/A \"a=b=c\"", .search = "a", .replacement = "b=c", .flags = "A", .complete = true},
      {.tail = "/A \"=x\"", .replacement = "x", .flags = "A"},
      {.tail = "/A \"x=\"", .search = "x", .flags = "A", .complete = true},
      {.tail = "/A 'say \"hi\"=bye'",
       .search = "say \"hi\"",
       .replacement = "bye",
       .flags = "A",
       .complete = true},
      {.tail = "/A \"it's=it is\"",
       .search = "it's",
       .replacement = "it is",
       .flags = "A",
       .complete = true},
      {.tail = "/A\"x=y\"", .search = "x", .replacement = "y", .flags = "A", .complete = true},
      {.tail = "\"x=y\"/A", .search = "x", .replacement = "y", .flags = "A", .complete = true},
      {.tail = "\t/A\t\"x=y\"\t",
       .search = "x",
       .replacement = "y",
       .flags = "A",
       .complete = true},
      {.tail = "/A \"noequals\"", .flags = "A"},
      {.tail = "/A \"\"", .flags = "A"},
      {.tail = "\"a=b\" \"c=d\"", .search = "c", .replacement = "d"},
      {.tail = "\"a=b\" \"nothing\"", .search = "a", .replacement = "b"},
      {.tail = "/F*.TXT", .specs = "*.TXT"},
      {.tail = "/F *.TXT", .specs = "*.TXT"},
      {.tail = "/f*.txt", .specs = "*.txt"},
      {.tail = "/F*.TXT /F*.DOC", .specs = "*.DOC"},
      {.tail = "/A F*.TXT \"a=b\"",
       .search = "a",
       .replacement = "b",
       .specs = "*.TXT",
       .flags = "A",
       .complete = true},
      {.tail = "/AF*.TXT;*.DOC", .specs = "*.TXT;*.DOC", .flags = "A"},
      {.tail = "/PC:\\DOCS;C:\\WORK /F*.TXT", .directories = "C:\\DOCS;C:\\WORK", .specs = "*.TXT"},
      {.tail = "/Pa /Pb", .directories = "b"},
      {.tail = "/A \"a=b\" /F", .search = "a", .replacement = "b", .specs = "", .flags = "A"},
      {.tail = "/P", .directories = ""},
      {.tail = "/F \"a=b\"", .specs = "\"a=b\""},  // the word is taken as it stands
      {.tail = "/"},
      {.tail = "-"},
      {.tail = "/ /A", .flags = "A"},
      {.tail = "\""},
      {.tail = "\"/A", .flags = "A"},
      {.tail = "/A foo",
       .specs = "oo",
       .flags =
           "A"},  // a word after the letters may be F  // what follows an unclosed quote is read on
      // A long line keeps what comes after a long list.
      {.tail = "/A /P" + d200 + " \"" + std::string(100, 's') + "=" + std::string(100, 'r') + "\"",
       .search = std::string(100, 's'),
       .replacement = std::string(100, 'r'),
       .directories = d200,
       .flags = "A",
       .complete = true},
      {.tail = "/A \"" + std::string(255, 's') + "=" + std::string(255, 'r') + "\"",
       .search = std::string(255, 's'),
       .replacement = std::string(255, 'r'),
       .flags = "A",
       .complete = true},
      {.tail = "/F" + std::string(255, 'F'), .specs = std::string(255, 'F')},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE("tail: " + c.tail);
    // A parse leaves flags that are already on as they are, so without fresh settings the letters
    // of one row would show up in the next.
    settings = RunSettings{};
    SetCommandTail(c.tail);
    // An incomplete line is not a mistake: what it did say still reaches the settings, so the
    // fields below are compared for both outcomes.
    EXPECT_EQ(ParseCommandLine(settings),
              c.complete ? CommandLineFound::kReady : CommandLineFound::kIncomplete);
    EXPECT_EQ(settings.search_text, c.search);
    EXPECT_EQ(settings.replacement_text, c.replacement);
    EXPECT_EQ(settings.directory_list, c.directories);
    EXPECT_EQ(settings.file_spec_list, c.specs);
    EXPECT_EQ(FlagLetters(settings), c.flags);
  }
}

// Parsing switches flags on and does not clear them first, so whole_words set beforehand joins the
// A of the tail.
TEST_F(CommandLineTest, FlagsAlreadyOnStayOn) {
  settings.whole_words = 1;
  SetCommandTail("/A");
  ParseCommandLine(settings);
  EXPECT_EQ(FlagLetters(settings), "AW");
}

TEST_F(CommandLineTest, ArgumentsReachTheParserAsTyped) {
  // As in main, the first element is the program's name and the count includes it. It must not
  // turn up in the tail.
  const char* argv[] = {"zarn", "/A", "/F*.TXT", "old text=new text"};
  InitCommandLine(4, argv);
  EXPECT_EQ(CommandTail(), "/A /F*.TXT \"old text=new text\"");
  EXPECT_EQ(ParseCommandLine(settings), CommandLineFound::kReady);
  EXPECT_EQ(settings.search_text.view(), "old text");
  EXPECT_EQ(settings.replacement_text.view(), "new text");
  EXPECT_EQ(settings.file_spec_list.view(), "*.TXT");
}

// The usage screen is asked for by "?" (on standard output, code 0); a command line no rule
// takes is a mistake (the usage screen on standard error, code 2). The first word that decides
// ends the parse: "?" before a stray word asks for the screen.
TEST_F(CommandLineTest, UsageScreenAskedForOrForWhatNoRuleTakes) {
  // Order decides: "/C? /X" stops at the "?" before the X is seen, while "/X?" fails at the X. A
  // "?" with no sign before it is a stray word. The long rows are one past the limit: 255
  // characters are accepted for a search text, replacement or spec list, and 256 are a mistake,
  // not cut short.
  const struct {
    std::string tail;
    bool asked;
  } cases[] = {
      {"/A?", true},
      {"-?", true},
      {"/?", true},
      {"/C?/A", true},
      {"/C? /X", true},
      {"?", false},
      {"foo", false},
      {"/A bar", false},
      {"/X", false},
      {"/AX", false},
      {"/X?", false},
      {"-A -Z", false},
      {"/F*.TXT *.DOC", false},
      {"/P C:\\ D:\\", false},
      {"\"abc", false},
      {"/A \"x=y", false},
      {"\"x=y\" z", false},
      {"/A \"" + std::string(256, 's') + "=r\"", false},  // too long to hold whole
      {"/A \"s=" + std::string(256, 'r') + "\"", false},
      {"/F" + std::string(256, 'F'), false},
      {"/P" + std::string(256, 'P'), false},
      {"/P" + std::string(256, 'P') + " /?", false},  // decided before the "?"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("tail: " + c.tail);
    settings = RunSettings{};
    SetCommandTail(c.tail);
    EXPECT_EQ(ParseCommandLine(settings),
              c.asked ? CommandLineFound::kUsage : CommandLineFound::kMistake);
  }
}

// An empty tail set by SetCommandTail parses as incomplete, yet here the same empty tail is a
// mistake. InitCommandLine therefore has to leave word that the arguments could not be joined,
// apart from the tail itself.
TEST_F(CommandLineTest, UsageForAnArgumentNoQuotingBringsWhole) {
  // Wrapped in either quote, the pair would end early and leave "y'" cut to "y".
  const char* argv[] = {"zarn", "/A", "x\"=y'"};
  InitCommandLine(3, argv);
  EXPECT_EQ(CommandTail(), "");
  EXPECT_EQ(ParseCommandLine(settings), CommandLineFound::kMistake);
}

// Neither word holds a blank or "=", so both are joined without quotes, and the "o" of "old" is a
// letter no rule takes.
TEST_F(CommandLineTest, UsageForAStrayWordCameFromItsOwnArgument) {
  const char* argv[] = {"zarn", "/A", "old", "new"};
  InitCommandLine(4, argv);
  EXPECT_EQ(ParseCommandLine(settings), CommandLineFound::kMistake);
}

// The match is on the whole word, in lower case, and holds only when it is the single argument.
// Even "--version" given twice yields kNone and is left to the ordinary parse.
TEST(SoleLongOptionTest, OnlyTheExactWordAlone) {
  struct Case {
    std::vector<std::string_view> arguments;
    LongOption option;
  };
  const Case cases[] = {
      {{"--help"}, LongOption::kHelp},
      {{"--version"}, LongOption::kVersion},
      {{}, LongOption::kNone},
      {{"--help", "/A"}, LongOption::kNone},
      {{"/A", "--version"}, LongOption::kNone},
      {{"--version", "--version"}, LongOption::kNone},
      {{"--HELP"}, LongOption::kNone},
      {{"--Version"}, LongOption::kNone},
      {{"-help"}, LongOption::kNone},
      {{"--versions"}, LongOption::kNone},
      {{"--version="}, LongOption::kNone},
      {{"/?"}, LongOption::kNone},
  };
  for (const Case& c : cases) {
    // An empty argument list has no first element to index, so it gets a label of its own.
    SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : std::string(c.arguments[0]));
    EXPECT_EQ(SoleLongOption(c.arguments), c.option);
  }
}

TEST_F(CommandLineTest, HelpAndVersionAsTheWholeCommandLine) {
  const char* help[] = {"zarn", "--help"};
  InitCommandLine(2, help);
  EXPECT_EQ(ParseCommandLine(settings), CommandLineFound::kUsage);
  const char* version[] = {"zarn", "--version"};
  // A second InitCommandLine replaces the whole answer of the first, so nothing of --help is left
  // when the version is asked for.
  InitCommandLine(2, version);
  EXPECT_EQ(ParseCommandLine(settings), CommandLineFound::kVersion);
}

TEST_F(CommandLineTest, WithOtherWordsADashWordKeepsItsDosMeaning) {
  // "--version" among other words is a sign, a sign and the stray word "version".
  const char* version_and_more[] = {"zarn", "/A", "--version"};
  InitCommandLine(3, version_and_more);
  EXPECT_EQ(ParseCommandLine(settings), CommandLineFound::kMistake);

  // The second dash is one more sign, and the letters after it are read as flags in the usual way.
  // The pair gets its quotes from the "=" when the tail is rebuilt.
  const char* letters[] = {"zarn", "--acd", "x=y"};
  InitCommandLine(3, letters);
  EXPECT_EQ(ParseCommandLine(settings), CommandLineFound::kReady);
  EXPECT_EQ(FlagLetters(settings), "ACD");
  EXPECT_EQ(settings.search_text.view(), "x");
}

TEST_F(CommandLineTest, DiffFirstPreviewsAnAutomaticRun) {
  const char* diff[] = {"zarn", "--diff", "/D", "/R", "old text=new"};
  InitCommandLine(5, diff);
  // Known as soon as the arguments are taken in, before any parse.
  EXPECT_TRUE(PreviewAsked());
  EXPECT_EQ(ParseCommandLine(settings), CommandLineFound::kReady);
  // /A is implied, and a preview writes no report.
  EXPECT_EQ(FlagLetters(settings), "AD");
  EXPECT_EQ(settings.search_text.view(), "old text");

  // Anywhere but first, --diff is a sign and stray letters, as any other dash word.
  const char* later[] = {"zarn", "/A", "--diff", "old=new"};
  InitCommandLine(4, later);
  // The earlier command line asked for a preview, so this also shows that the answer is reset with
  // each new set of arguments.
  EXPECT_FALSE(PreviewAsked());
}

// Without --diff a line that lacks its pair is merely incomplete; a preview without one is a
// mistake.
TEST_F(CommandLineTest, DiffWithoutAPairIsAUsageError) {
  const char* lonely[] = {"zarn", "--diff", "/D"};
  InitCommandLine(3, lonely);
  EXPECT_EQ(ParseCommandLine(settings), CommandLineFound::kMistake);
  // An F with nothing behind it takes the next word as its spec list, quotes and all, so "old=new"
  // ends up there and no pair is left to preview.
  const char* no_spec[] = {"zarn", "--diff", "/F", "old=new"};
  InitCommandLine(4, no_spec);
  EXPECT_EQ(ParseCommandLine(settings), CommandLineFound::kMistake);
}

}  // namespace
}  // namespace app
