// The terminal display over ncursesw. Video memory is the truth: each present compares it with
// a shadow of what was last drawn and hands ncurses only the changed cells (ncurses then sends
// the least it can). The terminal's keys are read as bytes and decoded by key_decoder.
#include "platform/display.h"

#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/cp437_glyphs.h"
#include "platform/in_place.h"
#include "platform/pc_colours.h"
#include "platform/pc_state.h"
#include "platform/pending_drawing.h"
#include "platform/terminal_cursor.h"
#include "platform/terminal_input.h"
#include "platform/terminal_signals.h"
#include "platform/text_layer.h"
#include "platform/utf8.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPresentInterval = std::chrono::milliseconds(33);

// How one cell byte is put on this terminal: a wide character, or a key of the alternate
// character set with A_ALTCHARSET.
struct CellGlyph {
  wchar_t character = L' ';
  attr_t attributes = A_NORMAL;
};

struct CellStyle {
  short pair = 0;
  attr_t attributes = A_NORMAL;
};

struct Display {
  bool screen_made = false;
  bool unusable = false;  // the terminal could not be set up; never try again
  bool active = false;
  SCREEN* screen = nullptr;
  TypedText typed_text = TypedText::kBytes;
  int colours = 0;
  int pairs_left = 0;
  std::array<CellGlyph, 256> glyphs;
  std::array<CellStyle, 256> styles;
  std::array<bool, 256> style_known{};

  VideoBuffer shown{};  // what the terminal shows, valid when shown_valid
  TextLayer shown_layer{};
  bool shown_valid = false;
  bool repaint_pending = false;  // the terminal's own content is in doubt: repaint it all
  bool size_message_shown = false;
  int cursor_row = -1;
  int cursor_column = -1;
  int visibility = -1;    // as last given to curs_set; -1 unknown
  int cursor_style = -1;  // DECSCUSR parameter last sent; -1 none since the start

  std::string underline_style;  // empty when the terminal has no cursor-style capability
  std::string block_style;
  std::string style_reset;
  std::string clear_before_leaving;  // empty without an alternate screen: the picture stays
  std::string leave;
  std::string enter;
  termios shell_mode{};
  termios program_mode{};
  Clock::time_point last_present{};
};

Display& State() {
  static Display display;
  return display;
}

std::string Capability(const char* name) {
  char* value = tigetstr(name);
  // (char*) -1 names a capability that is not a string.
  if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1) return {};
  return value;
}

std::string CursorStyleSequence(const std::string& capability, int parameter) {
  if (capability.empty()) return {};
  char* value = tiparm(capability.c_str(), parameter);
  return value == nullptr ? std::string() : std::string(value);
}

