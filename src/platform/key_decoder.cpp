#include "platform/key_decoder.h"

#include "platform/cp437_glyphs.h"
#include "platform/key_codes.h"

namespace platform {
namespace {

constexpr char kEsc = '\x1B';

bool IsPrintable(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

std::uint8_t ScanOfPrintable(unsigned char byte) { return kScanOfPrintable[byte - 0x20]; }

std::uint16_t PrintableCode(unsigned char byte) { return PrintableKey(static_cast<char>(byte)); }

// Alt with a key gives no character; the digit row has scan codes of its own (Alt-1 78h ..
// Alt-= 83h).
std::uint16_t AltCode(unsigned char byte) {
  if (byte == ' ') return PrintableCode(byte);
  std::uint8_t scan = ScanOfPrintable(byte);
  if (scan >= 0x02 && scan <= 0x0D) scan = static_cast<std::uint8_t>(scan + 0x76);
  return KeyWord(scan, 0);
}

// The control characters 00h-1Fh (and DEL) as the keys that send them.
std::uint16_t ControlCode(unsigned char byte) {
  switch (byte) {
    case 0x00:
      return kKeyCtrlSpace;
    case 0x08:
      return kKeyBackspace;
    case 0x09:
      return kKeyTab;
    case 0x0D:
      return kKeyEnter;
    case 0x1B:
      return kKeyEscape;
    case 0x1C:
      return kKeyCtrlBackslash;
    case 0x1D:
      return kKeyCtrlRightBracket;
    case 0x1E:
      return kKeyCtrlCaret;
    case 0x1F:
      return kKeyCtrlUnderscore;
    case 0x7F:
      return kKeyBackspace;
    default:
      return CtrlKey(static_cast<char>('a' + byte - 1));
  }
}

enum class NamedKey { kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDel, kPgUp, kPgDn, kF1 };

struct CursorBlockScans {
  std::uint8_t plain, ctrl, alt;
};
constexpr CursorBlockScans kCursorBlock[] = {
    {0x48, 0x8D, 0x98}, {0x50, 0x91, 0xA0}, {0x4D, 0x74, 0x9D}, {0x4B, 0x73, 0x9B},
    {0x47, 0x77, 0x97}, {0x4F, 0x75, 0x9F}, {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
    {0x49, 0x84, 0x99}, {0x51, 0x76, 0xA1},
};

struct FunctionKeyScans {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr FunctionKeyScans kFunctionKeys[12] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
};

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// xterm's modifier parameter: 1 + a bit set of Shift 1, Alt 2, Ctrl 4, Meta 8 (taken as Alt).
Modifiers ModifiersOfParameter(int parameter) {
  int bits = parameter > 1 ? parameter - 1 : 0;
  constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;
  return {(bits & kShift) != 0, (bits & (kAlt | kMeta)) != 0, (bits & kCtrl) != 0};
}

// Alt wins over Ctrl, and Ctrl over Shift, as on the PC keyboard.
std::uint16_t NamedKeyCode(NamedKey key, Modifiers modifiers) {
  int index = static_cast<int>(key);
  if (index < static_cast<int>(NamedKey::kF1)) {
    const CursorBlockScans& scans = kCursorBlock[index];
    if (modifiers.alt) return KeyWord(scans.alt, 0);
    if (modifiers.ctrl) return KeyWord(scans.ctrl, kCursorBlockCharacter);
    return KeyWord(scans.plain, kCursorBlockCharacter);
  }
  const FunctionKeyScans& scans = kFunctionKeys[index - static_cast<int>(NamedKey::kF1)];
  if (modifiers.alt) return KeyWord(scans.alt, 0);
  if (modifiers.ctrl) return KeyWord(scans.ctrl, 0);
  if (modifiers.shift) return KeyWord(scans.shift, 0);
  return KeyWord(scans.plain, 0);
}

constexpr NamedKey FunctionKey(int number) {
  return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + number - 1);
}

// The keys that end a CSI or SS3 sequence in a letter: the cursor keys, Home and End, F1-F4.
std::optional<NamedKey> KeyOfFinalLetter(char final) {
  switch (final) {
    case 'A':
      return NamedKey::kUp;
    case 'B':
      return NamedKey::kDown;
    case 'C':
      return NamedKey::kRight;
    case 'D':
      return NamedKey::kLeft;
    case 'H':
      return NamedKey::kHome;
    case 'F':
      return NamedKey::kEnd;
    case 'P':
      return FunctionKey(1);
    case 'Q':
      return FunctionKey(2);
    case 'R':
      return FunctionKey(3);
    case 'S':
      return FunctionKey(4);
    default:
      return std::nullopt;
  }
}

// The VT220 key numbers of "CSI n ~".
struct TildeKey {
  int number;
  NamedKey key;
  bool shifted;  // the Linux console and rxvt send F13-F20 for Shift-F3..Shift-F10
};
constexpr TildeKey kTildeKeys[] = {
    {1, NamedKey::kHome, false},  {2, NamedKey::kIns, false},   {3, NamedKey::kDel, false},
    {4, NamedKey::kEnd, false},   {5, NamedKey::kPgUp, false},  {6, NamedKey::kPgDn, false},
    {7, NamedKey::kHome, false},  {8, NamedKey::kEnd, false},   {11, FunctionKey(1), false},
    {12, FunctionKey(2), false},  {13, FunctionKey(3), false},  {14, FunctionKey(4), false},
    {15, FunctionKey(5), false},  {17, FunctionKey(6), false},  {18, FunctionKey(7), false},
    {19, FunctionKey(8), false},  {20, FunctionKey(9), false},  {21, FunctionKey(10), false},
    {23, FunctionKey(11), false}, {24, FunctionKey(12), false}, {25, FunctionKey(3), true},
    {26, FunctionKey(4), true},   {28, FunctionKey(5), true},   {29, FunctionKey(6), true},
    {31, FunctionKey(7), true},   {32, FunctionKey(8), true},   {33, FunctionKey(9), true},
    {34, FunctionKey(10), true},
};

// The numbers of a parameter string "n;m"; an empty one counts as 1, the default.
std::vector<int> ParseParameters(std::string_view text) {
  std::vector<int> numbers;
  if (text.empty()) return numbers;
  int number = 0;
  bool has_digits = false;
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(has_digits ? number : 1);
      number = 0;
      has_digits = false;
    } else if (c >= '0' && c <= '9') {
      // Past four digits no key number is meant; keep the value bounded.
      if (number < 10000) number = number * 10 + (c - '0');
      has_digits = true;
    } else {
      return {-1};  // private markers (<, =, >, ?) mean no key
    }
  }
  numbers.push_back(has_digits ? number : 1);
  return numbers;
}

std::optional<std::uint16_t> CsiKeyCode(std::string_view parameters, char final) {
  std::vector<int> numbers = ParseParameters(parameters);
  if (!numbers.empty() && numbers[0] < 0) return std::nullopt;
  Modifiers modifiers = ModifiersOfParameter(numbers.size() >= 2 ? numbers[1] : 1);
  if (final == 'Z') return kKeyShiftTab;
  if (final == '~') {
    if (numbers.empty()) return std::nullopt;
    for (const TildeKey& tilde : kTildeKeys) {
      if (tilde.number != numbers[0]) continue;
      if (tilde.shifted) modifiers.shift = true;
      return NamedKeyCode(tilde.key, modifiers);
    }
    return std::nullopt;
  }
  std::optional<NamedKey> key = KeyOfFinalLetter(final);
  if (!key) return std::nullopt;
  // "CSI P" alone is no key; F1-F4 come this way only with modifiers ("CSI 1;2P").
  if (*key >= FunctionKey(1) && numbers.size() < 2) return std::nullopt;
  return NamedKeyCode(*key, modifiers);
}

// The keypad's keys in application mode, "SS3 letter", as the characters they stand for.
std::optional<std::uint16_t> KeypadCode(char final) {
  if (final == 'M') return kKeyEnter;
  if (final == 'X') return PrintableCode('=');
  if (final >= 'j' && final <= 'y') {
    constexpr char kKeypad[] = "*+,-./0123456789";
    return PrintableCode(static_cast<unsigned char>(kKeypad[final - 'j']));
  }
  return std::nullopt;
}

std::optional<std::uint16_t> Ss3KeyCode(std::string_view parameters, char final) {
  if (std::optional<NamedKey> key = KeyOfFinalLetter(final)) {
    std::vector<int> numbers = ParseParameters(parameters);
    if (!numbers.empty() && numbers[0] < 0) return std::nullopt;
    // Old xterms put the modifier alone between O and the letter ("SS3 2 P").
    return NamedKeyCode(*key, ModifiersOfParameter(numbers.empty() ? 1 : numbers.back()));
  }
  if (!parameters.empty()) return std::nullopt;
  return KeypadCode(final);
}

DecodedKey Key(std::size_t length, std::uint16_t code) { return {length, code}; }
DecodedKey Dropped(std::size_t length) { return {length, std::nullopt}; }
DecodedKey NeedMore() { return {0, std::nullopt}; }

bool IsParameterByte(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediateByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// "ESC [ ..." or "ESC O ...", from its introducer on; parameters, intermediates, a final byte.
DecodedKey DecodeControlSequence(std::string_view input, InputEnd end) {
  bool is_csi = input[1] == '[';
  std::size_t i = 2;
  // The Linux console's F1-F5: "ESC [ [ A" to "ESC [ [ E".
  if (is_csi && input.size() > 2 && input[2] == '[') {
    if (input.size() < 4) return end == InputEnd::kComplete ? Dropped(input.size()) : NeedMore();
    char letter = input[3];
    if (letter >= 'A' && letter <= 'E') {
      return Key(4, NamedKeyCode(FunctionKey(letter - 'A' + 1), {}));
    }
    return Dropped(4);
  }
  while (i < input.size() && IsParameterByte(static_cast<unsigned char>(input[i]))) ++i;
  std::size_t parameters_end = i;
  while (i < input.size() && IsIntermediateByte(static_cast<unsigned char>(input[i]))) ++i;
  if (i == input.size()) {
    if (end == InputEnd::kMoreMayFollow) return NeedMore();
    // Esc then "[" or "O" typed at once is Alt with that key; a cut-off sequence is noise.
    if (input.size() == 2) return Key(2, AltCode(static_cast<unsigned char>(input[1])));
    return Dropped(input.size());
  }
  auto final = static_cast<unsigned char>(input[i]);
  // A byte that cannot end a sequence ends a malformed one; it is decoded on its own.
  if (!IsFinalByte(final)) return Dropped(i);
  std::size_t length = i + 1;
  if (parameters_end != i) return Dropped(length);  // intermediates: no key of ours
  std::string_view parameters = input.substr(2, parameters_end - 2);
  std::optional<std::uint16_t> code = is_csi ? CsiKeyCode(parameters, static_cast<char>(final))
                                             : Ss3KeyCode(parameters, static_cast<char>(final));
  return {length, code};
}

DecodedKey DecodeEscape(std::string_view input, InputEnd end) {
  if (input.size() == 1) return end == InputEnd::kComplete ? Key(1, kKeyEscape) : NeedMore();
  auto next = static_cast<unsigned char>(input[1]);
  if (next == '[' || next == 'O') return DecodeControlSequence(input, end);
  if (IsPrintable(next)) return Key(2, AltCode(next));
  switch (next) {
    case 0x7F:
      return Key(2, kKeyAltBackspace);
    case 0x0D:
      return Key(2, kKeyAltEnter);
    case 0x09:
      return Key(2, kKeyAltTab);
    default:
      return Key(1, kKeyEscape);
  }
}

DecodedKey DecodeUtf8(std::string_view input, InputEnd end) {
  auto lead = static_cast<unsigned char>(input[0]);
  struct Form {
    unsigned char first_lead, last_lead, payload_mask;
    std::size_t length;
    char32_t smallest;  // below it the form is an overlong one
  };
  constexpr Form kForms[] = {
      {0xC2, 0xDF, 0x1F, 2, 0x80}, {0xE0, 0xEF, 0x0F, 3, 0x800}, {0xF0, 0xF4, 0x07, 4, 0x10000}};
  const Form* form = nullptr;
  for (const Form& candidate : kForms) {
    if (lead >= candidate.first_lead && lead <= candidate.last_lead) form = &candidate;
  }
  if (form == nullptr) return Dropped(1);
  std::size_t length = form->length;
  char32_t value = lead & form->payload_mask;
  for (std::size_t i = 1; i < length; ++i) {
    if (i == input.size()) return end == InputEnd::kComplete ? Dropped(i) : NeedMore();
    auto byte = static_cast<unsigned char>(input[i]);
    if ((byte & 0xC0) != 0x80) return Dropped(i);
    value = value << 6 | (byte & 0x3F);
  }
  // Overlong forms, surrogates and the C1 controls are no characters to type.
  if (value < form->smallest || value < 0xA0 || (value >= 0xD800 && value < 0xE000) ||
      value > 0x10FFFF) {
    return Dropped(length);
  }
  DecodedKey key = Key(length, ByteKey(lead));
  for (std::size_t i = 1; i < length; ++i) {
    key.trail[key.trail_count++] = ByteKey(static_cast<unsigned char>(input[i]));
  }
  return key;
}

}  // namespace

DecodedKey DecodeKey(std::string_view input, InputEnd end, TypedText text) {
  if (input.empty()) return NeedMore();
  auto first = static_cast<unsigned char>(input[0]);
  if (first == kEsc) return DecodeEscape(input, end);
  if (IsPrintable(first)) return Key(1, PrintableCode(first));
  if (first < 0x20 || first == 0x7F) return Key(1, ControlCode(first));
  if (text == TypedText::kUtf8) return DecodeUtf8(input, end);
  // Outside UTF-8 the terminal sends a character of the locale's own as one byte: it enters as
  // itself, as a key of the PC keyboard gave its code page's byte.
  return Key(1, ByteKey(first));
}

std::vector<std::uint16_t> DecodeAllKeys(std::string_view input, TypedText text) {
  std::vector<std::uint16_t> codes;
  while (!input.empty()) {
    DecodedKey key = DecodeKey(input, InputEnd::kComplete, text);
    if (key.length == 0) break;
    if (key.code) codes.push_back(*key.code);
    for (std::size_t i = 0; i < key.trail_count; ++i) codes.push_back(key.trail[i]);
    input.remove_prefix(key.length);
  }
  return codes;
}

}  // namespace platform
