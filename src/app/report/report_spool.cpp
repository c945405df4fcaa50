#include "app/report/report_spool.h"

#include <cstring>
#include <memory>

#include "app/report/report.h"
#include "app/run/passed_over.h"

namespace app {
namespace {

constexpr std::size_t kMostHeld = 1 << 20;
constexpr std::size_t kReadPiece = 64 * 1024;

void PutNumber(std::string& out, std::uint64_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::string& out, std::string_view text) {
  PutNumber(out, text.size());
  out.append(text);
}

// Takes one entry off the front of bytes; false when bytes does not hold a whole one yet.
bool TakeEntry(std::string_view& bytes, std::uint64_t& line_number, std::string_view& before,
               std::string_view& after) {
  std::string_view rest = bytes;
  auto number = [&rest](std::uint64_t& value) {
    if (rest.size() < sizeof value) return false;
    std::memcpy(&value, rest.data(), sizeof value);
    rest.remove_prefix(sizeof value);
    return true;
  };
  auto text = [&](std::string_view& value) {
    std::uint64_t size = 0;
    if (!number(size) || rest.size() < size) return false;
    value = rest.substr(0, size);
    rest.remove_prefix(size);
    return true;
  };
  if (!number(line_number) || !text(before) || !text(after)) return false;
  bytes = rest;
  return true;
}

}  // namespace

void ReportSpool::Add(std::uint64_t line_number, std::string_view line_before,
                      std::string_view line_after) {
  PutNumber(held_, line_number);
  PutText(held_, line_before);
  PutText(held_, line_after);
  ++count_;
  if (held_.size() > kMostHeld) Spill();
}

void ReportSpool::Spill() {
  if (!spilled_.is_open() && !spill_failed_) {
    if (platform::CreateScratchSpace(spilled_) != 0) spill_failed_ = true;
  }
  // Where nothing can be spilled, the entries stay in memory rather than being lost.
  if (spill_failed_) return;
  spilled_.Write(held_);
  spilled_bytes_ += held_.size();
  held_.clear();
}

void ReportSpool::Deliver(std::string_view path) {
  std::int32_t number = 0;
  std::string pending;
  auto deliver_from = [&](std::string_view bytes) {
    std::uint64_t line_number = 0;
    std::string_view before;
    std::string_view after;
    while (TakeEntry(bytes, line_number, before, after))
      WriteReportEntry(path, line_number, ++number, before, after);
    return bytes;  // what is left of an entry cut by the piece's end
  };
  if (spilled_.is_open()) {
    int error = spilled_.Flush();
    auto piece = std::make_unique<char[]>(kReadPiece);
    std::uint64_t offset = 0;
    while (error == 0 && offset < spilled_bytes_) {
      std::size_t got = 0;
      error = spilled_.ReadAt(offset, piece.get(), kReadPiece, got);
      if (error == 0 && got == 0) error = EIO;
      if (error != 0) break;
      offset += got;
      pending.append(piece.get(), got);
      std::string_view rest = deliver_from(pending);
      pending.erase(0, pending.size() - rest.size());
    }
    if (error != 0) {
      NoteRunProblem("some entries of the report could not be read back: " + ErrorText(error));
    }
  }
  deliver_from(held_);
  Discard();
}

void ReportSpool::Discard() {
  held_.clear();
  held_.shrink_to_fit();
  spilled_.Close();
  spilled_bytes_ = 0;
  count_ = 0;
  spill_failed_ = false;
}

}  // namespace app
