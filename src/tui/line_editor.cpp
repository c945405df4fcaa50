// The line editor's state machine, its key table and its drawing into video memory.
#include "tui/line_editor.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/key_codes.h"
#include "platform/text_layer.h"
#include "platform/utf8.h"
#include "support/console.h"
#include "support/runtime_keys.h"
#include "tui/cursor.h"

namespace tui {
namespace {

constexpr std::uint8_t kNoKey = 0x01;

// Extended keys, by the scan code that follows 00h.
constexpr std::uint8_t kScanShiftTab = platform::KeyScan(platform::kKeyShiftTab);
constexpr std::uint8_t kScanHome = platform::KeyScan(platform::kKeyHome);
constexpr std::uint8_t kScanLeft = platform::KeyScan(platform::kKeyLeft);
constexpr std::uint8_t kScanRight = platform::KeyScan(platform::kKeyRight);
constexpr std::uint8_t kScanEnd = platform::KeyScan(platform::kKeyEnd);
constexpr std::uint8_t kScanIns = platform::KeyScan(platform::kKeyInsert);
constexpr std::uint8_t kScanDel = platform::KeyScan(platform::kKeyDelete);

constexpr std::uint8_t kBackspace = platform::KeyCharacter(platform::kKeyBackspace);

bool AfterText(const EditState& state) { return state.pos > state.count; }

std::string_view Text(const EditState& state) {
  return {reinterpret_cast<const char*>(state.buf.data() + 1), state.count};
}

// The character at index i (1-based) as the field takes it: with UTF-8 text a well-formed
// character is one, however many bytes; it takes the cells the screen gives it (a character
// the screen shows byte by byte, one a byte). Every other byte is a character of one cell.
struct FieldChar {
  int length = 1;
  int width = 1;
};

FieldChar CharAt(const EditState& state, int i) {
  if (i > state.count || !platform::Utf8Text()) return {};
  std::string_view text = Text(state);
  const auto at = static_cast<std::size_t>(i - 1);
  platform::Utf8Char ch =
      platform::DecodeUtf8(text.data() + at, std::min<std::size_t>(4, text.size() - at));
  if (ch.length <= 1) return {};
  OutsideChar shown = OutsideCharAt(text, at);
  int length = static_cast<int>(ch.length);
  return {length, shown.layered ? shown.width : length};
}

// Where the character ends that ends just before index i.
int PreviousStart(const EditState& state, int i) {
  for (int back = 2; back <= 4 && i - back >= 1; ++back) {
    if (CharAt(state, i - back).length == back) return i - back;
  }
  return i - 1;
}

// Cells of the characters from index `from` up to index `to`.
int Cells(const EditState& state, int from, int to) {
  int cells = 0;
  for (int i = from; i < to;) {
    FieldChar ch = CharAt(state, i);
    cells += ch.width;
    i += ch.length;
  }
  return cells;
}

// The view scrolled just so far that the cursor's character shows whole, and col set from it.
void Fit(EditState& state) {
  if (state.pos < state.first) state.first = static_cast<std::uint8_t>(state.pos);
  const int cursor_width = AfterText(state) ? 1 : CharAt(state, state.pos).width;
  while (state.first < state.pos &&
         Cells(state, state.first, state.pos) + cursor_width > state.width) {
    state.first = static_cast<std::uint8_t>(state.first + CharAt(state, state.first).length);
  }
  state.col = static_cast<std::uint8_t>(Cells(state, state.first, state.pos) + 1);
}

// The earliest first index from which the text up to `to` takes at most `cells` cells.
int FirstShowing(const EditState& state, int to, int cells) {
  int first = to;
  while (first > 1 && Cells(state, PreviousStart(state, first), to) <= cells) {
    first = PreviousStart(state, first);
  }
  return first;
}

void RemoveBytes(EditState& state, int at, int length) {
  std::copy(state.buf.begin() + at + length, state.buf.begin() + state.count + 1,
            state.buf.begin() + at);
  std::fill(state.buf.begin() + state.count + 1 - length, state.buf.begin() + state.count + 1, 0);
  state.count = static_cast<std::uint8_t>(state.count - length);
}

// Shows the cursor in the shape of the mode typing will use, so that the first Ins always
// switches to the other one.
void ShowModeCursor() {
  RestoreCursor();
  if (!InsertMode()) SetOverwriteCursor();
}

enum class Outcome { kGoOn, kEnd };

// The bytes after a typed character's first, which the keyboard queues with it; a character
// that comes cut short, or a byte that begins none, is dropped.
bool GatherCharacter(std::uint8_t lead, std::string& character, std::uint8_t& next) {
  next = kNoKey;
  const std::size_t length = platform::Utf8LeadLength(lead);
  if (length == 0) return false;
  character.assign(1, static_cast<char>(lead));
  while (character.size() < length) {
    ReadEditKey(next);
    if (next == kNoKey || !platform::IsUtf8Continuation(next)) return false;
    character += static_cast<char>(next);
    next = kNoKey;
  }
  return platform::DecodeUtf8(character.data(), character.size()).length == length;
}

Outcome HandlePlainKey(EditState& state, std::uint8_t& code);

// A typed byte beyond ASCII: with UTF-8 text, a character's first byte, typed whole. The key
// that cuts a character short is a key of its own, and code becomes that key, so that one that
// ends the edit is its exit key; an extended one is dropped, its scan code with it.
Outcome HandleTypedUtf8(EditState& state, std::uint8_t& code) {
  std::string character;
  std::uint8_t next = kNoKey;
  if (GatherCharacter(code, character, next) && EditTypeText(state, character, InsertMode())) {
    RedrawField(state);
  }
  code = next;
  if (next == kNoKey) return Outcome::kGoOn;
  if (next == 0) {
    ReadEditKey(code);  // the scan code, held back by the console
    return Outcome::kGoOn;
  }
  return HandlePlainKey(state, code);
}

Outcome HandlePlainKey(EditState& state, std::uint8_t& code) {
  if (code >= 0x80 && platform::Utf8Text()) return HandleTypedUtf8(state, code);
  switch (code) {
    case kEditTab:
    case kEditCtrlL:
    case kEditEnter:
    case kEditEsc:
      return Outcome::kEnd;
    case kBackspace:
      EditBackspace(state);
      RedrawField(state);
      return Outcome::kGoOn;
    default:
      if (code >= 0x20 && EditType(state, code, InsertMode())) RedrawField(state);
      return Outcome::kGoOn;
  }
}

Outcome HandleExtendedKey(EditState& state, std::uint8_t scan) {
  switch (scan) {
    case kScanShiftTab:
      return Outcome::kEnd;
    case kScanHome:
      EditHome(state);
      RedrawField(state);
      break;
    case kScanLeft:
      if (state.count == 0) break;
      EditLeft(state);
      RedrawField(state);
      break;
    case kScanRight:
      if (AfterText(state)) break;
      EditRight(state);
      RedrawField(state);
      break;
    case kScanEnd:
      EditEnd(state);
      RedrawField(state);
      break;
    case kScanIns:
      ToggleInsertCursor();
      break;
    case kScanDel:
      if (AfterText(state)) break;
      EditDelete(state);
      RedrawField(state);
      break;
    default:
      break;
  }
  return Outcome::kGoOn;
}

}  // namespace

bool EditType(EditState& state, std::uint8_t ch, bool insert) {
  const char byte = static_cast<char>(ch);
  return EditTypeText(state, std::string_view(&byte, 1), insert);
}

bool EditTypeText(EditState& state, std::string_view character, bool insert) {
  if (state.count == support::kTextCapacity || character.empty()) return false;
  const int length = static_cast<int>(character.size());
  // Overwriting takes out the whole character under the cursor.
  const int taken = insert || AfterText(state) ? 0 : CharAt(state, state.pos).length;
  if (state.count - taken + length > static_cast<int>(support::kTextCapacity)) return false;
  if (taken > 0) RemoveBytes(state, state.pos, taken);
  std::copy_backward(state.buf.begin() + state.pos, state.buf.begin() + state.count + 1,
                     state.buf.begin() + state.count + 1 + length);
  std::copy(character.begin(), character.end(), state.buf.begin() + state.pos);
  state.count = static_cast<std::uint8_t>(state.count + length);
  state.pos += length;
  Fit(state);
  return true;
}

void EditBackspace(EditState& state) {
  if (state.pos == 1) return;
  const int old_col = state.col;
  const int start = PreviousStart(state, state.pos);
  RemoveBytes(state, start, state.pos - start);
  state.pos = start;
  // In a scrolled field the text moves right under the cursor, which stays on its character.
  if (state.first > 1) {
    state.first = static_cast<std::uint8_t>(FirstShowing(state, state.pos, old_col - 1));
  }
  Fit(state);
}

void EditDelete(EditState& state) {
  if (AfterText(state)) return;
  RemoveBytes(state, state.pos, CharAt(state, state.pos).length);
  Fit(state);
}

void EditLeft(EditState& state) {
  if (state.count == 0 || state.pos == 1) return;
  state.pos = PreviousStart(state, state.pos);
  Fit(state);
}

void EditRight(EditState& state) {
  if (AfterText(state)) return;
  state.pos += CharAt(state, state.pos).length;
  Fit(state);
}

void EditHome(EditState& state) {
  state.pos = 1;
  state.col = 1;
  state.first = 1;
}

void EditEnd(EditState& state) {
  state.pos = state.count + 1;
  state.first = static_cast<std::uint8_t>(FirstShowing(state, state.pos, state.width - 1));
  Fit(state);
}

void RedrawField(const EditState& state) {
  const int row = ScreenRow(1);
  PutChar(ScreenColumn(0), row, state.first > 1 ? kLeftMarker : ' ');
  // The characters from `first` that fit whole; a wide one that does not leaves a blank.
  int used = 0;
  int index = state.first;
  std::string_view text = Text(state);
  while (index <= state.count) {
    FieldChar ch = CharAt(state, index);
    if (used + ch.width > state.width) break;
    PutOutsideText(
        ScreenColumn(static_cast<std::int8_t>(used + 1)) - 1, row,
        text.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(ch.length)),
        ch.width);
    used += ch.width;
    index += ch.length;
  }
  for (int j = used + 1; j <= state.width; ++j) {
    PutChar(ScreenColumn(static_cast<std::int8_t>(j)), row, ' ');
  }
  const bool text_beyond = index <= state.count;
  PutChar(ScreenColumn(static_cast<std::int8_t>(state.width + 1)), row,
          text_beyond ? kRightMarker : ' ');
  support::MoveCursor(state.col, 1);
}