void WriteToTerminal(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

bool LocaleCanShow(char32_t glyph) {
  if (glyph < 0x7F) return true;
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  auto character = static_cast<wchar_t>(glyph);
  // A glyph of two columns, or of none, would shift the rest of the row.
  return std::wcrtomb(bytes, character, &state) != static_cast<std::size_t>(-1) &&
         wcwidth(character) == 1;
}

void ChooseGlyphs(Display& display) {
  for (int byte = 0; byte < 256; ++byte) {
    auto b = static_cast<std::uint8_t>(byte);
    CellGlyph& glyph = display.glyphs[byte];
    if (LocaleCanShow(Cp437Glyph(b))) {
      glyph = {static_cast<wchar_t>(Cp437Glyph(b)), A_NORMAL};
    } else if (char line = Cp437LineDrawing(b); line != 0) {
      glyph = {static_cast<wchar_t>(line), A_ALTCHARSET};
    } else {
      glyph = {static_cast<wchar_t>(Cp437AsciiFallback(b)), A_NORMAL};
    }
  }
}

short PairFor(Display& display, const TerminalColours& colours) {
  if (colours.foreground < 0) return 0;
  int pair = find_pair(colours.foreground, colours.background);
  if (pair <= 0 && display.pairs_left > 0) {
    // Never past the terminal's number of pairs: alloc_pair would then recycle a pair that
    // cells on the screen still use.
    pair = alloc_pair(colours.foreground, colours.background);
    if (pair > 0) --display.pairs_left;
  }
  // setcchar takes a short; the pairs allocated here number at most 256.
  return pair > 0 && pair <= SHRT_MAX ? static_cast<short>(pair) : short{0};
}

const CellStyle& StyleFor(Display& display, std::uint8_t attribute) {
  if (!display.style_known[attribute]) {
    TerminalColours colours = ColoursForAttribute(attribute, display.colours);
    CellStyle& style = display.styles[attribute];
    style.pair = PairFor(display, colours);
    style.attributes =
        (colours.bold ? A_BOLD : A_NORMAL) | (colours.reverse ? A_REVERSE : A_NORMAL);
    display.style_known[attribute] = true;
  }
  return display.styles[attribute];
}

bool LocaleIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

bool MakeScreen(Display& display) {
  // Only the character type: the program's own text rules must not follow the user's locale.
  std::setlocale(LC_CTYPE, "");
  tcgetattr(STDOUT_FILENO, &display.shell_mode);
  const char* name = std::getenv("TERM");
  display.screen = newterm(nullptr, stdout, stdin);
  if (display.screen == nullptr) {
    std::fprintf(stderr,
                 "zarn: the terminal type \"%s\" is not known here, so Zarn cannot show its "
                 "screen; set TERM to the type of your terminal (for example "
                 "TERM=xterm-256color)\n",
                 name ? name : "");
    return false;
  }
  set_term(display.screen);
  if (Capability("cup").empty()) {
    endwin();
    delscreen(display.screen);
    std::fprintf(stderr,
                 "zarn: the terminal type \"%s\" cannot address the cursor, so it cannot show "
                 "Zarn's full screen; set TERM to the type of your terminal (for example "
                 "TERM=xterm-256color)\n",
                 name ? name : "");
    return false;
  }
  cbreak();  // not raw: Ctrl-C stays a signal
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // the keys' bytes are decoded here
  typeahead(-1);          // keys waiting must not hold back the screen
  set_escdelay(kEscapeDelayMs);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    use_default_colors();  // outside the 80 x 25 screen, the terminal's own colours
    display.colours = COLORS;
    display.pairs_left = COLOR_PAIRS - 1;
  }
  // Flow control would freeze the screen on Ctrl-S and swallow Ctrl-Q.
  termios mode{};
  tcgetattr(STDOUT_FILENO, &mode);
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  tcsetattr(STDOUT_FILENO, TCSANOW, &mode);
  def_prog_mode();
  display.program_mode = mode;

  display.typed_text = LocaleIsUtf8() ? TypedText::kUtf8 : TypedText::kBytes;
  Utf8Text() = LocaleIsUtf8();
  ChooseGlyphs(display);
  std::string style = Capability("Ss");
  display.underline_style =
      CursorStyleSequence(style, CursorStyleParameter(CursorLook::kUnderline));
  display.block_style = CursorStyleSequence(style, CursorStyleParameter(CursorLook::kBlock));
  display.style_reset = style.empty() ? std::string() : Capability("Se");
  // Cleared before it is left: after a resize, a multiplexer such as tmux may carry rows of the
  // alternate screen into the shell's own when it is left with the picture still on it.
  std::string alternate_off = Capability("rmcup");
  display.clear_before_leaving = alternate_off.empty() ? std::string() : Capability("clear");
  display.leave =
      Capability("sgr0") + display.clear_before_leaving + Capability("cnorm") + alternate_off;
  display.enter = Capability("smcup");
  display.screen_made = true;
  std::atexit(StopDisplay);
  return true;
}

void RequestRepaint(Display& display) {
  display.repaint_pending = true;
  display.shown_valid = false;
}

void ApplyTerminalSize(Display& display) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resizeterm(size.ws_row, size.ws_col);
  }
  werase(stdscr);
  display.size_message_shown = false;
  RequestRepaint(display);
}

void HandleNotices(Display& display) {
  if (TakeResumeNotice()) {
    // The program was stopped: what ncurses believes of the terminal's state is stale. Ending
    // and refreshing brings ncurses and the terminal to the same state again.
    endwin();
    display.visibility = -1;
    display.cursor_style = -1;
    ApplyTerminalSize(display);
  }
  if (TakeResizeNotice()) ApplyTerminalSize(display);
}

void SetVisibility(Display& display, int visibility) {
  if (display.visibility == visibility) return;
  // ncurses skips a curs_set to what it believes is already there; passing through the normal
  // cursor makes it send the change even when its belief is stale.
  if (display.visibility < 0) curs_set(1);
  curs_set(visibility);
  display.visibility = visibility;
}

