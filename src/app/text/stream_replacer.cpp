#include "app/text/stream_replacer.h"

#include <algorithm>
#include <cstring>

namespace app {

StreamReplacer::StreamReplacer(const ReplacePlan& plan, const ScanRule& rule)
    : plan_(plan), rule_(rule) {}

char* StreamReplacer::Room(std::size_t bytes) {
  const std::size_t len = plan_.search.size();
  const std::size_t grows = plan_.replacement.size() > len ? plan_.replacement.size() : 0;
  // At most one occurrence every len bytes, each at most `grows` bytes longer.
  const std::size_t most = out_size_ + bytes + (len == 0 ? 0 : (bytes / len + 1) * grows);
  if (out_.size() < most) out_.resize(std::max(most, 2 * out_.size()));
  return out_.data() + out_size_;
}

std::size_t StreamReplacer::Replace(const char* data, std::size_t size, std::size_t start,
                                    bool at_end) {
  const std::size_t len = plan_.search.size();
  const bool whole = plan_.whole_words;
  const char* replacement = plan_.replacement.data();
  const std::size_t replacement_len = plan_.replacement.size();
  // A start whose occurrence, or the character judged after it, may go on in the next buffer
  // is left open until then.
  const std::size_t margin = at_end ? len : len + (whole ? rule_.judge_reach() : 0);
  const std::size_t decided = size >= margin ? size - margin + 1 : 0;  // starts before it
  char* out = Room(size - start);
  std::size_t copied = start;
  std::size_t from = start;
  while (from < decided) {
    std::size_t pos = rule_.FindCandidate(data, size, from, decided - 1);
    if (pos == kNoLine) break;
    if (whole && !rule_.StandsAsWordAt(data, size, pos)) {
      from = pos + len;
      continue;
    }
    std::memcpy(out, data + copied, pos - copied);
    out += pos - copied;
    std::memcpy(out, replacement, replacement_len);
    out += replacement_len;
    if (!altered_ && (replacement_len != len || std::memcmp(data + pos, replacement, len) != 0)) {
      altered_ = true;
    }
    ++accepted_;
    copied = from = pos + len;
  }
  const std::size_t stop = at_end ? size : std::max(from, decided);
  std::memcpy(out, data + copied, stop - copied);
  out += stop - copied;
  out_size_ = static_cast<std::size_t>(out - out_.data());
  return stop;
}

void StreamReplacer::KeepOpen(const char* data, std::size_t size, std::size_t stop) {
  const std::size_t before = std::min(stop, rule_.judge_reach());
  open_.assign(data + stop - before, size - stop + before);
  open_start_ = before;
}

void StreamReplacer::Feed(std::string_view text) {
  if (text.empty()) return;
  if (!rule_.can_match()) {
    std::memcpy(Room(text.size()), text.data(), text.size());
    out_size_ += text.size();
    return;
  }
  // The bytes left open, joined to enough of this buffer that from where the joint stops,
  // this buffer holds on its own the bytes a judgement reads before a start.
  const std::size_t reach = rule_.judge_reach();
  const std::size_t joined = std::min(text.size(), plan_.search.size() + 2 * reach + 64);
  joint_.assign(open_);
  joint_.append(text.substr(0, joined));
  std::size_t stop = Replace(joint_.data(), joint_.size(), open_start_, false);
  if (joined == text.size()) {
    KeepOpen(joint_.data(), joint_.size(), stop);
    return;
  }
  stop = Replace(text.data(), text.size(), stop - open_.size(), false);
  KeepOpen(text.data(), text.size(), stop);
}

void StreamReplacer::Finish() {
  if (rule_.can_match()) Replace(open_.data(), open_.size(), open_start_, true);
  open_.clear();
  open_start_ = 0;
}

void StreamReplacer::LetGo() {
  const std::size_t open = open_.size() - open_start_;
  std::memcpy(Room(open), open_.data() + open_start_, open);
  out_size_ += open;
  open_.clear();
  open_start_ = 0;
}

}  // namespace app
