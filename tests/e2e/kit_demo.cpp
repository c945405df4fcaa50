// A test-only program for the terminal tests. It writes a framed, shadowed window with a
// button, sample glyphs and colours straight into video memory, shows the BIOS code of every
// key it reads as four hex digits, and ends on a chosen key.
//
//   kit_demo [--end HHHH]     the key that ends it (default 4400, F10)
//
// Keys: Ins cycles the cursor through underline, block and hidden; Ctrl-B starts a busy loop
// that counts on screen until an interrupt arrives; Ctrl-W wedges the program in a loop that
// never looks at interrupts (only a second Ctrl-C or a signal ends it); Ctrl-K stores into a
// read-only page, a real fault; Ctrl-R stops the display, prints "kit_demo: display stopped"
// and starts it again. Exit codes: 0 after the end key (with
// "kit_demo: ended by HHHH" on standard output once the terminal is restored), 3 after an
// interrupt while busy, 2 without a terminal.
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "platform/pc_state.h"

namespace {

using platform::ActiveVideoMemory;

constexpr std::uint16_t kInsKey = platform::kKeyInsert;
constexpr std::uint16_t kCtrlBKey = platform::CtrlKey('B');
constexpr std::uint16_t kCtrlWKey = platform::CtrlKey('W');
constexpr std::uint16_t kCtrlKKey = platform::CtrlKey('K');
constexpr std::uint16_t kCtrlRKey = platform::CtrlKey('R');

void PutCell(int column, int row, std::uint8_t character, std::uint8_t attribute) {
  int offset = (row - 1) * platform::kRowBytes + (column - 1) * 2;
  ActiveVideoMemory()[offset] = character;
  ActiveVideoMemory()[offset + 1] = attribute;
}

void PutAttribute(int column, int row, std::uint8_t attribute) {
  ActiveVideoMemory()[(row - 1) * platform::kRowBytes + (column - 1) * 2 + 1] = attribute;
}

void PutText(int column, int row, const std::string& text, std::uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    PutCell(column + static_cast<int>(i), row, static_cast<std::uint8_t>(text[i]), attribute);
  }
}

void Fill(int x1, int y1, int x2, int y2, std::uint8_t character, std::uint8_t attribute) {
  for (int row = y1; row <= y2; ++row) {
    for (int column = x1; column <= x2; ++column) PutCell(column, row, character, attribute);
  }
}

// Horizontal, vertical, top-left, top-right, bottom-left, bottom-right.
void Frame(int x1, int y1, int x2, int y2, const std::uint8_t (&set)[6], std::uint8_t attribute) {
  for (int column = x1 + 1; column < x2; ++column) {
    PutCell(column, y1, set[0], attribute);
    PutCell(column, y2, set[0], attribute);
  }
  for (int row = y1 + 1; row < y2; ++row) {
    PutCell(x1, row, set[1], attribute);
    PutCell(x2, row, set[1], attribute);
  }
  PutCell(x1, y1, set[2], attribute);
  PutCell(x2, y1, set[3], attribute);
  PutCell(x1, y2, set[4], attribute);
  PutCell(x2, y2, set[5], attribute);
}

void Shadow(int x1, int y1, int x2, int y2) {
  for (int row = y1 + 1; row <= y2 + 1 && row <= platform::kScreenRows; ++row) {
    if (x2 < 80) PutAttribute(x2 + 1, row, 0x08);
    if (x2 < 79) PutAttribute(x2 + 2, row, 0x08);
  }
  if (y2 < 25) {
    for (int column = x1 + 2; column <= x2; ++column) PutAttribute(column, y2 + 1, 0x08);
  }
}

std::string Hex(std::uint16_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", code);
  return text;
}

const char* CursorName() {
  const platform::CursorShape& shape = platform::HardwareCursorShape();
  if (shape.start & platform::kCursorHiddenBit) return "hidden   ";
  return shape.start < 4 ? "block    " : "underline";
}

