/*
 * Draws the run's progress into one text window. OpenStatusWindow lays down the fixed labels and
 * their colours once, and the Show functions then overwrite only their own cells. Texts are padded
 * to the full width of their field, so that a shorter one leaves nothing of a longer one before
 * it. No function checks that the window is open; the caller keeps that order.
 */
#include "app/status_window.h"

#include <string>

#include "tui/screen.h"
#include "tui/window_stack.h"

namespace app {
namespace {

constexpr int kPathWidth = 76;
constexpr int kCounterWidth = 10;
constexpr int kMatchWidth = 70;
constexpr std::uint8_t kWindowAttr = 0x1F;
constexpr std::uint8_t kFrameAttr = 0x1E;
constexpr std::uint8_t kCounterAttr = 0x1B;
constexpr std::uint8_t kLineAttr = 0x70;
constexpr std::uint8_t kMatchAttr = 0x74;

// Turns true with the first OpenStatusWindow and stays so after CloseStatusWindow.
bool window_shown = false;

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

void ShowCounter(int column, std::int64_t value) {
  // A count wider than its field would run into the next label.
  std::string text = Padded(std::to_string(value), kCounterWidth);
  tui::PutText(column, 13, std::string_view(text).substr(0, kCounterWidth));
}

}  // namespace

void OpenStatusWindow() {
  window_shown = true;
  tui::OpenWindow(1, 10, 80, 21, kWindowAttr, kFrameAttr, 1);
  tui::PutText(2, 13, "Line: 0");
  tui::FillAttr(9, 13, 10, kCounterAttr);
  tui::PutText(22, 13, "Changes: 0");
  tui::FillAttr(32, 13, 10, kCounterAttr);
  tui::PutText(44, 13, "Total: 0");
  tui::FillAttr(52, 13, 10, kCounterAttr);
  tui::PutText(2, kFromRow, "From:");
  tui::PutText(2, kToRow, "  To:");
  tui::FillRectAttr(8, kFromRow, 78, kToRow, kLineAttr);
}

void CloseStatusWindow() { tui::CloseWindow(); }

bool StatusWindowShown() { return window_shown; }

void ShowPath(std::string_view path) {
  std::string shown;
  // A long path loses its head: of 100 bytes the last 73 follow the three dots, 76 in all.
  if (path.size() > kPathWidth) {
    shown = "...";
    shown += path.substr(path.size() - (kPathWidth - 3));
  } else {
    shown = Padded(std::string(path), kPathWidth);
  }
  tui::PutText(2, 11, shown);
}

void ShowLineNumber(std::uint64_t line_number) {
  ShowCounter(8, static_cast<std::int64_t>(line_number));
}
void ShowFileChanges(std::int32_t changes) { ShowCounter(31, changes); }
void ShowTotalChanges(std::int32_t changes) { ShowCounter(51, changes); }

void ShowMatch(std::string_view text, int row, std::size_t pos, std::size_t len) {
  // pos is 0-based here; the shift rule counts from 1.
  std::size_t first = pos + 1;
  // A match far to the right is brought to place 10. With pos 69 and len 5, first is 70 and 75
  // exceeds 60, so 60 bytes go from the front. Unshifted, first is at most 60, so room below
  // cannot wrap.
  if (first + len > 60 && first > 10) {
    text.remove_prefix(first - 10);
    first = 10;
  }
  std::string shown = Padded(std::string(text.substr(0, kMatchWidth)), kMatchWidth);
  tui::PutTextAttr(8, row, kLineAttr, shown);
  if (len == 0) return;
  // The highlight may not run past the field's last cell, column 78.
  std::size_t room = kMatchWidth + 1 - first;
  tui::FillAttr(static_cast<int>(first + 8), row, static_cast<int>(len < room ? len : room),
                kMatchAttr);
}

void ClearMatchRows() { tui::BlankRect(8, kFromRow, 78, kToRow, kLineAttr); }

}  // namespace app
