// The status window of the run: the file being searched (row 11), the line number, the changes
// in this file and in the run (row 13), and each line before and after a change (rows 15, 16).
// The prompts use rows 18 and 19 and " Press any key to exit " row 20. The path and the three
// counters are kept as values and drawn when they can be seen: before a frame is presented,
// before a key is waited for, and before a window opens over this one (pending_drawing.h); the
// rows of a change are drawn at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace app {

inline constexpr int kFromRow = 15;
inline constexpr int kToRow = 16;

// Opens the window and writes its fixed texts and colours.
void OpenStatusWindow();
void CloseStatusWindow();
// The window was opened: the run got under way, and its counters are the run's result.
bool StatusWindowShown();

// The path on row 11, padded over a longer name before it; a path too long for the row shows
// its end, where the file's own name is.
void ShowPath(std::string_view path);
void ShowLineNumber(std::uint64_t line_number);
void ShowFileChanges(std::int32_t changes);
void ShowTotalChanges(std::int32_t changes);

// A line on the From or To row with len characters from pos (0-based) highlighted, shifted so
// that a match far to the right can be seen, and kept inside the window.
void ShowMatch(std::string_view text, int row, std::size_t pos, std::size_t len);
// Both rows blank again.
void ClearMatchRows();

}  // namespace app
