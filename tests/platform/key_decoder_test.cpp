#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace platform {
namespace {

struct KeyCase {
  const char* terminal;
  const char* key;
  std::string bytes;
  std::vector<std::uint16_t> codes;
};

std::string Hex(const std::vector<std::uint16_t>& codes) {
  std::string text;
  for (std::uint16_t code : codes) {
    char word[8];
    std::snprintf(word, sizeof word, "%04X ", code);
    text += word;
  }
  return text;
}

void ExpectKeys(const std::vector<KeyCase>& cases, TypedText text = TypedText::kUtf8) {
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Hex(DecodeAllKeys(c.bytes, text)), Hex(c.codes)) << c.terminal << " " << c.key;
  }
}

// The cursor block, F1-F12 and Shift-Tab as each family of terminals sends them. xterm and tmux
// send the cursor keys in both their normal and their application (keypad transmit) forms.
TEST(KeyDecoderTest, NamedKeysOfEveryTerminalFamily) {
  ExpectKeys({
      {"xterm", "Up", "\x1B[A", {0x48E0}},
      {"xterm", "Down", "\x1B[B", {0x50E0}},
      {"xterm", "Right", "\x1B[C", {0x4DE0}},
      {"xterm", "Left", "\x1B[D", {0x4BE0}},
      {"xterm", "Up (application)", "\x1BOA", {0x48E0}},
      {"xterm", "Down (application)", "\x1BOB", {0x50E0}},
      {"xterm", "Right (application)", "\x1BOC", {0x4DE0}},
      {"xterm", "Left (application)", "\x1BOD", {0x4BE0}},
      {"xterm", "Home", "\x1B[H", {0x47E0}},
      {"xterm", "End", "\x1B[F", {0x4FE0}},
      {"xterm", "Home (application)", "\x1BOH", {0x47E0}},
      {"xterm", "End (application)", "\x1BOF", {0x4FE0}},
      {"xterm", "Ins", "\x1B[2~", {0x52E0}},
      {"xterm", "Del", "\x1B[3~", {0x53E0}},
      {"xterm", "PgUp", "\x1B[5~", {0x49E0}},
      {"xterm", "PgDn", "\x1B[6~", {0x51E0}},
      {"xterm", "F1", "\x1BOP", {0x3B00}},
      {"xterm", "F2", "\x1BOQ", {0x3C00}},
      {"xterm", "F3", "\x1BOR", {0x3D00}},
      {"xterm", "F4", "\x1BOS", {0x3E00}},
      {"xterm", "F5", "\x1B[15~", {0x3F00}},
      {"xterm", "F6", "\x1B[17~", {0x4000}},
      {"xterm", "F7", "\x1B[18~", {0x4100}},
      {"xterm", "F8", "\x1B[19~", {0x4200}},
      {"xterm", "F9", "\x1B[20~", {0x4300}},
      {"xterm", "F10", "\x1B[21~", {0x4400}},
      {"xterm", "F11", "\x1B[23~", {0x8500}},
      {"xterm", "F12", "\x1B[24~", {0x8600}},
      {"xterm", "Shift-Tab", "\x1B[Z", {0x0F00}},

      {"tmux/screen", "Up", "\x1B[A", {0x48E0}},
      {"tmux/screen", "Down", "\x1B[B", {0x50E0}},
      {"tmux/screen", "Right", "\x1B[C", {0x4DE0}},
      {"tmux/screen", "Left", "\x1B[D", {0x4BE0}},
      {"tmux/screen", "Up (application)", "\x1BOA", {0x48E0}},
      {"tmux/screen", "Down (application)", "\x1BOB", {0x50E0}},
      {"tmux/screen", "Right (application)", "\x1BOC", {0x4DE0}},
      {"tmux/screen", "Left (application)", "\x1BOD", {0x4BE0}},
      {"tmux/screen", "Home", "\x1B[1~", {0x47E0}},
      {"tmux/screen", "End", "\x1B[4~", {0x4FE0}},
      {"tmux/screen", "Ins", "\x1B[2~", {0x52E0}},
      {"tmux/screen", "Del", "\x1B[3~", {0x53E0}},
      {"tmux/screen", "PgUp", "\x1B[5~", {0x49E0}},
      {"tmux/screen", "PgDn", "\x1B[6~", {0x51E0}},
      {"tmux/screen", "F1", "\x1BOP", {0x3B00}},
      {"tmux/screen", "F2", "\x1BOQ", {0x3C00}},
      {"tmux/screen", "F3", "\x1BOR", {0x3D00}},
      {"tmux/screen", "F4", "\x1BOS", {0x3E00}},
      {"tmux/screen", "F5", "\x1B[15~", {0x3F00}},
      {"tmux/screen", "F6", "\x1B[17~", {0x4000}},
      {"tmux/screen", "F7", "\x1B[18~", {0x4100}},
      {"tmux/screen", "F8", "\x1B[19~", {0x4200}},
      {"tmux/screen", "F9", "\x1B[20~", {0x4300}},
      {"tmux/screen", "F10", "\x1B[21~", {0x4400}},
      {"tmux/screen", "F11", "\x1B[23~", {0x8500}},
      {"tmux/screen", "F12", "\x1B[24~", {0x8600}},
      {"tmux/screen", "Shift-Tab", "\x1B[Z", {0x0F00}},

      {"Linux console", "Up", "\x1B[A", {0x48E0}},
      {"Linux console", "Down", "\x1B[B", {0x50E0}},
      {"Linux console", "Right", "\x1B[C", {0x4DE0}},
      {"Linux console", "Left", "\x1B[D", {0x4BE0}},
      {"Linux console", "Home", "\x1B[1~", {0x47E0}},
      {"Linux console", "End", "\x1B[4~", {0x4FE0}},
      {"Linux console", "Ins", "\x1B[2~", {0x52E0}},
      {"Linux console", "Del", "\x1B[3~", {0x53E0}},
      {"Linux console", "PgUp", "\x1B[5~", {0x49E0}},
      {"Linux console", "PgDn", "\x1B[6~", {0x51E0}},
      {"Linux console", "F1", "\x1B[[A", {0x3B00}},
      {"Linux console", "F2", "\x1B[[B", {0x3C00}},
      {"Linux console", "F3", "\x1B[[C", {0x3D00}},
      {"Linux console", "F4", "\x1B[[D", {0x3E00}},
      {"Linux console", "F5", "\x1B[[E", {0x3F00}},
      {"Linux console", "F6", "\x1B[17~", {0x4000}},
      {"Linux console", "F7", "\x1B[18~", {0x4100}},
      {"Linux console", "F8", "\x1B[19~", {0x4200}},
      {"Linux console", "F9", "\x1B[20~", {0x4300}},
      {"Linux console", "F10", "\x1B[21~", {0x4400}},
      {"Linux console", "F11", "\x1B[23~", {0x8500}},
      {"Linux console", "F12", "\x1B[24~", {0x8600}},
      {"Linux console", "Shift-Tab", "\x1B[Z", {0x0F00}},

      {"rxvt", "Home", "\x1B[7~", {0x47E0}},
      {"rxvt", "End", "\x1B[8~", {0x4FE0}},
      {"rxvt", "F1", "\x1B[11~", {0x3B00}},
      {"rxvt", "F2", "\x1B[12~", {0x3C00}},
      {"rxvt", "F3", "\x1B[13~", {0x3D00}},
      {"rxvt", "F4", "\x1B[14~", {0x3E00}},
  });
}

