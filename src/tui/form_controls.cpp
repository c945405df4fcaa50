// Running the focused control of a form: a text field through the line editor, a check box and
// a button by polling the BIOS keyboard for 16-bit key codes.
#include <cstdint>

#include "platform/key_codes.h"
#include "support/console.h"
#include "tui/cursor.h"
#include "tui/form.h"
#include "tui/keyboard.h"
#include "tui/line_editor.h"
#include "tui/screen.h"

namespace tui {
namespace {

// The codes with which a control is left.
constexpr std::uint8_t kLeftByNone = 0x00;
constexpr std::uint8_t kLeftByTab = platform::KeyCharacter(platform::kKeyTab);
constexpr std::uint8_t kLeftByEnter = platform::KeyCharacter(platform::kKeyEnter);
constexpr std::uint8_t kLeftByShiftTab = platform::KeyScan(platform::kKeyShiftTab);
constexpr std::uint8_t kLeftByEsc = platform::KeyCharacter(platform::kKeyEscape);
constexpr std::uint8_t kLeftToggled = platform::KeyCharacter(platform::kKeySpace);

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
    key = kLeftByNone;
    leave = true;
    switch (PollExtKey()) {
      case platform::kKeyTab:
        key = kLeftByTab;
        form.focus = last_box;  // NextFocus then goes past the group
        break;
      case platform::kKeyEnter:
      case platform::kKeySpace:
        key = kLeftToggled;
        box.marked = !box.marked;
        DrawCheckMark(box);
        break;
      case platform::kKeyShiftTab:
        key = kLeftByShiftTab;
        form.focus = first_box;
        break;
      // The separate cursor block's arrows; the numeric pad's do not move.
      case platform::kKeyUp:
        form.focus = form.focus == first_box ? last_box : form.focus - 1;
        break;
      case platform::kKeyDown:
        form.focus = form.focus == last_box ? first_box : form.focus + 1;
        break;
      case platform::kKeyEscape:
        key = kLeftByEsc;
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
    key = kLeftByNone;
    switch (PollExtKey()) {
      case platform::kKeyTab:
        key = kLeftByTab;
        break;
      case platform::kKeyEnter:
        key = kLeftByEnter;
        break;
      case platform::kKeyShiftTab:
        key = kLeftByShiftTab;
        break;
      case platform::kKeyEscape:
        key = kLeftByEsc;
        break;
      default:
        continue;
    }
    break;
  }
  if (key == kLeftByEnter) pressed = true;
  DrawButton(button, false);
}

}  // namespace tui