void DrawScreen() {
  constexpr std::uint8_t kSingle[6] = {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
  constexpr std::uint8_t kDouble[6] = {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};
  Fill(1, 1, 80, 1, ' ', 0x70);
  PutText(2, 1, "Zarn terminal check", 0x70);
  Fill(1, 25, 80, 25, ' ', 0x30);
  PutText(2, 25, "F10 end   Ins cursor   Ctrl-B busy", 0x30);

  Fill(11, 4, 70, 20, ' ', 0x1F);
  Frame(11, 4, 70, 20, kDouble, 0x1F);
  PutText(37, 4, " Keys ", 0x1F);
  Shadow(11, 4, 70, 20);
  Frame(14, 6, 40, 8, kSingle, 0x1E);
  PutText(16, 7, "Last key: ----", 0x1B);
  PutText(14, 10, "History:", 0x1F);
  PutText(14, 12, "Cursor:", 0x1F);
  PutText(22, 12, CursorName(), 0x1F);

  // The glyphs of the control range and DEL, then 00h (a blank) before an X.
  int column = 14;
  for (int byte = 0x01; byte < 0x20; ++byte) PutCell(column++, 14, byte, 0x1F);
  PutCell(column++, 14, 0x7F, 0x1F);
  PutCell(column++, 14, 0x00, 0x1F);
  PutCell(column, 14, 'X', 0x1F);
  for (int byte = 0x80; byte < 0x90; ++byte) PutCell(14 + byte - 0x80, 15, byte, 0x1F);

  // A button with its shadow: a half block beside it, upper half blocks below.
  PutCell(33, 17, 0x10, 0x2F);
  PutText(34, 17, " OK ", 0x2F);
  PutCell(38, 17, 0x11, 0x2F);
  PutCell(39, 17, 0xDC, 0x10);
  for (int c = 34; c <= 39; ++c) PutCell(c, 18, 0xDF, 0x10);

  PutText(50, 17, " Bright ", 0x9E);  // bit 7: a bright background
  PutText(50, 18, " Alarm ", 0x4F);

  platform::HardwareCursorCell() = {30, 7};
}

void ShowKey(std::deque<std::uint16_t>& history, std::uint16_t code) {
  PutText(26, 7, Hex(code), 0x1B);
  history.push_back(code);
  if (history.size() > 9) history.pop_front();
  std::string line;
  for (std::uint16_t entry : history) line += Hex(entry) + " ";
  PutText(23, 10, line, 0x1F);
}

void CycleCursor() {
  platform::CursorShape& shape = platform::HardwareCursorShape();
  if (shape.start & platform::kCursorHiddenBit) {
    shape = {0x06, 0x07};
  } else if (shape.start < 4) {
    shape = {0x20, 0x00};
  } else {
    shape = {0x02, 0x08};
  }
  PutText(22, 12, CursorName(), 0x1F);
}

// Counts on screen, presenting at the display's own rate, until an interrupt is requested.
void RunBusy() {
  for (long count = 0; !platform::InterruptRequested(); ++count) {
    PutText(14, 12, "Busy: " + std::to_string(count) + "      ", 0x1F);
    platform::PresentDisplayIfDue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t end_key = platform::kKeyF10;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--end") == 0 && i + 1 < argc) {
      end_key = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 16));
    } else {
      std::fprintf(stderr, "usage: kit_demo [--end HHHH]\n");
      return 2;
    }
  }
  if (!platform::TerminalAvailable()) {
    std::fprintf(stderr, "kit_demo: needs a terminal\n");
    return 2;
  }
  platform::ResetPc();
  DrawScreen();
  platform::StartDisplay();
  std::deque<std::uint16_t> history;
  while (true) {
    std::uint16_t code = platform::BiosReadKey();
    ShowKey(history, code);
    if (code == end_key) break;
    if (code == kInsKey) CycleCursor();
    if (code == kCtrlRKey) {
      platform::StopDisplay();
      std::printf("kit_demo: display stopped\n");
      std::fflush(stdout);
      platform::StartDisplay();
    }
    if (code == kCtrlKKey) {
      void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      *static_cast<volatile char*>(page) = 1;
    }
    if (code == kCtrlWKey) {
      PutText(14, 12, "Wedged          ", 0x1F);
      platform::PresentDisplay();
      while (true) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (code == kCtrlBKey) {
      RunBusy();
      platform::StopDisplay();
      std::printf("kit_demo: interrupted while busy\n");
      return 3;
    }
  }
  platform::StopDisplay();
  std::printf("kit_demo: ended by %s\n", Hex(end_key).c_str());
  return 0;
}