// Every terminal sends these as single bytes; Backspace is DEL on most, BS on some.
TEST(KeyDecoderTest, KeysOfOneByte) {
  ExpectKeys({
      {"any", "Enter", "\r", {0x1C0D}},
      {"any", "Tab", "\t", {0x0F09}},
      {"xterm, tmux, Linux console", "Backspace", "\x7F", {0x0E08}},
      {"some xterms", "Backspace", "\x08", {0x0E08}},
      {"any", "Space", " ", {0x3920}},
      {"any", "Esc", "\x1B", {0x011B}},
      {"any", "Ctrl-A", "\x01", {0x1E01}},
      {"any", "Ctrl-L", "\x0C", {0x260C}},
      {"any", "Ctrl-J", "\n", {0x240A}},
      {"any", "Ctrl-Z", "\x1A", {0x2C1A}},
      {"any", "Ctrl-Space", std::string(1, '\0'), {0x0300}},
      {"any", "Ctrl-]", "\x1D", {0x1B1D}},
  });
}

TEST(KeyDecoderTest, PrintableCharactersCarryTheirKeysScanCodes) {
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
  ExpectKeys({
      {"xterm", "Shift-Up (as Up)", "\x1B[1;2A", {0x48E0}},
      {"xterm", "Ctrl-Up", "\x1B[1;5A", {0x8DE0}},
      {"xterm", "Ctrl-Left", "\x1B[1;5D", {0x73E0}},
      {"xterm", "Ctrl-Right", "\x1B[1;5C", {0x74E0}},
      {"xterm", "Ctrl-Home", "\x1B[1;5H", {0x77E0}},
      {"xterm", "Alt-Left", "\x1B[1;3D", {0x9B00}},
      {"xterm", "Ctrl-PgUp", "\x1B[5;5~", {0x84E0}},
      {"xterm", "Ctrl-Del", "\x1B[3;5~", {0x93E0}},
      {"xterm", "Shift-F1", "\x1B[1;2P", {0x5400}},
      {"xterm", "Ctrl-F5", "\x1B[15;5~", {0x6200}},
      {"xterm", "Alt-F12", "\x1B[24;3~", {0x8C00}},
      {"old xterm", "Shift-F1", "\x1BO2P", {0x5400}},
      {"Linux console", "Shift-F3 (F13)", "\x1B[25~", {0x5600}},
      {"Linux console", "Shift-F10 (F20)", "\x1B[34~", {0x5D00}},
      {"meta sends escape", "Alt-X", "\x1Bx", {0x2D00}},
      {"meta sends escape",
       "Alt-1",
       "\x1B"
       "1",
       {0x7800}},
      {"meta sends escape", "Alt-=", "\x1B=", {0x8300}},
      {"meta sends escape", "Alt-Backspace", "\x1B\x7F", {0x0E00}},
      {"keypad transmit", "keypad Enter", "\x1BOM", {0x1C0D}},
      {"keypad transmit", "keypad 7 and *", "\x1BOw\x1BOj", {0x0837, 0x092A}},
  });
}

