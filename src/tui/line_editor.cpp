// The line editor's state machine, its key table and its drawing into video memory.
#include "tui/line_editor.h"

#include <algorithm>
#include <string_view>

#include "support/console.h"
#include "support/runtime_keys.h"
#include "tui/cursor.h"

namespace tui {
namespace {

constexpr std::uint8_t kNoKey = 0x01;

// Extended keys, by the scan code that follows 00h.
constexpr std::uint8_t kScanShiftTab = 0x0F;
constexpr std::uint8_t kScanHome = 0x47;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanEnd = 0x4F;
constexpr std::uint8_t kScanIns = 0x52;
constexpr std::uint8_t kScanDel = 0x53;

constexpr std::uint8_t kBackspace = 0x08;

bool AfterText(const EditState& state) { return state.pos > state.count; }

// One place on: the cursor moves right in the field, or the view scrolls under it in the
// last cell.
void StepForward(EditState& state) {
  ++state.pos;
  if (state.col < state.width) {
    ++state.col;
  } else {
    ++state.first;
  }
}

// Shows the cursor in the shape of the mode typing will use, so that the first Ins always
// switches to the other one.
void ShowModeCursor() {
  RestoreCursor();
  if (!InsertMode()) SetOverwriteCursor();
}

enum class Outcome { kGoOn, kEnd };

Outcome HandlePlainKey(EditState& state, std::uint8_t code) {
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
  if (state.count == support::kTextCapacity) return false;
  if (insert) {
    std::copy_backward(state.buf.begin() + state.pos, state.buf.begin() + state.count + 1,
                       state.buf.begin() + state.count + 2);
    state.buf[state.pos] = ch;
    ++state.count;
  } else {
    if (AfterText(state)) ++state.count;
    state.buf[state.pos] = ch;
  }
  StepForward(state);
  return true;
}

void EditBackspace(EditState& state) {
  if (state.pos == 1) return;
  std::copy(state.buf.begin() + state.pos, state.buf.begin() + state.count + 1,
            state.buf.begin() + state.pos - 1);
  state.buf[state.count] = 0;
  --state.count;
  --state.pos;
  // In a scrolled field the text moves right under the cursor, which stays on its character.
  if (state.first > 1) {
    --state.first;
  } else {
    --state.col;
  }
}

void EditDelete(EditState& state) {
  if (AfterText(state)) return;
  std::copy(state.buf.begin() + state.pos + 1, state.buf.begin() + state.count + 1,
            state.buf.begin() + state.pos);
  state.buf[state.count] = 0;
  --state.count;
}

void EditLeft(EditState& state) {
  if (state.count == 0) return;
  if (state.col > 1) {
    --state.pos;
    --state.col;
  } else if (state.first > 1) {
    --state.first;
    --state.pos;
  }
}

void EditRight(EditState& state) {
  if (AfterText(state)) return;
  StepForward(state);
}

void EditHome(EditState& state) {
  state.pos = 1;
  state.col = 1;
  state.first = 1;
}

void EditEnd(EditState& state) {
  state.pos = state.count + 1;
  if (state.count < state.width) {
    state.col = static_cast<std::uint8_t>(state.count + 1);
    state.first = 1;
  } else {
    state.col = state.width;
    state.first = static_cast<std::uint8_t>(state.count - state.width + 2);
  }
}

void RedrawField(const EditState& state) {
  const int row = ScreenRow(1);
  PutChar(ScreenColumn(0), row, state.first > 1 ? kLeftMarker : ' ');
  const bool text_beyond = state.count > state.first + state.width - 1;
  PutChar(ScreenColumn(static_cast<std::int8_t>(state.width + 1)), row,
          text_beyond ? kRightMarker : ' ');
  for (int j = 1; j <= state.width; ++j) {
    const int index = state.first + j - 1;
    PutChar(ScreenColumn(static_cast<std::int8_t>(j)), row,
            index <= state.count ? state.buf[index] : ' ');
  }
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
