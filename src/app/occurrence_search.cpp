/*
 * Both searches rest on string_view::find; the whole-word one also tests the byte on either side
 * of each hit.
 */
#include "app/occurrence_search.h"

namespace app {

namespace {

bool Outside(int ch) { return ch < 0 || !IsWordChar(static_cast<char>(ch)); }

}  // namespace

std::size_t FindPlain(std::string_view search, std::string_view text, std::size_t from) {
  if (search.empty()) return kNoOccurrence;
  return text.find(search, from);
}

std::size_t FindWholeWord(std::string_view search, std::string_view text, std::size_t from,
                          int before_from) {
  if (search.empty() || text.empty()) return kNoOccurrence;
  const std::size_t len = search.size();
  std::size_t resume = from;
  while (true) {
    std::size_t pos = text.find(search, resume);
    if (pos == kNoOccurrence) return kNoOccurrence;
    std::size_t end = pos + len;
    int before;
    // Only a hit exactly at from can border edited text; before a later hit, text[pos - 1] is
    // still as read.
    if (pos == from && before_from != kFromText) {
      before = before_from;
    } else if (pos == 0) {
      before = kLineStart;
    } else {
      before = static_cast<unsigned char>(text[pos - 1]);
    }
    int after = end == text.size() ? kLineStart : static_cast<unsigned char>(text[end]);
    if (Outside(before) && Outside(after)) return pos;
    // Overlapping hits are skipped: "aa" in "aaa aa" fails at 0, resumes at 2 and matches at 4.
    resume = end;
  }
}

}  // namespace app
