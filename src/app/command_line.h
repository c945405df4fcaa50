// The command line: the command tail rebuilt from the arguments the shell has split, and the
// parser that sets RunSettings from it and says what it found; start-up acts on that.
//
// The tail keeps its whole length: the shell has already taken the line apart, so nothing needs
// cutting, and a long /P list or a pair after it is not lost. A value the settings cannot hold
// whole (the texts and lists take 255 characters each) is refused rather than cut, since a cut
// list or text would name other files or other text than the user typed: the usage screen is
// due instead. So is any word that no rule takes (a stray word, an unknown option letter,
// a word after an F or P word that has no sign of its own, the text after an unclosed quote),
// and a command line whose arguments could not be rebuilt as typed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace app {

struct RunSettings;

// The arguments joined by single blanks. An argument that does not begin with "-" or "/" and
// holds a blank or "=" is wrapped in double quotes, or in single quotes when it holds a double
// quote, so that `zarn /A "old text=new text"` reaches the parser as it was typed. Nothing when
// such an argument holds both kinds of quote: no quoting would bring it to the parser whole.
std::optional<std::string> BuildCommandTail(std::span<const std::string_view> arguments);

// The two words every Unix tool answers, --help and --version, and the journal's --undo,
// --forget and --runs, taken as such only when one of them is the whole command line, spelled
// exactly so; --undo and --forget may be followed by the name of a run.
// Anywhere else a word beginning with "-" keeps its DOS meaning: a sign and its option letters
// ("-ACD", "--ACD").
enum class LongOption { kNone, kHelp, kVersion, kUndo, kForget, kRuns };
LongOption SoleLongOption(std::span<const std::string_view> arguments);
// The long option the command line is, after InitCommandLine, and the run it names, if any.
LongOption GivenLongOption();
std::optional<std::string> GivenRunName();

// `--diff` as the first argument: the options after it are those of an automatic run that is
// only to be shown, as a patch (preview_run.h). After InitCommandLine.
bool PreviewAsked();

// Keeps the tail built from argv[1..argc-1] (from argv[2] after --diff), and the long option
// they are, if they are one. Called once at start-up.
void InitCommandLine(int argc, const char* const* argv);
// Replaces the kept tail (tests); no long option.
void SetCommandTail(std::string_view tail);
// The kept tail; empty before InitCommandLine and when the arguments could not be rebuilt.
const std::string& CommandTail();

// Takes the quoted text off the front of remainder, which begins with a double or single quote:
// the text up to the next quote of the same kind, both quotes removed from remainder. Without a
// closing quote the result is empty and remainder keeps what followed the opening quote. The
// result is a view into remainder's text.
std::string_view ExtractQuoted(std::string_view& remainder);

// What the command line is, once parsed.
enum class CommandLineFound : std::uint8_t {
  kReady,       // a whole automatic run: automatic on, a search text and a file-spec list
  kIncomplete,  // a run the settings form is to complete
  kUsage,       // the usage screen asked for: the option letter ? or --help
  kVersion,     // --version
  kMistake,     // a command line no rule takes: the usage screen on standard error
};

// Sets settings from the command tail, as far as the first word that decides otherwise (a ? or
// a word no rule takes), and says what it found. For a preview, automatic is on and the report
// off whatever the tail says, and a command line that is not complete is a mistake.
CommandLineFound ParseCommandLine(RunSettings& settings);

}  // namespace app
