/*
 * Builds a unified diff while a file is being rewritten. Write takes the bytes that stay and
 * WriteChanged each replacement; both gather a line until its LF, where EndLine passes it to
 * Unchanged or Changed, while TakeBulk shortens the way far from any change. One hunk grows in
 * body_, with removed_ and added_ holding back the current run of changes, and CloseHunk moves it
 * to out_. Finish must come last, for a line without an LF and the open hunk. Once too_large_ is
 * set, nothing more reaches out_.
 */
#include "app/text/file_patch.h"

#include <algorithm>
#include <cstring>

namespace app {
namespace {

constexpr std::size_t kContext = 3;
// Two changes with no more unchanged lines between them share a hunk: their contexts meet.
constexpr std::size_t kJoinedGap = 2 * kContext;

constexpr char kBold[] = "\033[1m";
constexpr char kCyan[] = "\033[36m";
constexpr char kRed[] = "\033[31m";
constexpr char kGreen[] = "\033[32m";
constexpr char kPlain[] = "\033[m";
constexpr char kNoNewline[] = "\\ No newline at end of file\n";

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
// U+0080 to U+009F in UTF-8: controls that some terminals act on as well.
bool IsC1At(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

void AppendHex(std::string& to, unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  to += kDigits[byte >> 4];
  to += kDigits[byte & 0x0F];
}

// A line's bytes as a terminal may be given them: a control character as ^X (DEL as ^?), one
// of U+0080 to U+009F as <U+0080>; a tab, and a CR that ends the line before its LF, as
// themselves.
void AppendShown(std::string& to, std::string_view text, bool cr_before_lf) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    bool control = IsControl(byte) && byte != '\t' && !(cr_before_lf && i + 1 == text.size());
    bool c1 = !control && IsC1At(text, i);
    if (!control && !c1) continue;
    to.append(text.substr(start, i - start));
    if (control) {
      to += '^';
      to += byte == 0x7F ? '?' : static_cast<char>(byte + 0x40);
      start = i + 1;
    } else {
      to += "<U+00";
      AppendHex(to, static_cast<unsigned char>(text[i + 1]));
      to += '>';
      start = i + 2;
      ++i;
    }
  }
  to.append(text.substr(start));
}

void AppendRange(std::string& to, std::uint64_t start, std::uint64_t count) {
  // An empty range names the line after which it stands, as diff writes it.
  to += std::to_string(count == 0 ? start - 1 : start);
  // A count of 1 is left out: start 5 gives "5" for one line and "5,3" for three; an empty range
  // at start 1 gives "0,0".
  if (count != 1) to += ',' + std::to_string(count);
}

// The parts are views into path, so its bytes must outlive them. "a//./b" gives a and b; ".." is
// kept like any other part.
void SplitComponents(std::string_view path, std::vector<std::string_view>& into) {
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") into.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

std::string PatchPathText(std::string_view path) {
  bool quoted = false;
  for (std::size_t i = 0; i < path.size() && !quoted; ++i) {
    char ch = path[i];
    quoted = IsControl(static_cast<unsigned char>(ch)) || ch == ' ' || ch == '"' || ch == '\\' ||
             IsC1At(path, i);
  }
  if (!quoted) return std::string(path);
  std::string text = "\"";
  for (std::size_t i = 0; i < path.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(path[i]);
    switch (byte) {
      case '"':
      case '\\':
        text += '\\';
        text += static_cast<char>(byte);
        continue;
      case '\t':
        text += "\\t";
        continue;
      case '\n':
        text += "\\n";
        continue;
      case '\r':
        text += "\\r";
        continue;
      default:
        break;
    }
    // Both bytes of such a control must be escaped, or the second would stay raw: U+0085 is 0xC2
    // 0x85, where IsC1At answers for the first and this test for the second, giving \302\205.
    bool c1_byte =
        byte >= 0x80 && byte <= 0x9F && i > 0 && static_cast<unsigned char>(path[i - 1]) == 0xC2;
    if (IsControl(byte) || IsC1At(path, i) || c1_byte) {
      text += '\\';
      text += static_cast<char>('0' + (byte >> 6));
      text += static_cast<char>('0' + ((byte >> 3) & 7));
      text += static_cast<char>('0' + (byte & 7));
    } else {
      text += static_cast<char>(byte);
    }
  }
  text += '"';
  return text;
}

std::string PatchPath(std::string_view host_path, std::string_view current) {
  std::vector<std::string_view> target;
  SplitComponents(host_path, target);
  std::string path;
  std::size_t common = 0;
  // Where the current directory has no path (it was removed), an absolute path stays one.
  if (host_path.starts_with('/') && current.empty()) path.push_back('/');
  if (host_path.starts_with('/') && !current.empty()) {
    std::vector<std::string_view> base;
    SplitComponents(current, base);
    // Shared leading components fall away, and each one left in base costs a "../": /src/a/x.txt
    // seen from /src/b/c shares one and becomes ../../a/x.txt.
    while (common < base.size() && common < target.size() && base[common] == target[common])
      ++common;
    for (std::size_t up = common; up < base.size(); ++up) path += "../";
  }
  for (std::size_t i = common; i < target.size(); ++i) {
    if (i > common) path += '/';
    path.append(target[i]);
  }
  return path;
}

FilePatch::FilePatch(std::string_view path, PatchStyle style, std::size_t most_held)
    : path_text_(path), style_(style), most_held_(most_held) {}

void FilePatch::HoldOld(std::string_view bytes) {
  if (line_oversized_) return;
  if (old_line_.size() + bytes.size() <= most_held_) {
    old_line_.append(bytes);
    return;
  }
  // Needed only if a change comes near it: until then it is only counted.
  line_oversized_ = true;
  // Swapping with an empty string gives the memory back, where clear() would usually keep it. The
  // line's further bytes are dropped until EndLine or TakeBulk resets the flag.
  std::string().swap(old_line_);
  if (line_changed_) too_large_ = true;
}

// The bound is for the sum of the hunk's pieces and the open line. more stands for the new line
// being built, which is in none of the four strings yet.
void FilePatch::CheckHeld(std::size_t more) {
  if (body_.size() + removed_.size() + added_.size() + old_line_.size() + more > most_held_)
    too_large_ = true;
}

bool FilePatch::Write(std::string_view bytes) {
  while (!bytes.empty() && !too_large_) {
    // Idle also means that no hunk waits for trailing context, so TakeBulk can take all remaining
    // bytes at once. The test is repeated for each line because EndLine may close the hunk in the
    // middle of the chunk.
    if (Idle()) {
      TakeBulk(bytes);
      return true;
    }
    const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
    std::size_t piece = lf == nullptr
                            ? bytes.size()
                            : static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
    HoldOld(bytes.substr(0, piece));
    if (line_changed_) {
      new_lines_.back().text.append(bytes.substr(0, piece));
      CheckHeld(new_lines_.back().text.size());
    }
    if (lf == nullptr) return true;
    bytes.remove_prefix(piece + 1);
    EndLine(true);
  }
  return true;
}

// Far from any change, only the number of lines counts, and the last three of them.
void FilePatch::TakeBulk(std::string_view bytes) {
  // One LF more than the context is sought, since the fourth from the end marks where the third
  // last line begins. For "a\nb\nc\nd\ne" ends is 7, 5, 3, 1: b, c and d are remembered, four
  // lines are counted and e stays open in old_line_.
  std::size_t ends[kContext + 1];
  std::size_t found = 0;
  for (std::size_t end = bytes.size(); found <= kContext;) {
    const void* lf = memrchr(bytes.data(), '\n', end);
    if (lf == nullptr) break;
    end = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
    ends[found++] = end;
  }
  if (found == 0) {
    HoldOld(bytes);
    return;
  }
  std::uint64_t lines = found <= kContext
                            ? found
                            : found + static_cast<std::uint64_t>(std::count(
                                          bytes.begin(), bytes.begin() + ends[kContext], '\n'));
  // ends[i] is the LF of the (i + 1)th line from the end.
  for (std::size_t i = std::min<std::size_t>(found, kContext); i-- > 0;) {
    std::size_t start = i + 1 < found ? ends[i + 1] + 1 : 0;
    std::string_view piece = bytes.substr(start, ends[i] - start);
    // Only the chunk's first line starts at 0, and it may continue one begun in an earlier chunk,
    // whose bytes lie in old_line_.
    if (start == 0) {
      HoldOld(piece);
      Remember(old_line_, line_oversized_);
    } else {
      Remember(piece, piece.size() > most_held_);
    }
  }
  old_lines_ += lines;
  new_lines_count_ += lines;
  old_line_.clear();
  line_oversized_ = false;
  HoldOld(bytes.substr(ends[0] + 1));
}

void FilePatch::Remember(std::string_view text, bool oversized) {
  if (oversized) text = {};
  if (before_.size() == kContext) {
    // The oldest line's room is taken again.
    Line oldest = std::move(before_.front());
    before_.pop_front();
    oldest.text.assign(text);
    oldest.lf = true;
    oldest.oversized = oversized;
    before_.push_back(std::move(oldest));
    return;
  }
  before_.push_back(Line{std::string(text), true, oversized});
}

bool FilePatch::WriteChanged(std::string_view old_text, std::string_view new_text) {
  if (line_oversized_) too_large_ = true;
  if (too_large_) return true;
  if (!line_changed_) {
    line_changed_ = true;
    new_lines_.clear();
    // The new line begins with what has been read of the old one, copied because old_line_ goes on
    // growing beside it. old_text must hold no LF, as it is put into that single old line.
    new_lines_.push_back(Line{old_line_, true});
  }
  HoldOld(old_text);
  // A replacement may hold line ends of its own.
  for (std::size_t lf; (lf = new_text.find('\n')) != std::string_view::npos;) {
    new_lines_.back().text.append(new_text.substr(0, lf));
    new_lines_.push_back(Line{});
    new_text.remove_prefix(lf + 1);
  }
  new_lines_.back().text.append(new_text);
  CheckHeld(new_lines_.back().text.size());
  return true;
}

void FilePatch::EndLine(bool lf) {
  Line old_line{std::move(old_line_), lf, line_oversized_};
  old_line_.clear();
  line_oversized_ = false;
  if (!line_changed_) {
    Unchanged(old_line);
    return;
  }
  line_changed_ = false;
  new_lines_.back().lf = lf;
  // A text that ends without an LF has no line after its last LF.
  if (!lf && new_lines_.back().text.empty()) new_lines_.pop_back();
  // A replacement equal to what it replaced makes no patch line and counts as unchanged.
  if (new_lines_.size() == 1 && new_lines_.front().text == old_line.text) {
    Unchanged(old_line);
    return;
  }
  Changed(old_line, new_lines_);
}

void FilePatch::Unchanged(const Line& line) {
  ++old_lines_;
  ++new_lines_count_;
  if (hunk_open_) {
    if (line.oversized) too_large_ = true;
    // The removed and added lines come before this context line, so they must be in body_ first.
    FlushBlock();
    PutLine(body_, ' ', line);
    CheckHeld();
    ++hunk_old_count_;
    ++hunk_new_count_;
    after_change_.push_back(body_.size());
    if (after_change_.size() > kJoinedGap) CloseHunk(kContext);
  }
  if (!line.lf) return;
  Remember(line.text, line.oversized);
}

void FilePatch::Changed(const Line& old_line, std::vector<Line>& new_lines) {
  for (const Line& line : before_) {
    if (line.oversized) too_large_ = true;
  }
  if (too_large_) return;
  if (!hunk_open_) {
    hunk_open_ = true;
    hunk_old_start_ = old_lines_ - before_.size() + 1;
    hunk_new_start_ = new_lines_count_ - before_.size() + 1;
    hunk_old_count_ = before_.size();
    hunk_new_count_ = before_.size();
    for (const Line& line : before_) PutLine(body_, ' ', line);
  }
  // These lines are now in body_, written just above or by Unchanged while the hunk was open; if
  // kept, they could appear again in the next hunk.
  before_.clear();
  after_change_.clear();
  PutLine(removed_, '-', old_line);
  ++hunk_old_count_;
  ++old_lines_;
  for (const Line& line : new_lines) {
    PutLine(added_, '+', line);
    ++hunk_new_count_;
    ++new_lines_count_;
  }
  new_lines.clear();
  CheckHeld();
}

void FilePatch::FlushBlock() {
  body_ += removed_;
  body_ += added_;
  removed_.clear();
  added_.clear();
}

void FilePatch::CloseHunk(std::size_t trailing) {
  if (too_large_) return;
  FlushBlock();
  if (after_change_.size() > trailing) {
    // With seven lines after the change and trailing 3, cut is 4 and body_ goes back to its size
    // after the third. trailing is not 0 here: Unchanged passes 3, and Finish passes 0 only when
    // there are no such lines.
    std::size_t cut = after_change_.size() - trailing;
    body_.resize(after_change_[trailing - 1]);
    hunk_old_count_ -= cut;
    hunk_new_count_ -= cut;
  }
  if (hunks_ == 0) {
    for (const char* side : {"--- ", "+++ "}) {
      if (style_.colour) out_ += kBold;
      out_ += side;
      out_ += PatchPathText(std::string(side[0] == '-' ? "a/" : "b/") + path_text_);
      if (style_.colour) out_ += kPlain;
      out_ += '\n';
    }
  }
  if (style_.colour) out_ += kCyan;
  out_ += "@@ -";
  AppendRange(out_, hunk_old_start_, hunk_old_count_);
  out_ += " +";
  AppendRange(out_, hunk_new_start_, hunk_new_count_);
  out_ += " @@";
  if (style_.colour) out_ += kPlain;
  out_ += '\n';
  out_ += body_;
  body_.clear();
  after_change_.clear();
  hunk_open_ = false;
  ++hunks_;
}

void FilePatch::Finish() {
  if (too_large_) return;
  // line_changed_ counts by itself, as a replacement can stand on a line with no old bytes.
  if (!old_line_.empty() || line_oversized_ || line_changed_) EndLine(false);
  if (too_large_) return;
  if (hunk_open_) CloseHunk(std::min(kContext, after_change_.size()));
}

void FilePatch::PutLine(std::string& to, char sign, const Line& line) const {
  bool coloured = style_.colour && sign != ' ';
  if (coloured) to += sign == '-' ? kRed : kGreen;
  to += sign;
  if (style_.for_terminal) {
    AppendShown(to, line.text, line.lf && line.text.ends_with('\r'));
  } else {
    to += line.text;
  }
  if (coloured) to += kPlain;
  to += '\n';
  if (!line.lf) to += kNoNewline;
}

}  // namespace app
