// The settings form's window, its controls and the focus loop that maps focus numbers to the
// run's settings.
#include "app/screens/settings_form.h"

#include <array>
#include <cstdint>
#include <string>

#include "app/run/run_settings.h"
#include "app/screens/version.h"
#include "platform/key_codes.h"
#include "support/counted_string.h"
#include "tui/form.h"
#include "tui/screen.h"
#include "tui/window_stack.h"

namespace app {
namespace {

constexpr std::uint8_t kEsc = platform::KeyCharacter(platform::kKeyEscape);

constexpr int kTextFields = 4;
constexpr int kCheckBoxes = 5;
// Focus numbers, in the order the controls are added.
constexpr std::uint8_t kFirstCheckBox = kTextFields + 1;
// The focus numbers count from 1: text fields 1 to 4, check boxes 5 to 9, Okay 10 and Cancel 11.
// The last number is therefore also the count of controls.
constexpr std::uint8_t kOkayButton = kTextFields + kCheckBoxes + 1;
constexpr std::uint8_t kCancelButton = kOkayButton + 1;
constexpr std::uint8_t kControls = kCancelButton;

struct TextControl {
  const char* label;
  support::CountedString RunSettings::*text;
};
// The position in the table decides both the row and the focus number: entry 0 has focus 1.
// Raising kTextFields without adding an entry would still compile and leave a null label and a
// null member pointer at the end.
constexpr std::array<TextControl, kTextFields> kTextControls = {{
    {"Search for:", &RunSettings::search_text},
    {"Replace with:", &RunSettings::replacement_text},
    {"Directories:", &RunSettings::directory_list},
    {"File Specs:", &RunSettings::file_spec_list},
}};

struct FlagControl {
  const char* label;
  std::uint8_t RunSettings::*flag;
};
constexpr std::array<FlagControl, kCheckBoxes> kFlagControls = {{
    {"Exact Case", &RunSettings::exact_case},
    {"Whole Words", &RunSettings::whole_words},
    {"Subdirectories", &RunSettings::subdirectories},
    {"Automatic", &RunSettings::automatic},
    {"Summary Report", &RunSettings::summary_report},
}};

// The order of adding gives the focus numbers, so text fields, check boxes, Okay and Cancel must
// be added in just this order.
void AddControls(tui::Form& form, const RunSettings& settings) {
  for (int i = 0; i < kTextFields; ++i) {
    const TextControl& control = kTextControls[i];
    // Every second row is used: 6, 8, 10 and 12.
    tui::AddTextField(form, 23, static_cast<std::uint8_t>(6 + 2 * i), 35, control.label,
                      settings.*control.text);
  }
  tui::DrawFrame(23, 15, 45, 21, 0x1E, 1);
  for (int i = 0; i < kCheckBoxes; ++i) {
    const FlagControl& control = kFlagControls[i];
    // Rows 16 to 20, which just fill the frame drawn from row 15 to row 21; a sixth box would land
    // on its lower edge.
    tui::AddCheckBox(form, 24, static_cast<std::uint8_t>(16 + i), control.label,
                     settings.*control.flag != 0);
  }
  tui::AddButton(form, 48, 17, " Okay ");
  tui::AddButton(form, 48, 19, "Cancel");
}

}  // namespace

bool SettingsForm(RunSettings& settings) {
  tui::OpenShadowWindow(20, 4, 60, 22, 0x1F, 0x1E, 1);
  tui::PutTextAttr(48, 5, 0x1B, "Zarn v" + std::string(kVersionText));

  tui::Form form;
  std::uint8_t key = 0;
  tui::InitForm(form, key);
  AddControls(form, settings);
  // A control refused for want of memory would shift the focus numbers of all after it onto
  // the wrong settings.
  if (form.control_count != kControls) {
    tui::FreeForm(form);
    tui::CloseWindow();
    return false;
  }

  bool okay_pressed = false;
  bool cancel_pressed = false;
  do {
    // key links the rounds: the control that ran last leaves its closing key there, NextFocus
    // chooses the next control from it, and the loop's condition looks in it for Esc.
    const std::uint8_t n = tui::NextFocus(form, key);
    if (n >= 1 && n < kFirstCheckBox) {
      support::CountedString& text = settings.*kTextControls[n - 1].text;
      text = tui::EditField(form, n, text, key);
    } else if (n >= kFirstCheckBox && n < kOkayButton) {
      // Check boxes are numbered from 1 among themselves, apart from the focus numbers: focus 7 is
      // box 3, which is entry 2 of the table, Subdirectories.
      const std::uint8_t box = n - kFirstCheckBox + 1;
      settings.*kFlagControls[box - 1].flag = tui::RunCheckBox(form, box, key) ? 1 : 0;
    } else if (n == kOkayButton) {
      tui::RunButton(form, 1, okay_pressed, key);
    } else if (n == kCancelButton) {
      tui::RunButton(form, 2, cancel_pressed, key);
    }
  } while (!okay_pressed && !cancel_pressed && key != kEsc);

  tui::FreeForm(form);
  tui::CloseWindow();
  // The window is already closed, so Okay with a needed text missing does not bring the user back
  // to the form. An empty replacement or directory list is accepted.
  return okay_pressed && !settings.file_spec_list.empty() && !settings.search_text.empty();
}

}  // namespace app