void ReadEditKey(std::uint8_t& code) {
  code = kNoKey;
  if (support::KeyWaiting()) code = support::ReadKeyCode();
}

support::CountedString EditLine(std::uint8_t x, std::uint8_t y, std::uint8_t width,
                                std::uint8_t attr, const support::CountedString& text,
                                std::uint8_t& exit_key) {
  EditState state;
  state.x = x;
  state.y = y;
  state.width = std::max<std::uint8_t>(width, 2);
  state.attr = attr;
  state.count = static_cast<std::uint8_t>(std::min(text.size(), support::kTextCapacity));
  std::copy_n(text.view().begin(), state.count, state.buf.begin() + 1);

  state.was_cursor_visible = CursorVisible();
  state.saved_window = SaveTextWindow();

  support::SetTextWindow(state.x, state.y, state.x + state.width - 1, state.y);
  support::CurrentAttr() = state.attr;
  support::ClearTextWindow();
  ShowModeCursor();

  EditEnd(state);
  RedrawField(state);

  for (;;) {
    ReadEditKey(exit_key);
    if (exit_key == kNoKey) continue;
    Outcome outcome;
    if (exit_key == 0) {
      ReadEditKey(exit_key);  // the scan code, held back by the console
      outcome = HandleExtendedKey(state, exit_key);
    } else {
      outcome = HandlePlainKey(state, exit_key);
    }
    if (outcome == Outcome::kEnd) break;
  }

  support::CountedString result;
  if (exit_key != kEditEsc) {
    result = std::string_view(reinterpret_cast<const char*>(state.buf.data() + 1), state.count);
  }
  if (!state.was_cursor_visible) HideCursor();
  RestoreTextWindow(state.saved_window);
  return result;
}

}  // namespace tui