std::vector<std::string> WrapWords(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += line.empty() ? word : " " + word;
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void ShowSizeMessage(Display& display) {
  std::string needed = "Zarn needs a terminal of at least " + std::to_string(kScreenColumns) +
                       " x " + std::to_string(kScreenRows) + " characters.";
  std::string actual = "This one is " + std::to_string(COLS) + " x " + std::to_string(LINES) +
                       "; please make it larger.";
  werase(stdscr);
  int row = 0;
  for (const std::string& paragraph : {needed, actual}) {
    for (const std::string& line : WrapWords(paragraph, COLS)) {
      if (row < LINES) mvwaddnstr(stdscr, row++, 0, line.c_str(), COLS);
    }
  }
  SetVisibility(display, 0);
  if (display.repaint_pending) clearok(curscr, TRUE);
  display.repaint_pending = false;
  wnoutrefresh(stdscr);
  doupdate();
  display.size_message_shown = true;
  display.shown_valid = false;
}

// A character of the text layer in one terminal cell (a wide one in two); a combining mark
// stands on a blank of its own.
void DrawLayered(const ShownCell& shown, const CellStyle& style, int row, int column) {
  Utf8Char decoded = DecodeUtf8(shown.character.data(), shown.character.size());
  auto code = static_cast<wchar_t>(decoded.code);
  wchar_t text[3] = {code, L'\0', L'\0'};
  if (Utf8CellWidth(decoded.code) == 0) {
    text[0] = L' ';
    text[1] = code;
  }
  cchar_t cell;
  setcchar(&cell, text, style.attributes, style.pair, nullptr);
  if (shown.width == 2) {
    mvwadd_wch(stdscr, row, column, &cell);
  } else {
    mvwadd_wchnstr(stdscr, row, column, &cell, 1);
  }
}

bool RowChanged(const Display& display, const VideoBuffer& video, const TextLayer& layer,
                bool layered, int row) {
  if (!display.shown_valid) return true;
  auto first_byte = static_cast<std::size_t>(row * kRowBytes);
  if (!std::equal(video.begin() + first_byte, video.begin() + first_byte + kRowBytes,
                  display.shown.begin() + first_byte)) {
    return true;
  }
  auto first_cell = static_cast<std::size_t>(row * kScreenColumns);
  return layered &&
         !std::equal(layer.begin() + first_cell, layer.begin() + first_cell + kScreenColumns,
                     display.shown_layer.begin() + first_cell);
}

bool DrawChangedCells(Display& display) {
  const VideoBuffer& video = ActiveVideoMemory();
  const TextLayer& layer = ActiveTextLayer();
  const bool layered = Utf8Text();
  if (display.shown_valid && video == display.shown && (!layered || layer == display.shown_layer)) {
    return false;
  }
  // A row is drawn whole when anything in it changed: a wide character's two cells go together.
  for (int row = 0; row < kScreenRows; ++row) {
    if (!RowChanged(display, video, layer, layered, row)) continue;
    for (int column = 0; column < kScreenColumns; ++column) {
      int offset = row * kRowBytes + column * 2;
      std::uint8_t character = video[offset];
      std::uint8_t attribute = video[offset + 1];
      const CellStyle& style = StyleFor(display, attribute);
      if (layered) {
        ShownCell shown = ShownCellAt(video, layer, row * kScreenColumns + column);
        if (shown.right_half) continue;
        if (!shown.character.empty()) {
          DrawLayered(shown, style, row, column);
          continue;
        }
      }
      const CellGlyph& glyph = display.glyphs[character];
      wchar_t text[2] = {glyph.character, L'\0'};
      cchar_t cell;
      setcchar(&cell, text, glyph.attributes | style.attributes, style.pair, nullptr);
      // Puts the cell without moving on, so the screen's last cell does not scroll it.
      mvwadd_wchnstr(stdscr, row, column, &cell, 1);
    }
  }
  display.shown = video;
  display.shown_layer = layer;
  display.shown_valid = true;
  return true;
}

// Moves and shapes the terminal's cursor as the emulated one; true when anything changed.
bool PlaceCursor(Display& display, CursorLook look) {
  bool changed = false;
  if (look != CursorLook::kHidden) {
    const CursorCell& cell = HardwareCursorCell();
    int row = std::clamp(cell.row, 1, kScreenRows) - 1;
    int column = std::clamp(cell.column, 1, kScreenColumns) - 1;
    if (row != display.cursor_row || column != display.cursor_column) {
      wmove(stdscr, row, column);
      display.cursor_row = row;
      display.cursor_column = column;
      changed = true;
    }
  }
  // Without a cursor-style capability, the terminal's "very visible" cursor stands for the
  // block.
  int visibility = look == CursorLook::kHidden                                 ? 0
                   : look == CursorLook::kBlock && display.block_style.empty() ? 2
                                                                               : 1;
  if (visibility != display.visibility) changed = true;
  SetVisibility(display, visibility);
  return changed;
}

void SendCursorStyle(Display& display, CursorLook look) {
  if (look == CursorLook::kHidden || display.block_style.empty()) return;
  int style = CursorStyleParameter(look);
  if (style == display.cursor_style) return;
  // Sent after ncurses has flushed its own output, so that it cannot land inside a sequence.
  WriteToTerminal(look == CursorLook::kBlock ? display.block_style : display.underline_style);
  display.cursor_style = style;
  NoteCursorStyleChanged();
}

// endwin leaves the alternate screen from the bottom row of the screen ncurses knows; after the
// terminal grew, tmux then pulls a row into the shell's screen. Cleared, and with ncurses
// knowing a screen of one row, endwin leaves it from the top left. StartDisplay sets the real
// size again.
void LeaveFromTheTopLeft(Display& display) {
  if (display.clear_before_leaving.empty()) return;
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  resizeterm(1, COLS);
  display.shown_valid = false;
}

}  // namespace

