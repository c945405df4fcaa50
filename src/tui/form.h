// Form controls for a full-screen form: up to four text fields, five check boxes and two
// buttons, each drawn the moment it is added and numbered for keyboard focus in the order of
// adding, across kinds (1 .. control_count). The caller owns the window, the loop and the
// mapping from focus numbers to its data: NextFocus turns the key with which a control was left
// into the next focus number, and the caller runs that control with the operation of its kind.
// Index arguments count within one kind (the second check box is check box 2); check boxes must
// be added one after another, since their keys step the focus inside the group.
//
// Control records are heap blocks taken through the heap guard when added and given back by
// FreeForm. A control beyond its kind's capacity, or whose record is refused, is not added: it
// is not drawn, takes no focus number, and the controls after it number on from the last one
// added.
#pragma once

#include <array>
#include <cstdint>

#include "support/counted_string.h"

namespace tui {

inline constexpr std::uint8_t LabelAttr = 0x1E;         // labels, "[ ]", an empty mark
inline constexpr std::uint8_t MarkAttr = 0x1F;          // the "X" of a set check box
inline constexpr std::uint8_t FieldAttr = 0x70;         // a text field's box and its editor
inline constexpr std::uint8_t FieldEndAttr = 0x74;      // the first and last cell of the box
inline constexpr std::uint8_t ButtonAttr = 0x70;        // a button without the focus
inline constexpr std::uint8_t ButtonFocusAttr = 0x74;   // the button with the focus
inline constexpr std::uint8_t ButtonShadowAttr = 0x10;  // a button's half-block shadow

inline constexpr int kMaxTextFields = 4;
inline constexpr int kMaxCheckBoxes = 5;
inline constexpr int kMaxButtons = 2;

// The label lies on row y from column x; the box on row y + 1, columns x .. x + width - 1, its
// two end cells included (they serve the editor as marker cells).
struct FormTextField {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t width = 0;
  support::CountedString label;
  support::CountedString value;  // as last edited
  std::uint8_t focus_index = 0;
};

// The label from column x + 1 of row y, "[ ]" in columns x + 17 .. x + 19, the mark in x + 18.
struct FormCheckBox {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  support::CountedString label;
  bool marked = false;
  std::uint8_t focus_index = 0;
};

// The caption (stored with a blank before and after it) from column x + 1 of row y.
struct FormButton {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  support::CountedString caption;
  std::uint8_t focus_index = 0;
};

struct Form {
  std::array<FormTextField*, kMaxTextFields> text_fields{};
  std::uint8_t text_count = 0;
  std::array<FormCheckBox*, kMaxCheckBoxes> check_boxes{};
  std::uint8_t check_count = 0;
  std::array<FormButton*, kMaxButtons> buttons{};
  std::uint8_t button_count = 0;
  std::uint8_t control_count = 0;
  std::uint8_t focus = 0;  // 0 before the first NextFocus and after Esc
};

// The form empty; key becomes 0Dh, so that the first NextFocus gives the focus to control 1.
void InitForm(Form& form, std::uint8_t& key);

void AddTextField(Form& form, std::uint8_t x, std::uint8_t y, std::uint8_t width,
                  const support::CountedString& label, const support::CountedString& value);
void AddCheckBox(Form& form, std::uint8_t x, std::uint8_t y, const support::CountedString& label,
                 bool marked);
void AddButton(Form& form, std::uint8_t x, std::uint8_t y, const support::CountedString& caption);

// Tab or Enter: the next control, after the last the first; Shift-Tab: the previous one,
// before the first the last; Esc: 0; any other code: unchanged. Stored in form.focus.
std::uint8_t NextFocus(Form& form, std::uint8_t key);

// Edits value in text field index with the line editor and keeps the result as the field's
// value; key receives the code that ended the edit. The empty text after Esc. An index that
// names no text field edits nothing and gives value back.
support::CountedString EditField(Form& form, std::uint8_t index,
                                 const support::CountedString& value, std::uint8_t& key);
// Puts the cursor on the mark of check box index and polls until the user leaves it: Enter or
// Space toggles it and keeps the focus (key 20h); Tab (09h) and Shift-Tab (0Fh) leave the group
// after its last or before its first box; the cursor block's Up and Down (key 00h) move within
// the group with wrap-around; Esc (1Bh). The cursor is hidden afterwards. The box's state.
bool RunCheckBox(Form& form, std::uint8_t index, std::uint8_t& key);
// Shows button index with the focus and polls until Enter, Tab, Shift-Tab or Esc (key 0Dh,
// 09h, 0Fh, 1Bh); Enter sets pressed, which is otherwise left as it was.
void RunButton(Form& form, std::uint8_t index, bool& pressed, std::uint8_t& key);

// Gives back every control record. The form is not used again without InitForm.
void FreeForm(Form& form);

void DrawButton(const FormButton& button, bool focused);
void DrawCheckMark(const FormCheckBox& box);

}  // namespace tui
