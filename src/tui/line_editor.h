// The line editor: one line of text, up to 255 bytes, edited inside a one-row field of fixed
// width. With UTF-8 text on (platform::Utf8Text) a well-formed character of several bytes is one
// character: typed, stepped over and deleted whole, shown in the cells the screen gives it, and
// never split at the 255-byte limit or at the field's edges; otherwise every byte is a
// character of one cell. The field scrolls sideways when the text is longer than it, and the cell
// just left of the field and the cell just right of it (the marker cells, which the caller leaves
// on the screen) show 11h or 10h while text lies beyond that side. Typing inserts or overwrites as
// InsertMode says; the cursor shows which from the first key on (underline: insert, tall:
// overwrite), and Ins switches. The edit ends on Enter, Esc, Tab, Shift-Tab or Ctrl-L.
//
// Keys are read one character at a time through the console (an extended key as 00h and its
// scan code) and polled, never waited for. The console's text window is the field while the edit
// runs and is put back afterwards; the field keeps its last picture; the cursor is hidden again
// when it was hidden at entry.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/key_codes.h"
#include "support/counted_string.h"
#include "tui/screen.h"

namespace tui {

// Codes that end an edit, as EditLine leaves them in its exit key.
inline constexpr std::uint8_t kEditEnter = platform::KeyCharacter(platform::kKeyEnter);
inline constexpr std::uint8_t kEditEsc = platform::KeyCharacter(platform::kKeyEscape);
inline constexpr std::uint8_t kEditTab = platform::KeyCharacter(platform::kKeyTab);
inline constexpr std::uint8_t kEditShiftTab = platform::KeyScan(platform::kKeyShiftTab);
inline constexpr std::uint8_t kEditCtrlL = platform::KeyCharacter(platform::kKeyCtrlL);

inline constexpr std::uint8_t kLeftMarker = 0x11;
inline constexpr std::uint8_t kRightMarker = 0x10;

// One edit. Indexes are of bytes, each the first of a character. Invariants after every
// action: col - 1 is the cells the characters from first up to pos take, 1 <= col <= width,
// the cursor's character shows whole, and 1 <= pos <= count + 1.
struct EditState {
  std::uint8_t x = 0;      // screen column of the field's first cell
  std::uint8_t y = 0;      // screen row of the field
  std::uint8_t width = 2;  // cells of the field, at least 2
  std::uint8_t attr = 0;
  // buf[1] .. buf[count] is the text; every place after count holds 00h. buf[0] is unused.
  std::array<std::uint8_t, support::kTextCapacity + 1> buf{};
  std::uint8_t count = 0;
  int pos = 1;             // index of the cursor's character; count + 1 is after the text
  std::uint8_t first = 1;  // index of the character in the field's first cell
  std::uint8_t col = 1;    // cursor column inside the field
  bool was_cursor_visible = false;
  WindowCorners saved_window;
};

// Edits text in the field of width cells at screen column x, row y, in attribute attr. The
// result is the edited text, or the empty text when the edit ended with Esc. exit_key receives
// every code read and finally the code of the key that ended the edit (kEditEnter, kEditEsc,
// kEditTab, kEditShiftTab or kEditCtrlL). CurrentAttr is left at attr. A width below 2 is taken
// as 2.
support::CountedString EditLine(std::uint8_t x, std::uint8_t y, std::uint8_t width,
                                std::uint8_t attr, const support::CountedString& text,
                                std::uint8_t& exit_key);

// The pieces of an edit, each keeping the invariants. Typing into a full text (255 bytes) is
// refused, also when it would overwrite, and so is a character whose bytes would not all fit;
// the result tells whether anything changed.
bool EditType(EditState& state, std::uint8_t ch, bool insert);
// One whole character of one or more bytes.
bool EditTypeText(EditState& state, std::string_view character, bool insert);
void EditBackspace(EditState& state);
void EditDelete(EditState& state);
void EditLeft(EditState& state);
void EditRight(EditState& state);
void EditHome(EditState& state);
// Also the placement at entry: the cursor after the text, the text's last width - 1
// characters in view when it does not fit.
void EditEnd(EditState& state);

// Draws the marker cells and the field's characters (attributes untouched) and puts the cursor
// on its column; the console's text window must be the field.
void RedrawField(const EditState& state);

// Never waits: code becomes 01h, or the next code from the console when a key is waiting.
void ReadEditKey(std::uint8_t& code);

}  // namespace tui
