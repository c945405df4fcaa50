// Fuzzes the wildcard matcher and file-name matching against a plain, recursive reading of the
// matching rules written out below (first occurrence of each literal piece, "?" resolved from the
// text, "*" at least one character), and checks that FileNameMatches does not care about case,
// gives the same answer twice, and lets "*.*" match every name.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/wildcard.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "wildcard_fuzz: %s\n", what);
  std::abort();
}

// 1-based position of the first occurrence of x in t; 0 when there is none, also for an empty x.
std::size_t Find(const std::string& x, const std::string& t) {
  if (x.empty()) return 0;
  std::size_t at = t.find(x);
  return at == std::string::npos ? 0 : at + 1;
}

bool WildMatchByTheRules(std::string p, std::string t) {
  if (p.empty() && t.empty()) return true;
  bool anchored = true;
  std::string seg;
  if (p == "*") {
    seg = t;
  } else {
    while (p.size() > 1 && p[0] == '*') {
      p.erase(0, 1);
      anchored = false;
    }
    std::size_t star = p.find('*');
    seg = star == std::string::npos ? p : p.substr(0, star);
    for (std::size_t q = seg.find('?'); q != std::string::npos; q = seg.find('?', q + 1)) {
      std::size_t k = Find(seg.substr(0, q), t);
      if (k == 0) break;
      if (q + k > t.size()) return false;  // 1-based q + k - 1 beyond the end
      seg[q] = t[q + k - 1];
    }
  }
  std::size_t k = Find(seg, t);
  if (k == 0) return false;
  p.erase(0, seg.size());
  if (anchored && k != 1) return false;
  t.erase(0, k + seg.size() - 1);
  return WildMatchByTheRules(p, t);
}

std::string Upper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  return text;
}

// Name and extension (without its dot) of a bare name: the extension follows the last ".",
// but dots at the front belong to the name.
void SplitName(const std::string& name, std::string& base, std::string& extension) {
  std::size_t first_other = name.find_first_not_of('.');
  std::size_t dot = name.rfind('.');
  if (first_other == std::string::npos || dot == std::string::npos || dot < first_other) {
    base = name;
    extension.clear();
    return;
  }
  base = name.substr(0, dot);
  extension = name.substr(dot + 1);
}

bool FileNameMatchesByTheRules(const std::string& spec, const std::string& name) {
  std::string upper_spec = Upper(spec);
  std::size_t separator = upper_spec.find_last_of("\\/:");
  if (separator != std::string::npos) upper_spec.erase(0, separator + 1);
  std::string spec_base, spec_extension, name_base, name_extension;
  SplitName(upper_spec, spec_base, spec_extension);
  SplitName(Upper(name), name_base, name_extension);
  if (!WildMatchByTheRules(spec_base, name_base)) return false;
  return spec_extension == "*" || spec_extension == "???" ||
         WildMatchByTheRules(spec_extension, name_extension);
}

// Bytes mapped onto the characters that matter to the matcher, so that pieces meet.
std::string Narrowed(const std::string& raw) {
  static constexpr char kAlphabet[] = {'*', '?', '.', 'A', 'a', 'B', 'b', '\\', ':', '/', 'x', '*'};
  std::string text;
  for (char ch : raw) text += kAlphabet[static_cast<unsigned char>(ch) % sizeof kAlphabet];
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool narrow = input.ConsumeBool();
  std::string pattern = input.ConsumeRandomLengthString(64);
  std::string text = input.ConsumeRemainingBytesAsString();
  if (narrow) {
    pattern = Narrowed(pattern);
    text = Narrowed(text);
  }

  const bool matched = support::WildMatch(pattern, text);
  Require(matched == WildMatchByTheRules(pattern, text), "WildMatch differs from the rules");
  Require(matched == support::WildMatch(pattern, text), "WildMatch changed its answer");

  const bool named = support::FileNameMatches(pattern, text);
  Require(named == FileNameMatchesByTheRules(pattern, text),
          "FileNameMatches differs from the rules");
  Require(named == support::FileNameMatches(pattern, text), "FileNameMatches changed its answer");
  Require(named == support::FileNameMatches(Upper(pattern), Lower(text)) &&
              named == support::FileNameMatches(Lower(pattern), Upper(text)),
          "FileNameMatches depends on case");
  Require(support::FileNameMatches("*.*", text) == !text.empty(), "*.* does not match a name");
  return 0;
}
