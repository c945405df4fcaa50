#include "app/text/file_prescan.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace app {

namespace {

// The text as it comes, a piece at a time.
class PrescanFeed {
 public:
  PrescanFeed(const ScanRule& rule, PrescanReach reach)
      : look_for_nul_(reach == PrescanReach::kWholeText), scan_(rule) {}

  // False once nothing further needs reading.
  bool Take(std::string_view chunk) {
    if (look_for_nul_ && !prescan_.held_nul) {
      const void* ctrl_z = std::memchr(chunk.data(), kCtrlZ, chunk.size());
      std::size_t text_size =
          ctrl_z == nullptr
              ? chunk.size()
              : static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - chunk.data());
      prescan_.held_nul = std::memchr(chunk.data(), '\0', text_size) != nullptr;
      if (ctrl_z != nullptr) text_over_ = true;
    }
    if (!found_) found_ = scan_.Feed(chunk);
    if (scan_.ended_by_ctrl_z()) text_over_ = true;
    return !text_over_ && !(found_ && (!look_for_nul_ || prescan_.held_nul));
  }

  Prescan Finish(bool whole_in_buffer) {
    if (!found_) found_ = scan_.Finish();
    if (found_) {
      prescan_.result = PrescanResult::kOccurrence;
    } else {
      prescan_.lines = scan_.lines();
    }
    prescan_.whole_in_buffer = whole_in_buffer;
    return prescan_;
  }

 private:
  const bool look_for_nul_;
  TextScan scan_;
  Prescan prescan_;
  bool found_ = false;
  bool text_over_ = false;
};

}  // namespace

namespace {

constexpr std::uint64_t kMostUnsizedBytes = 64 * 1024 * 1024;

}  // namespace

Prescan PrescanFile(platform::HostFile& input, std::uint64_t size, char* buffer,
                    std::size_t buffer_size, const ScanRule& rule, PrescanReach reach) {
  PrescanFeed feed(rule, reach);
  bool whole_in_buffer = false;
  std::uint64_t total = 0;
  // Reading stops at the size the open file had: one read for most files, not two. A file
  // that grows meanwhile is caught before its replacement. One whose size reads 0 (those of
  // /proc and /sys) is read to its end, up to a bound: some never end.
  const std::uint64_t most = size > 0 ? size : kMostUnsizedBytes;
  while (total < most) {
    std::size_t got = 0;
    if (int error = input.Read(buffer, buffer_size, got); error != 0) {
      return {PrescanResult::kReadFailed, 0, error, false, false};
    }
    if (got == 0) break;
    whole_in_buffer = total == 0 && got == size;
    total += got;
    if (!feed.Take(std::string_view(buffer, got))) return feed.Finish(whole_in_buffer);
  }
  if (size == 0 && total >= most) return {PrescanResult::kReadFailed, 0, EFBIG, false, false};
  return feed.Finish(whole_in_buffer);
}

Prescan PrescanText(std::string_view whole, const ScanRule& rule, PrescanReach reach) {
  PrescanFeed feed(rule, reach);
  if (!whole.empty()) feed.Take(whole);
  return feed.Finish(true);
}

PrescanReach PrescanReachFor(const RunPlan& run) {
  // A report's entries wait for the file's change to land, so they can still be dropped
  // when the copy meets a NUL late in the text.
  return run.automatic ? PrescanReach::kFirstOccurrence : PrescanReach::kWholeText;
}

}  // namespace app
