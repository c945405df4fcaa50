#include "app/screens/prompts.h"

#include <string_view>

#include "support/runtime_keys.h"
#include "tui/screen.h"

namespace app {
namespace {

constexpr std::uint8_t kQuestionAttr = 0x1E;
constexpr std::uint8_t kCompleteAttr = 0x1B;

// Keys that are not an answer are ignored without a sign; either case answers.
char ReadAnswer(std::string_view answers) {
  for (;;) {
    std::uint8_t code = support::ReadKeyCode();
    if (code == 0) {
      // A key without a character: its scan code follows, and may read as a letter (PgDn's is
      // "Q", F7's "A"), which must not answer the question.
      support::ReadKeyCode();
      continue;
    }
    char answer = static_cast<char>(code >= 'a' && code <= 'z' ? code - 0x20 : code);
    if (answers.find(answer) != std::string_view::npos) return answer;
  }
}

}  // namespace

char AskOccurrence(bool answer_yes) {
  if (answer_yes) return 'Y';
  tui::PutTextAttr(2, 19, kQuestionAttr, "Change this occurence? (Y/N/A/Q)");
  char answer = ReadAnswer("ANQY");
  tui::PutText(2, 19, std::string(32, ' '));
  return answer;
}

char AskDisposition(bool answer_yes) {
  if (answer_yes) return 'Y';
  tui::PutTextAttr(2, 18, kCompleteAttr, "Search complete.");
  tui::PutTextAttr(2, 19, kQuestionAttr, "Overwrite original file? (Y/N/R/Q)");
  char answer = ReadAnswer("NQRY");
  tui::PutText(2, 18, std::string(16, ' '));
  tui::PutText(2, 19, std::string(34, ' '));
  return answer;
}

}  // namespace app
