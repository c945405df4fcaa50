// Running the focused control of a form: a text field through the line editor, a check box and
// a button by polling the BIOS keyboard for 16-bit key codes.
#include <cstdint>

#include "support/console.h"
#include "tui/cursor.h"
#include "tui/form.h"
#include "tui/keyboard.h"
#include "tui/line_editor.h"
#include "tui/screen.h"

namespace tui {
namespace {

constexpr std::uint16_t kCodeTab = 0x0F09;
constexpr std::uint16_t kCodeShiftTab = 0x0F00;
constexpr std::uint16_t kCodeEnter = 0x1C0D;
constexpr std::uint16_t kCodeSpace = 0x3920;
constexpr std::uint16_t kCodeEsc = 0x011B;
// The separate cursor block's arrows; the numeric pad's (4800h, 5000h) do not move.
constexpr std::uint16_t kCodeUp = 0x48E0;
constexpr std::uint16_t kCodeDown = 0x50E0;

constexpr std::uint8_t kKeyNone = 0x00;
constexpr std::uint8_t kKeyTab = 0x09;
constexpr std::uint8_t kKeyEnter = 0x0D;
constexpr std::uint8_t kKeyShiftTab = 0x0F;
constexpr std::uint8_t kKeyEsc = 0x1B;
constexpr std::uint8_t kKeyToggled = 0x20;

// The next key code when one is waiting, else 0: the controls poll.
std::uint16_t PollExtKey() { return ExtKeyWaiting() ? ReadExtKey() : 0; }

}  // namespace

support::CountedString EditField(Form& form, std::uint8_t index,
                                 const support::CountedString& value, std::uint8_t& key) {
  if (index < 1 || index > form.text_count) return value;
  FormTextField& field = *form.text_fields[index - 1];
  // The box without its end cells is the editor's field; the end cells are its marker cells.
  support::CountedString text =
      EditLine(static_cast<std::uint8_t>(field.x + 1), static_cast<std::uint8_t>(field.y + 1),
               static_cast<std::uint8_t>(field.width - 2), FieldAttr, value, key);
  field.value = text;
  return text;
}

bool RunCheckBox(Form& form, std::uint8_t index, std::uint8_t& key) {
  if (index < 1 || index > form.check_count) return false;
  FormCheckBox& box = *form.check_boxes[index - 1];
  const std::uint8_t first_box = form.check_boxes[0]->focus_index;
  const std::uint8_t last_box = form.check_boxes[form.check_count - 1]->focus_index;

  RestoreCursor();
  support::MoveCursor(box.x + 18 - ScreenColumn(0), box.y - ScreenRow(0));
  for (bool leave = false; !leave;) {
    key = kKeyNone;
    leave = true;
    switch (PollExtKey()) {
      case kCodeTab:
        key = kKeyTab;
        form.focus = last_box;  // NextFocus then goes past the group
        break;
      case kCodeEnter:
      case kCodeSpace:
        key = kKeyToggled;
        box.marked = !box.marked;
        DrawCheckMark(box);
        break;
      case kCodeShiftTab:
        key = kKeyShiftTab;
        form.focus = first_box;
        break;
      case kCodeUp:
        form.focus = form.focus == first_box ? last_box : form.focus - 1;
        break;
      case kCodeDown:
        form.focus = form.focus == last_box ? first_box : form.focus + 1;
        break;
      case kCodeEsc:
        key = kKeyEsc;
        break;
      default:
        leave = false;
        break;
    }
  }
  DrawCheckMark(box);
  HideCursor();
  return box.marked;
}

void RunButton(Form& form, std::uint8_t index, bool& pressed, std::uint8_t& key) {
  if (index < 1 || index > form.button_count) return;
  FormButton& button = *form.buttons[index - 1];
  DrawButton(button, true);
  for (;;) {
    key = kKeyNone;
    switch (PollExtKey()) {
      case kCodeTab:
        key = kKeyTab;
        break;
      case kCodeEnter:
        key = kKeyEnter;
        break;
      case kCodeShiftTab:
        key = kKeyShiftTab;
        break;
      case kCodeEsc:
        key = kKeyEsc;
        break;
      default:
        continue;
    }
    break;
  }
  if (key == kKeyEnter) pressed = true;
  DrawButton(button, false);
}

}  // namespace tui