bool TerminalAvailable() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

void InstallSignalHandlers() {
  InstallTerminalSignals();
  InstallLeaseSignals();
}

void StartDisplay() {
  Display& display = State();
  if (display.active || display.unusable || !TerminalAvailable()) return;
  // Before ncurses starts, so that it finds handlers in place and installs none of its own.
  InstallTerminalSignals();
  if (!display.screen_made && !MakeScreen(display)) {
    display.unusable = true;
    return;
  }
  ArmTerminalRestore({display.leave, display.enter, display.style_reset, display.shell_mode,
                      display.program_mode});
  display.active = true;
  display.visibility = -1;
  display.cursor_row = -1;
  display.cursor_style = -1;
  ForgetTerminalInput();
  TakeResizeNotice();
  TakeResumeNotice();
  ApplyTerminalSize(display);
  PresentDisplay();
}

bool DisplayActive() { return State().active; }

void PresentDisplay() {
  Display& display = State();
  if (!display.active) return;
  DrawPending();
  HandleNotices(display);
  display.last_present = Clock::now();
  if (LINES < kScreenRows || COLS < kScreenColumns) {
    if (!display.size_message_shown || display.repaint_pending) ShowSizeMessage(display);
    return;
  }
  if (display.size_message_shown) {
    werase(stdscr);
    display.size_message_shown = false;
    RequestRepaint(display);
  }
  CursorLook look = LookOfCursor(HardwareCursorShape(), VideoModeByte());
  bool changed = DrawChangedCells(display);
  changed = PlaceCursor(display, look) || changed;
  if (display.repaint_pending) {
    clearok(curscr, TRUE);
    display.repaint_pending = false;
    changed = true;
  }
  if (changed) {
    // The cursor goes back where it belongs after the cells were put.
    if (look != CursorLook::kHidden) wmove(stdscr, display.cursor_row, display.cursor_column);
    wnoutrefresh(stdscr);
    doupdate();
  }
  SendCursorStyle(display, look);
}

void PresentDisplayIfDue() {
  Display& display = State();
  if (!display.active) return;
  if (Clock::now() - display.last_present >= kPresentInterval) PresentDisplay();
}

bool PollTerminalInput(int timeout_ms) {
  Display& display = State();
  if (!display.active) return false;
  // Keys typed at the size message were typed at a screen the user could not see: a "y" there
  // must not answer the question that comes back when the terminal grows.
  KeyUse use = display.size_message_shown ? KeyUse::kDrop : KeyUse::kQueue;
  TerminalInputResult result = ReadTerminalKeys(timeout_ms, display.typed_text, use);
  if (result.hung_up) SetInterruptPending(true);
  return result.keys_queued;
}

void StopDisplay() {
  Display& display = State();
  if (!display.active) return;
  DisarmTerminalRestore();
  display.active = false;
  LeaveFromTheTopLeft(display);
  curs_set(1);
  endwin();
  if (display.cursor_style >= 0) WriteToTerminal(display.style_reset);
  display.cursor_style = -1;
  display.visibility = -1;
  ForgetTerminalInput();
}

void RestoreTerminalNow() { LeaveFullScreenNow(); }

bool InterruptRequested() { return InterruptPending(); }

void ClearInterruptRequest() { SetInterruptPending(false); }

}  // namespace platform
