#include "app/screens/status_window.h"

#include <string>

#include "platform/pending_drawing.h"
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

bool window_shown = false;
// The window's place on the window stack: its figures are drawn only while it is on top.
int window_depth = 0;

// The figures of row 11 and row 13, kept as values and drawn only when they can be seen
// (pending_drawing.h): a busy run changes them far more often than a terminal is redrawn.
struct Figures {
  std::string path;
  std::uint64_t line_number = 0;
  std::int32_t file_changes = 0;
  std::int32_t total_changes = 0;
  bool path_due = false;
  bool line_due = false;
  bool file_due = false;
  bool total_due = false;
};
Figures figures;

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

void DrawCounter(int column, std::int64_t value) {
  // A count wider than its field would run into the next label.
  std::string text = Padded(std::to_string(value), kCounterWidth);
  tui::PutText(column, 13, std::string_view(text).substr(0, kCounterWidth));
}

void DrawPath(std::string_view path) {
  // Counted in cells: a name in UTF-8 shows a character a cell, a wide one in two.
  static const std::string blank(kPathWidth, ' ');
  tui::PutText(2, 11, blank);
  if (tui::OutsideCells(path) <= static_cast<int>(kPathWidth)) {
    tui::PutOutsideText(2, 11, path, kPathWidth);
    return;
  }
  // The end, where the file's own name is, as many whole characters as fit after "...".
  const int room = kPathWidth - 3;
  int cells = tui::OutsideCells(path);
  std::size_t start = 0;
  while (cells > room) {
    tui::OutsideChar ch = tui::OutsideCharAt(path, start);
    cells -= ch.width;
    start += ch.length;
  }
  tui::PutText(2, 11, "...");
  tui::PutOutsideText(5, 11, path.substr(start), room);
}

void DrawFigures() {
  if (!window_shown || tui::WindowDepth() != window_depth) return;
  if (figures.path_due) DrawPath(figures.path);
  if (figures.line_due) DrawCounter(8, static_cast<std::int64_t>(figures.line_number));
  if (figures.file_due) DrawCounter(31, figures.file_changes);
  if (figures.total_due) DrawCounter(51, figures.total_changes);
  figures.path_due = figures.line_due = figures.file_due = figures.total_due = false;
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
  window_depth = tui::WindowDepth();
  figures = Figures{};
  platform::SetPendingDrawing(DrawFigures);
}

void CloseStatusWindow() {
  // What was kept back is of no use once the screen beneath is back.
  platform::SetPendingDrawing(nullptr);
  figures = Figures{};
  tui::CloseWindow();
}

bool StatusWindowShown() { return window_shown; }

void ShowPath(std::string_view path) {
  figures.path.assign(path);
  figures.path_due = true;
}

void ShowLineNumber(std::uint64_t line_number) {
  figures.line_number = line_number;
  figures.line_due = true;
}

void ShowFileChanges(std::int32_t changes) {
  figures.file_changes = changes;
  figures.file_due = true;
}

void ShowTotalChanges(std::int32_t changes) {
  figures.total_changes = changes;
  figures.total_due = true;
}

void ShowMatch(std::string_view text, int row, std::size_t pos, std::size_t len) {
  // Everything counts in cells: a character in UTF-8 takes one, a wide one two. The shift rule
  // counts from 1. Only the line's end before the occurrence is read: a line may be very long.
  std::string_view lead = text.substr(0, pos);
  const std::string_view rest = text.substr(pos);
  const auto cells = static_cast<std::size_t>(tui::OutsideCells(rest.substr(0, len)));
  int near = 0;
  std::size_t near_start = tui::OutsideTailStart(lead, 60, near);
  // All of the line before the occurrence, when that takes fewer than 60 cells.
  std::size_t first = near_start == 0 ? static_cast<std::size_t>(near) + 1 : 61;
  std::size_t blanks = 0;  // where a wide character would stand cut in half
  if (first + cells > 60 && first > 10) {
    int kept = 0;
    lead.remove_prefix(tui::OutsideTailStart(lead, 9, kept));
    blanks = 9 - static_cast<std::size_t>(kept);
    first = 10;
  }
  tui::PutTextAttr(8, row, kLineAttr, std::string(kMatchWidth, ' '));
  // The occurrence is drawn from its own first byte, so that it stands in its cell also where
  // it begins inside a character (a search text in another encoding).
  tui::PutOutsideText(static_cast<int>(8 + blanks), row, lead,
                      static_cast<int>(first - 1 - blanks));
  tui::PutOutsideText(static_cast<int>(8 + first - 1), row, rest,
                      static_cast<int>(kMatchWidth - (first - 1)));
  if (len == 0) return;
  // The highlight may not run past the field's last cell, column 78.
  std::size_t room = kMatchWidth + 1 - first;
  tui::FillAttr(static_cast<int>(first + 8), row, static_cast<int>(cells < room ? cells : room),
                kMatchAttr);
}

void ClearMatchRows() { tui::BlankRect(8, kFromRow, 78, kToRow, kLineAttr); }

}  // namespace app
