/*
 * Checks that raw terminal input bytes decode into the right 16-bit key codes, and that bytes
 * which form no key give none. Most tests are tables of cases that ExpectKeys runs through
 * DecodeAllKeys, comparing the whole list of codes, so an extra, missing or misordered key fails
 * the case. The last two tests call DecodeKey directly, because only its length shows how many
 * bytes a key took, or that it took none and waits for more. No state passes between cases: each
 * one decodes its own string from the start.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/key_codes.h"

namespace platform {
namespace {

// One row of a table. The rows are brace-initialized by position, so the order of the fields
// matters. The first two only label a failure; they have no part in the decoding.
struct KeyCase {
  const char* terminal;
  const char* key;
  // A std::string, so that it can hold a NUL byte. A plain literal converts only up to its first
  // NUL, which is why the Ctrl-Space row builds its byte with std::string(1, '\0').
  std::string bytes;
  // The codes expected, in order. An empty list means that the bytes must be consumed without
  // giving a key.
  std::vector<std::uint16_t> codes;
};

// Writes codes as hex words so that a failed comparison can be read against the tables: {0x1E61,
// 0x1F73} becomes "1E61 1F73 ". An empty list gives an empty string, so a case that expects no key
// is compared in the same way as the others.
std::string Hex(const std::vector<std::uint16_t>& codes) {
  std::string text;
  for (std::uint16_t code : codes) {
    // A 16-bit code takes four digits, then come the space and the terminating NUL: six bytes,
    // which fit in the eight.
    char word[8];
    std::snprintf(word, sizeof word, "%04X ", code);
    text += word;
  }
  return text;
}

// Decodes each case as one complete input, with UTF-8 as the default for typed text. It uses
// EXPECT, so one wrong row does not hide the rows after it.
void ExpectKeys(const std::vector<KeyCase>& cases, TypedText text = TypedText::kUtf8) {
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Hex(DecodeAllKeys(c.bytes, text)), Hex(c.codes)) << c.terminal << " " << c.key;
  }
}

// The cursor block, F1-F12 and Shift-Tab as each family of terminals sends them. xterm and tmux
// send the cursor keys in both their normal and their application (keypad transmit) forms.
TEST(KeyDecoderTest, NamedKeysOfEveryTerminalFamily) {
  // The same key can come in several forms and the same number can be sent by several terminals,
  // so the rows overlap on purpose. Home, for one, is "\x1B[H", "\x1BOH", "\x1B[1~" or "\x1B[7~".
  // The Linux console's F1 to F5 have a second "[" before their letter: there "\x1B[[A" is F1,
  // while "\x1B[A" is Up.
  ExpectKeys({
      {"xterm", "Up", "\x1B[A", {kKeyUp}},
      {"xterm", "Down", "\x1B[B", {kKeyDown}},
      {"xterm", "Right", "\x1B[C", {kKeyRight}},
      {"xterm", "Left", "\x1B[D", {kKeyLeft}},
      {"xterm", "Up (application)", "\x1BOA", {kKeyUp}},
      {"xterm", "Down (application)", "\x1BOB", {kKeyDown}},
      {"xterm", "Right (application)", "\x1BOC", {kKeyRight}},
      {"xterm", "Left (application)", "\x1BOD", {kKeyLeft}},
      {"xterm", "Home", "\x1B[H", {kKeyHome}},
      {"xterm", "End", "\x1B[F", {kKeyEnd}},
      {"xterm", "Home (application)", "\x1BOH", {kKeyHome}},
      {"xterm", "End (application)", "\x1BOF", {kKeyEnd}},
      {"xterm", "Ins", "\x1B[2~", {kKeyInsert}},
      {"xterm", "Del", "\x1B[3~", {kKeyDelete}},
      {"xterm", "PgUp", "\x1B[5~", {kKeyPageUp}},
      {"xterm", "PgDn", "\x1B[6~", {kKeyPageDown}},
      {"xterm", "F1", "\x1BOP", {kKeyF1}},
      {"xterm", "F2", "\x1BOQ", {kKeyF2}},
      {"xterm", "F3", "\x1BOR", {kKeyF3}},
      {"xterm", "F4", "\x1BOS", {kKeyF4}},
      {"xterm", "F5", "\x1B[15~", {kKeyF5}},
      {"xterm", "F6", "\x1B[17~", {kKeyF6}},
      {"xterm", "F7", "\x1B[18~", {kKeyF7}},
      {"xterm", "F8", "\x1B[19~", {kKeyF8}},
      {"xterm", "F9", "\x1B[20~", {kKeyF9}},
      {"xterm", "F10", "\x1B[21~", {kKeyF10}},
      {"xterm", "F11", "\x1B[23~", {kKeyF11}},
      {"xterm", "F12", "\x1B[24~", {kKeyF12}},
      {"xterm", "Shift-Tab", "\x1B[Z", {kKeyShiftTab}},

      {"tmux/screen", "Up", "\x1B[A", {kKeyUp}},
      {"tmux/screen", "Down", "\x1B[B", {kKeyDown}},
      {"tmux/screen", "Right", "\x1B[C", {kKeyRight}},
      {"tmux/screen", "Left", "\x1B[D", {kKeyLeft}},
      {"tmux/screen", "Up (application)", "\x1BOA", {kKeyUp}},
      {"tmux/screen", "Down (application)", "\x1BOB", {kKeyDown}},
      {"tmux/screen", "Right (application)", "\x1BOC", {kKeyRight}},
      {"tmux/screen", "Left (application)", "\x1BOD", {kKeyLeft}},
      {"tmux/screen", "Home", "\x1B[1~", {kKeyHome}},
      {"tmux/screen", "End", "\x1B[4~", {kKeyEnd}},
      {"tmux/screen", "Ins", "\x1B[2~", {kKeyInsert}},
      {"tmux/screen", "Del", "\x1B[3~", {kKeyDelete}},
      {"tmux/screen", "PgUp", "\x1B[5~", {kKeyPageUp}},
      {"tmux/screen", "PgDn", "\x1B[6~", {kKeyPageDown}},
      {"tmux/screen", "F1", "\x1BOP", {kKeyF1}},
      {"tmux/screen", "F2", "\x1BOQ", {kKeyF2}},
      {"tmux/screen", "F3", "\x1BOR", {kKeyF3}},
      {"tmux/screen", "F4", "\x1BOS", {kKeyF4}},
      {"tmux/screen", "F5", "\x1B[15~", {kKeyF5}},
      {"tmux/screen", "F6", "\x1B[17~", {kKeyF6}},
      {"tmux/screen", "F7", "\x1B[18~", {kKeyF7}},
      {"tmux/screen", "F8", "\x1B[19~", {kKeyF8}},
      {"tmux/screen", "F9", "\x1B[20~", {kKeyF9}},
      {"tmux/screen", "F10", "\x1B[21~", {kKeyF10}},
      {"tmux/screen", "F11", "\x1B[23~", {kKeyF11}},
      {"tmux/screen", "F12", "\x1B[24~", {kKeyF12}},
      {"tmux/screen", "Shift-Tab", "\x1B[Z", {kKeyShiftTab}},

      {"Linux console", "Up", "\x1B[A", {kKeyUp}},
      {"Linux console", "Down", "\x1B[B", {kKeyDown}},
      {"Linux console", "Right", "\x1B[C", {kKeyRight}},
      {"Linux console", "Left", "\x1B[D", {kKeyLeft}},
      {"Linux console", "Home", "\x1B[1~", {kKeyHome}},
      {"Linux console", "End", "\x1B[4~", {kKeyEnd}},
      {"Linux console", "Ins", "\x1B[2~", {kKeyInsert}},
      {"Linux console", "Del", "\x1B[3~", {kKeyDelete}},
      {"Linux console", "PgUp", "\x1B[5~", {kKeyPageUp}},
      {"Linux console", "PgDn", "\x1B[6~", {kKeyPageDown}},
      {"Linux console", "F1", "\x1B[[A", {kKeyF1}},
      {"Linux console", "F2", "\x1B[[B", {kKeyF2}},
      {"Linux console", "F3", "\x1B[[C", {kKeyF3}},
      {"Linux console", "F4", "\x1B[[D", {kKeyF4}},
      {"Linux console", "F5", "\x1B[[E", {kKeyF5}},
      {"Linux console", "F6", "\x1B[17~", {kKeyF6}},
      {"Linux console", "F7", "\x1B[18~", {kKeyF7}},
      {"Linux console", "F8", "\x1B[19~", {kKeyF8}},
      {"Linux console", "F9", "\x1B[20~", {kKeyF9}},
      {"Linux console", "F10", "\x1B[21~", {kKeyF10}},
      {"Linux console", "F11", "\x1B[23~", {kKeyF11}},
      {"Linux console", "F12", "\x1B[24~", {kKeyF12}},
      {"Linux console", "Shift-Tab", "\x1B[Z", {kKeyShiftTab}},

      {"rxvt", "Home", "\x1B[7~", {kKeyHome}},
      {"rxvt", "End", "\x1B[8~", {kKeyEnd}},
      {"rxvt", "F1", "\x1B[11~", {kKeyF1}},
      {"rxvt", "F2", "\x1B[12~", {kKeyF2}},
      {"rxvt", "F3", "\x1B[13~", {kKeyF3}},
      {"rxvt", "F4", "\x1B[14~", {kKeyF4}},
  });
}

// Every terminal sends these as single bytes; Backspace is DEL on most, BS on some.
TEST(KeyDecoderTest, KeysOfOneByte) {
  ExpectKeys({
      {"any", "Enter", "\r", {kKeyEnter}},
      {"any", "Tab", "\t", {kKeyTab}},
      {"xterm, tmux, Linux console", "Backspace", "\x7F", {kKeyBackspace}},
      {"some xterms", "Backspace", "\x08", {kKeyBackspace}},
      {"any", "Space", " ", {kKeySpace}},
      {"any", "Esc", "\x1B", {kKeyEscape}},
      {"any", "Ctrl-A", "\x01", {CtrlKey('A')}},
      {"any", "Ctrl-L", "\x0C", {kKeyCtrlL}},
      {"any", "Ctrl-J", "\n", {CtrlKey('J')}},
      {"any", "Ctrl-Z", "\x1A", {CtrlKey('Z')}},
      {"any", "Ctrl-Space", std::string(1, '\0'), {kKeyCtrlSpace}},
      {"any", "Ctrl-]", "\x1D", {kKeyCtrlRightBracket}},
  });
}

// The key words written out: they check the table of scan codes the keys of characters come
// from.
TEST(KeyDecoderTest, PrintableCharactersCarryTheirKeysScanCodes) {
  // The high byte is the key's scan code and the low byte the character: "q" is 0x1071, scan code
  // 10h with 71h. Shift changes only the low byte, so "a" 0x1E61 and "A" 0x1E41 share 1Eh, as "1"
  // 0x0231 and "!" 0x0221 share 02h.
  ExpectKeys({
      {"US",
       "top letter row",
       "qwertyuiop",
       {0x1071, 0x1177, 0x1265, 0x1372, 0x1474, 0x1579, 0x1675, 0x1769, 0x186F, 0x1970}},
      {"US",
       "middle letter row",
       "asdfghjkl",
       {0x1E61, 0x1F73, 0x2064, 0x2166, 0x2267, 0x2368, 0x246A, 0x256B, 0x266C}},
      {"US",
       "bottom letter row",
       "zxcvbnm",
       {0x2C7A, 0x2D78, 0x2E63, 0x2F76, 0x3062, 0x316E, 0x326D}},
      {"US", "capitals", "AZ", {0x1E41, 0x2C5A}},
      {"US",
       "digits",
       "1234567890",
       {0x0231, 0x0332, 0x0433, 0x0534, 0x0635, 0x0736, 0x0837, 0x0938, 0x0A39, 0x0B30}},
      {"US",
       "shifted digits",
       "!@#$%^&*()",
       {0x0221, 0x0340, 0x0423, 0x0524, 0x0625, 0x075E, 0x0826, 0x092A, 0x0A28, 0x0B29}},
      {"US",
       "punctuation",
       "-=[]\\;',./`",
       {0x0C2D, 0x0D3D, 0x1A5B, 0x1B5D, 0x2B5C, 0x273B, 0x2827, 0x332C, 0x342E, 0x352F, 0x2960}},
      {"US",
       "shifted punctuation",
       "_+{}|:\"<>?~",
       {0x0C5F, 0x0D2B, 0x1A7B, 0x1B7D, 0x2B7C, 0x273A, 0x2822, 0x333C, 0x343E, 0x353F, 0x297E}},
  });
}

TEST(KeyDecoderTest, ModifiedKeysGiveTheirOwnCodes) {
  // In xterm's form the number after the semicolon is one more than the sum of Shift 1, Alt 2 and
  // Ctrl 4, so 2 is Shift, 3 is Alt and 5 is Ctrl. In "\x1B[5;5~" the first 5 is PgUp and the
  // second is Ctrl. The Linux console sends F13 to F20 for Shift with F3 to F10. Alt-1 is split
  // into two literals because a \x escape takes every hex digit after it, and "\x1B1" would be
  // read as one escape.
  ExpectKeys({
      {"xterm", "Shift-Up (as Up)", "\x1B[1;2A", {kKeyUp}},
      {"xterm", "Ctrl-Up", "\x1B[1;5A", {kKeyCtrlUp}},
      {"xterm", "Ctrl-Left", "\x1B[1;5D", {kKeyCtrlLeft}},
      {"xterm", "Ctrl-Right", "\x1B[1;5C", {kKeyCtrlRight}},
      {"xterm", "Ctrl-Home", "\x1B[1;5H", {kKeyCtrlHome}},
      {"xterm", "Alt-Left", "\x1B[1;3D", {kKeyAltLeft}},
      {"xterm", "Ctrl-PgUp", "\x1B[5;5~", {kKeyCtrlPageUp}},
      {"xterm", "Ctrl-Del", "\x1B[3;5~", {kKeyCtrlDelete}},
      {"xterm", "Shift-F1", "\x1B[1;2P", {kKeyShiftF1}},
      {"xterm", "Ctrl-F5", "\x1B[15;5~", {kKeyCtrlF5}},
      {"xterm", "Alt-F12", "\x1B[24;3~", {kKeyAltF12}},
      {"old xterm", "Shift-F1", "\x1BO2P", {kKeyShiftF1}},
      {"Linux console", "Shift-F3 (F13)", "\x1B[25~", {kKeyShiftF3}},
      {"Linux console", "Shift-F10 (F20)", "\x1B[34~", {kKeyShiftF10}},
      {"meta sends escape", "Alt-X", "\x1Bx", {kKeyAltX}},
      {"meta sends escape",
       "Alt-1",
       "\x1B"
       "1",
       {kKeyAlt1}},
      {"meta sends escape", "Alt-=", "\x1B=", {kKeyAltEquals}},
      {"meta sends escape", "Alt-Backspace", "\x1B\x7F", {kKeyAltBackspace}},
      {"keypad transmit", "keypad Enter", "\x1BOM", {kKeyEnter}},
      {"keypad transmit", "keypad 7 and *", "\x1BOw\x1BOj", {PrintableKey('7'), PrintableKey('*')}},
  });
}

TEST(KeyDecoderTest, SequencesRunTogetherSplitIntoTheirKeys) {
  // Esc before a printable character makes an Alt key, but Esc before another Esc stands alone.
  // "\x1B\x1B[A" is therefore Esc and then Up, with the second Esc starting a sequence of its own.
  ExpectKeys({
      {"tmux", "Up then x", "\x1B[Ax", {kKeyUp, PrintableKey('x')}},
      {"any", "Esc then Esc", "\x1B\x1B", {kKeyEscape, kKeyEscape}},
      {"any", "Esc then Up", "\x1B\x1B[A", {kKeyEscape, kKeyUp}},
      {"any", "F1 F12 Home", "\x1BOP\x1B[24~\x1B[1~", {kKeyF1, kKeyF12, kKeyHome}},
  });
}

// A report or sequence that is no key must not type its letters into a field.
TEST(KeyDecoderTest, SequencesThatAreNoKeyAreDroppedWhole) {
  // What is dropped ends exactly where the sequence does. The paste markers 200 and 201 vanish
  // while "hi" between them is typed, and the 01h that breaks off a sequence still counts as
  // Ctrl-A. The huge parameter is beyond 32 bits, so it must neither wrap round to the number of a
  // real key nor leave digits behind as text.
  ExpectKeys({
      {"any", "unknown key number", "\x1B[99~", {}},
      {"xterm", "device attributes reply", "\x1B[?1;2c", {}},
      {"xterm", "focus in", "\x1B[I", {}},
      {"xterm",
       "bracketed paste keeps the text",
       "\x1B[200~hi\x1B[201~",
       {PrintableKey('h'), PrintableKey('i')}},
      {"any", "intermediate byte", "\x1B[1 q", {}},
      {"any", "sequence broken by a control byte", "\x1B[1\x01", {CtrlKey('A')}},
      {"any", "unknown SS3", "\x1BOz", {}},
      {"any", "huge parameter", "\x1B[99999999999~", {}},
  });
}

TEST(KeyDecoderTest, TypedUtf8EntersAsItsBytes) {
  // A character is checked whole and then given as one code for each of its bytes. C2 9B is
  // U+009B, a C1 control, and is dropped, while C2 A0, just past that range, is kept. ED A0 80
  // would be U+D800, and C0 AF spells "/" (2Fh) in two bytes where one is enough. A malformed
  // start must not take the valid byte after it, so the "a" following a lone C3 is still typed.
  ExpectKeys({
      {"UTF-8", "e acute", "\xC3\xA9", {ByteKey(0xC3), ByteKey(0xA9)}},
      {"UTF-8", "alpha", "\xCE\xB1", {ByteKey(0xCE), ByteKey(0xB1)}},
      {"UTF-8",
       "pound and no-break space",
       "\xC2\xA3\xC2\xA0",
       {ByteKey(0xC2), ByteKey(0xA3), ByteKey(0xC2), ByteKey(0xA0)}},
      {"UTF-8", "euro", "\xE2\x82\xAC", {ByteKey(0xE2), ByteKey(0x82), ByteKey(0xAC)}},
      {"UTF-8", "a wide character", "\xE6\x97\xA5", {ByteKey(0xE6), ByteKey(0x97), ByteKey(0xA5)}},
      {"UTF-8",
       "beyond the first plane",
       "\xF0\x9F\x98\x80",
       {ByteKey(0xF0), ByteKey(0x9F), ByteKey(0x98), ByteKey(0x80)}},
      {"UTF-8", "a C1 control is no character", "\xC2\x9B", {}},
      {"UTF-8", "a surrogate", "\xED\xA0\x80", {}},
      {"UTF-8",
       "stray continuation then a",
       "\xA9"
       "a",
       {PrintableKey('a')}},
      {"UTF-8", "overlong slash", "\xC0\xAF", {}},
      {"UTF-8",
       "cut short then a",
       "\xC3"
       "a",
       {PrintableKey('a')}},
  });
  // Outside UTF-8 every byte from 80h is a character of its own, whatever UTF-8 would make of it.
  ExpectKeys({{"a locale that is not UTF-8", "e acute in Latin-1", "\xE9", {ByteKey(0xE9)}},
              {"a locale that is not UTF-8",
               "the two bytes of UTF-8's e acute",
               "\xC3\xA9"
               "a",
               {ByteKey(0xC3), ByteKey(0xA9), PrintableKey('a')}},
              {"a locale that is not UTF-8",
               "the lowest and the highest",
               "\x80\xFF",
               {ByteKey(0x80), ByteKey(0xFF)}}},
             TypedText::kBytes);
}

// Until the escape delay has passed, a prefix of a sequence waits for the rest.
TEST(KeyDecoderTest, APrefixWaitsForMoreUntilTheInputIsComplete) {
  for (std::string prefix :
       {"\x1B", "\x1B[", "\x1BO", "\x1B[1", "\x1B[1;5", "\x1B[[", "\xC3", "\xE2\x82"}) {
    // Length 0 means that nothing was consumed, so the same bytes can be offered again once more
    // have arrived.
    DecodedKey waiting = DecodeKey(prefix, InputEnd::kMoreMayFollow, TypedText::kUtf8);
    EXPECT_EQ(waiting.length, 0u) << testing::PrintToString(prefix);
    // With the input complete, even a prefix that gives no key must consume something; a caller
    // stepping forward by length would otherwise never get past it.
    DecodedKey taken = DecodeKey(prefix, InputEnd::kComplete, TypedText::kUtf8);
    EXPECT_GT(taken.length, 0u) << testing::PrintToString(prefix);
  }
  // Complete: a lone Esc is the Esc key; Esc with "[" typed at once is Alt-[; a cut-off
  // sequence is dropped.
  ExpectKeys({
      {"any", "Esc", "\x1B", {kKeyEscape}},
      {"any", "Alt-[", "\x1B[", {kKeyAltLeftBracket}},
      {"any", "Alt-O", "\x1BO", {kKeyAltO}},
      {"any", "cut-off sequence", "\x1B[1;5", {}},
  });
}

TEST(KeyDecoderTest, AKeyTakesOnlyItsOwnBytes) {
  // A finished sequence is returned at once even though more input may follow. "\x1B[24~" is five
  // bytes (Esc, "[", "2", "4", "~"), and "rest" is left for later calls.
  DecodedKey key = DecodeKey("\x1B[24~rest", InputEnd::kMoreMayFollow, TypedText::kUtf8);
  EXPECT_EQ(key.length, 5u);
  EXPECT_EQ(key.code, kKeyF12);
  // After Esc and "O" a single letter ends the key, so the length is 3 and the "x" is not taken.
  key = DecodeKey("\x1BOAx", InputEnd::kMoreMayFollow, TypedText::kUtf8);
  EXPECT_EQ(key.length, 3u);
  EXPECT_EQ(key.code, kKeyUp);
}

}  // namespace
}  // namespace platform
