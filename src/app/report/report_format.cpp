#include "app/report/report_format.h"

#include <charconv>

#include "support/strings.h"

namespace app {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kNumberWidth = 6;

}  // namespace

void AppendReportHeader(std::string& out, std::string_view path) {
  // A name may hold any byte: none may end the line early, forge an entry or reach a terminal.
  out.append(support::PrintableText(path));
  out.append(kLineEnd);
  out.append(kLineEnd);
}

void AppendReportEntry(std::string& out, std::uint64_t line_number, std::string_view line_before,
                       std::string_view line_after) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, line_number);
  (void)ec;  // 24 characters hold every 64-bit number
  std::size_t count = static_cast<std::size_t>(end - digits);
  if (count < kNumberWidth) out.append(kNumberWidth - count, ' ');
  out.append(digits, count);
  out.push_back(':');
  out.append(line_before);
  out.append(kLineEnd);
  out.append(kNumberWidth, ' ');
  out.push_back(':');
  out.append(line_after);
  out.append(kLineEnd);
  out.append(kLineEnd);
}

}  // namespace app
