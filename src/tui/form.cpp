// Building a form: the control records on the heap, their drawing, the focus order and the
// release of the records.
#include "tui/form.h"

#include <new>
#include <string_view>

#include "platform/heap_arena.h"
#include "platform/key_codes.h"
#include "support/heap_guard.h"
#include "tui/screen.h"

namespace tui {
namespace {

// The codes with which a control is left, as the line editor leaves them.
constexpr std::uint8_t kTab = platform::KeyCharacter(platform::kKeyTab);
constexpr std::uint8_t kEnter = platform::KeyCharacter(platform::kKeyEnter);
constexpr std::uint8_t kShiftTab = platform::KeyScan(platform::kKeyShiftTab);
constexpr std::uint8_t kEsc = platform::KeyCharacter(platform::kKeyEscape);

constexpr std::string_view kLowerHalfBlock = "\xDC";
constexpr std::string_view kUpperHalfBlock = "\xDF";
constexpr std::string_view kMoreText = "\x10";

// The record in a block from the heap guard; null when the block was refused.
template <typename Record>
Record* NewRecord() {
  // Placement new needs a block aligned for the record, and the heap's granule is the alignment
  // counted on.
  static_assert(alignof(Record) <= platform::kHeapGranule);
  static_assert(sizeof(Record) <= 0xFFFF);
  void* block = nullptr;
  if (!support::SafeGetMem(block, sizeof(Record))) return nullptr;
  return new (block) Record();
}

template <typename Record>
void DeleteRecord(Record*& record) {
  // Unused slots are null, so FreeForm can walk whole arrays without looking at the counts.
  if (record == nullptr) return;
  record->~Record();
  void* block = record;
  support::SafeFreeMem(block, sizeof(Record));
  // A cleared slot makes a second FreeForm harmless.
  record = nullptr;
}

}  // namespace

void InitForm(Form& form, std::uint8_t& key) {
  // The old record pointers are overwritten, not released, so a form that holds controls goes
  // through FreeForm first.
  form = Form{};
  key = kEnter;
}

void AddTextField(Form& form, std::uint8_t x, std::uint8_t y, std::uint8_t width,
                  const support::CountedString& label, const support::CountedString& value) {
  if (form.text_count == kMaxTextFields) return;
  FormTextField* field = NewRecord<FormTextField>();
  if (field == nullptr) return;
  // Slot, count and focus number are taken only once the record exists, so a refused block leaves
  // no null gap below text_count.
  form.text_fields[form.text_count++] = field;
  field->x = x;
  field->y = y;
  field->width = width;
  field->label = label;
  field->value = value;
  field->focus_index = ++form.control_count;

  // PutTextAttr begins one column after its argument and FillAttr at its argument, hence x - 1
  // here and plain x below for the same left edge.
  PutTextAttr(x - 1, y, LabelAttr, label.view());
  FillAttr(x, y + 1, width, FieldAttr);
  FillAttr(x, y + 1, 1, FieldEndAttr);
  FillAttr(x + width - 1, y + 1, 1, FieldEndAttr);
  // The two end cells hold no text: width 10 leaves 8 cells, and a width below 2 leaves none
  // instead of a negative count.
  const int room = width >= 2 ? width - 2 : 0;
  if (OutsideCells(value.view()) > room) {
    // With x = 5 and width 10 the box covers columns 5 to 14; the marker lands in 14 and the text
    // in 6 to 13.
    PutText(x + width - 2, y + 1, kMoreText);
    PutOutsideText(x, y + 1, value.view(), room);
  } else if (!value.empty()) {
    PutOutsideText(x, y + 1, value.view(), room);
  }
}

void AddCheckBox(Form& form, std::uint8_t x, std::uint8_t y, const support::CountedString& label,
                 bool marked) {
  if (form.check_count == kMaxCheckBoxes) return;
  FormCheckBox* box = NewRecord<FormCheckBox>();
  if (box == nullptr) return;
  form.check_boxes[form.check_count++] = box;
  box->x = x;
  box->y = y;
  box->label = label;
  box->marked = marked;
  box->focus_index = ++form.control_count;

  PutTextAttr(x, y, LabelAttr, label.view());
  PutTextAttr(x + 16, y, LabelAttr, "[ ]");
  if (marked) PutTextAttr(x + 17, y, MarkAttr, "X");
}

void AddButton(Form& form, std::uint8_t x, std::uint8_t y, const support::CountedString& caption) {
  if (form.button_count == kMaxButtons) return;
  FormButton* button = NewRecord<FormButton>();
  if (button == nullptr) return;
  form.buttons[form.button_count++] = button;
  button->x = x;
  button->y = y;
  // The blanks are part of the stored caption, so DrawButton's length counts them: "OK" becomes "
  // OK ", 4 cells.
  button->caption = " ";
  button->caption.Append(caption.view());
  button->caption.Append(' ');
  button->focus_index = ++form.control_count;
  DrawButton(*button, false);
}

// The shadow lies one column right of the caption and one row down. For " OK " at x = 10 the
// caption fills columns 11 to 14, the lower half block stands in 15, and the upper half blocks run
// from 12 to 15 on the next row.
void DrawButton(const FormButton& button, bool focused) {
  const int n = static_cast<int>(button.caption.size());
  PutTextAttr(button.x, button.y, focused ? ButtonFocusAttr : ButtonAttr, button.caption.view());
  PutTextAttr(button.x + n, button.y, ButtonShadowAttr, kLowerHalfBlock);
  for (int i = 1; i <= n; ++i) {
    PutTextAttr(button.x + i, button.y + 1, ButtonShadowAttr, kUpperHalfBlock);
  }
}

void DrawCheckMark(const FormCheckBox& box) {
  if (box.marked) {
    PutTextAttr(box.x + 17, box.y, MarkAttr, "X");
  } else {
    // The blank takes the label's attribute, so a cleared mark looks as AddCheckBox first drew it.
    PutTextAttr(box.x + 17, box.y, LabelAttr, " ");
  }
}

// RunCheckBox prepares form.focus for this step: on Tab it sets the group's last box, on Shift-Tab
// the first, so that one step from there leaves the group.
std::uint8_t NextFocus(Form& form, std::uint8_t key) {
  switch (key) {
    case kTab:
    case kEnter:
      form.focus = form.focus < form.control_count ? form.focus + 1 : 1;
      break;
    case kShiftTab:
      form.focus = form.focus > 1 ? form.focus - 1 : form.control_count;
      break;
    case kEsc:
      form.focus = 0;
      break;
    default:
      // Up, Down and a toggle in a check box come here with codes 00h and 20h; RunCheckBox has
      // already set the focus they need.
      break;
  }
  return form.focus;
}

void FreeForm(Form& form) {
  for (FormTextField*& field : form.text_fields) DeleteRecord(field);
  for (FormCheckBox*& box : form.check_boxes) DeleteRecord(box);
  for (FormButton*& button : form.buttons) DeleteRecord(button);
}

}  // namespace tui
