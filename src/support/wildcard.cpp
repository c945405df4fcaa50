#include "support/wildcard.h"

#include <algorithm>
#include <string>

#include "support/split_path.h"
#include "support/strings.h"

namespace support {
namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

// The first occurrence of piece in text at or after from; an empty piece is never found.
std::size_t Find(std::string_view piece, std::string_view text, std::size_t from = 0) {
  if (piece.empty()) return kNotFound;
  return text.find(piece, from);
}

// Replaces the "?" of piece, left to right, by the text's characters where the part before each
// stands first in the text. A "?" whose part before is not found stays, and so do the later
// ones. False when a "?" would fall beyond the end of the text.
bool ResolveQuestionMarks(std::string& piece, std::string_view text) {
  std::size_t found_at = 0;
  for (std::size_t mark = piece.find('?'); mark != kNotFound; mark = piece.find('?', mark + 1)) {
    // The part before this "?" extends the one before the last; its first occurrence cannot
    // stand earlier, so the search goes on from there.
    found_at = Find(std::string_view(piece).substr(0, mark), text, found_at);
    if (found_at == kNotFound) break;
    if (mark + found_at >= text.size()) return false;
    piece[mark] = text[mark + found_at];
  }
  return true;
}

std::string_view WithoutLeadingDot(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  return extension;
}

}  // namespace

bool WildMatch(std::string_view pattern, std::string_view text) {
  std::string resolved;
  for (;;) {
    if (pattern.empty() && text.empty()) return true;
    bool anchored = true;
    std::string_view piece;
    if (pattern == "*") {
      piece = text;
    } else {
      while (pattern.size() > 1 && pattern.front() == '*') {
        pattern.remove_prefix(1);
        anchored = false;
      }
      resolved.assign(pattern.substr(0, pattern.find('*')));
      if (!ResolveQuestionMarks(resolved, text)) return false;
      piece = resolved;
    }
    std::size_t found_at = Find(piece, text);
    if (found_at == kNotFound) return false;
    pattern.remove_prefix(std::min(piece.size(), pattern.size()));
    if (anchored && found_at != 0) return false;
    text.remove_prefix(found_at + piece.size());
  }
}

bool FileNameMatches(std::string_view file_spec, std::string_view file_name) {
  const std::string spec = UpperCase(std::string(file_spec));
  const std::string name = UpperCase(std::string(file_name));
  const PathParts spec_parts = SplitPath(spec);
  const PathParts name_parts = SplitFileName(name);
  if (!WildMatch(spec_parts.name, name_parts.name)) return false;
  const std::string_view spec_extension = WithoutLeadingDot(spec_parts.extension);
  return spec_extension == "*" || spec_extension == "???" ||
         WildMatch(spec_extension, WithoutLeadingDot(name_parts.extension));
}

}  // namespace support