TEST(KeyDecoderTest, SequencesRunTogetherSplitIntoTheirKeys) {
  ExpectKeys({
      {"tmux", "Up then x", "\x1B[Ax", {0x48E0, 0x2D78}},
      {"any", "Esc then Esc", "\x1B\x1B", {0x011B, 0x011B}},
      {"any", "Esc then Up", "\x1B\x1B[A", {0x011B, 0x48E0}},
      {"any", "F1 F12 Home", "\x1BOP\x1B[24~\x1B[1~", {0x3B00, 0x8600, 0x47E0}},
  });
}

// A report or sequence that is no key must not type its letters into a field.
TEST(KeyDecoderTest, SequencesThatAreNoKeyAreDroppedWhole) {
  ExpectKeys({
      {"any", "unknown key number", "\x1B[99~", {}},
      {"xterm", "device attributes reply", "\x1B[?1;2c", {}},
      {"xterm", "focus in", "\x1B[I", {}},
      {"xterm", "bracketed paste keeps the text", "\x1B[200~hi\x1B[201~", {0x2368, 0x1769}},
      {"any", "intermediate byte", "\x1B[1 q", {}},
      {"any", "sequence broken by a control byte", "\x1B[1\x01", {0x1E01}},
      {"any", "unknown SS3", "\x1BOz", {}},
      {"any", "huge parameter", "\x1B[99999999999~", {}},
  });
}

TEST(KeyDecoderTest, TypedUtf8EntersAsItsBytes) {
  ExpectKeys({
      {"UTF-8", "e acute", "\xC3\xA9", {0x00C3, 0x00A9}},
      {"UTF-8", "alpha", "\xCE\xB1", {0x00CE, 0x00B1}},
      {"UTF-8", "pound and no-break space", "\xC2\xA3\xC2\xA0", {0x00C2, 0x00A3, 0x00C2, 0x00A0}},
      {"UTF-8", "euro", "\xE2\x82\xAC", {0x00E2, 0x0082, 0x00AC}},
      {"UTF-8", "a wide character", "\xE6\x97\xA5", {0x00E6, 0x0097, 0x00A5}},
      {"UTF-8", "beyond the first plane", "\xF0\x9F\x98\x80", {0x00F0, 0x009F, 0x0098, 0x0080}},
      {"UTF-8", "a C1 control is no character", "\xC2\x9B", {}},
      {"UTF-8", "a surrogate", "\xED\xA0\x80", {}},
      {"UTF-8",
       "stray continuation then a",
       "\xA9"
       "a",
       {0x1E61}},
      {"UTF-8", "overlong slash", "\xC0\xAF", {}},
      {"UTF-8",
       "cut short then a",
       "\xC3"
       "a",
       {0x1E61}},
  });
  ExpectKeys({{"ASCII locale",
               "e acute dropped",
               "\xC3\xA9"
               "a",
               {0x1E61}}},
             TypedText::kAscii);
}

// Until the escape delay has passed, a prefix of a sequence waits for the rest.
TEST(KeyDecoderTest, APrefixWaitsForMoreUntilTheInputIsComplete) {
  for (std::string prefix :
       {"\x1B", "\x1B[", "\x1BO", "\x1B[1", "\x1B[1;5", "\x1B[[", "\xC3", "\xE2\x82"}) {
    DecodedKey waiting = DecodeKey(prefix, InputEnd::kMoreMayFollow, TypedText::kUtf8);
    EXPECT_EQ(waiting.length, 0u) << testing::PrintToString(prefix);
    DecodedKey taken = DecodeKey(prefix, InputEnd::kComplete, TypedText::kUtf8);
    EXPECT_GT(taken.length, 0u) << testing::PrintToString(prefix);
  }
  // Complete: a lone Esc is the Esc key; Esc with "[" typed at once is Alt-[; a cut-off
  // sequence is dropped.
  ExpectKeys({
      {"any", "Esc", "\x1B", {0x011B}},
      {"any", "Alt-[", "\x1B[", {0x1A00}},
      {"any", "Alt-O", "\x1BO", {0x1800}},
      {"any", "cut-off sequence", "\x1B[1;5", {}},
  });
}

TEST(KeyDecoderTest, AKeyTakesOnlyItsOwnBytes) {
  DecodedKey key = DecodeKey("\x1B[24~rest", InputEnd::kMoreMayFollow, TypedText::kUtf8);
  EXPECT_EQ(key.length, 5u);
  EXPECT_EQ(key.code, 0x8600);
  key = DecodeKey("\x1BOAx", InputEnd::kMoreMayFollow, TypedText::kUtf8);
  EXPECT_EQ(key.length, 3u);
  EXPECT_EQ(key.code, 0x48E0);
}

}  // namespace
}  // namespace platform
