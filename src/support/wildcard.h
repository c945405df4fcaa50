// The program's own wildcard rules and file-name matching, applied to every entry a directory
// search returns.
//
// WildMatch is not a general glob. "*" stands for a run of at least one character and "?" for
// one character; each literal piece is taken at its first occurrence and no later one is ever
// tried. So "A*C" does not match "ABCXC", "**" matches nothing, and a piece that begins with "?"
// ("?BC", "*?", "???") matches no text that holds no "?". Comparison is byte for byte.
#pragma once

#include <string_view>

namespace support {

// True when text matches pattern. Iterative: each step consumes at least one character of the
// pattern, so the work is bounded by the pattern's length and the stack never grows.
bool WildMatch(std::string_view pattern, std::string_view text);

// True when a directory entry's name matches a file spec. Both are upper-cased; the file spec's
// directory part plays no part; name and extension are compared apart, the extension being what
// follows the last "." (neither is cut). The file-spec extensions "*" and "???" match any
// extension, none included.
bool FileNameMatches(std::string_view file_spec, std::string_view file_name);

}  // namespace support
