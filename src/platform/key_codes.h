// The BIOS keyboard's key words by name. A key word is 16 bits: the scan code of the key in the
// high byte and the character it types in the low byte; 00h there for a key that types none,
// E0h for the keys of the separate cursor block, which tells them from the numeric pad's.
// The keys of letters, digits and punctuation are those of a US keyboard.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::uint16_t KeyWord(std::uint8_t scan, std::uint8_t character) {
  return static_cast<std::uint16_t>(scan << 8 | character);
}
constexpr std::uint8_t KeyScan(std::uint16_t key) { return static_cast<std::uint8_t>(key >> 8); }
constexpr std::uint8_t KeyCharacter(std::uint16_t key) {
  return static_cast<std::uint8_t>(key & 0xFF);
}

inline constexpr std::uint8_t kCursorBlockCharacter = 0xE0;

// A byte typed beyond ASCII (a byte of a UTF-8 character, or one typed with Alt and the pad):
// it comes with no scan code.
constexpr std::uint16_t ByteKey(std::uint8_t byte) { return KeyWord(0, byte); }

// Scan codes of the keys for the printable characters 20h-7Eh.
inline constexpr std::uint8_t kScanOfPrintable[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

// The key that types a printable ASCII character; any other byte as ByteKey.
constexpr std::uint16_t PrintableKey(char character) {
  const auto byte = static_cast<std::uint8_t>(character);
  if (byte < 0x20 || byte > 0x7E) return ByteKey(byte);
  return KeyWord(kScanOfPrintable[byte - 0x20], byte);
}

// Ctrl with a letter ('A'-'Z' or 'a'-'z'): the letter's key, the control character 01h-1Ah.
constexpr std::uint16_t CtrlKey(char letter) {
  return KeyWord(KeyScan(PrintableKey(letter)), static_cast<std::uint8_t>(letter & 0x1F));
}

// Keys that type a control character or a blank.
inline constexpr std::uint16_t kKeyEscape = 0x011B;
inline constexpr std::uint16_t kKeyBackspace = 0x0E08;
inline constexpr std::uint16_t kKeyTab = 0x0F09;
inline constexpr std::uint16_t kKeyEnter = 0x1C0D;
inline constexpr std::uint16_t kKeySpace = 0x3920;

// Shift-Tab and the function keys type no character.
inline constexpr std::uint16_t kKeyShiftTab = 0x0F00;
inline constexpr std::uint16_t kKeyF1 = 0x3B00;
inline constexpr std::uint16_t kKeyF2 = 0x3C00;
inline constexpr std::uint16_t kKeyF3 = 0x3D00;
inline constexpr std::uint16_t kKeyF4 = 0x3E00;
inline constexpr std::uint16_t kKeyF5 = 0x3F00;
inline constexpr std::uint16_t kKeyF6 = 0x4000;
inline constexpr std::uint16_t kKeyF7 = 0x4100;
inline constexpr std::uint16_t kKeyF8 = 0x4200;
inline constexpr std::uint16_t kKeyF9 = 0x4300;
inline constexpr std::uint16_t kKeyF10 = 0x4400;
inline constexpr std::uint16_t kKeyF11 = 0x8500;
inline constexpr std::uint16_t kKeyF12 = 0x8600;

// The separate cursor block.
inline constexpr std::uint16_t kKeyUp = 0x48E0;
inline constexpr std::uint16_t kKeyDown = 0x50E0;
inline constexpr std::uint16_t kKeyLeft = 0x4BE0;
inline constexpr std::uint16_t kKeyRight = 0x4DE0;
inline constexpr std::uint16_t kKeyHome = 0x47E0;
inline constexpr std::uint16_t kKeyEnd = 0x4FE0;
inline constexpr std::uint16_t kKeyPageUp = 0x49E0;
inline constexpr std::uint16_t kKeyPageDown = 0x51E0;
inline constexpr std::uint16_t kKeyInsert = 0x52E0;
inline constexpr std::uint16_t kKeyDelete = 0x53E0;

// The numeric pad's arrows with Num Lock off.
inline constexpr std::uint16_t kKeyPadUp = 0x4800;
inline constexpr std::uint16_t kKeyPadDown = 0x5000;

// Keys with Shift, Ctrl or Alt that give codes of their own.
inline constexpr std::uint16_t kKeyCtrlL = 0x260C;
inline constexpr std::uint16_t kKeyCtrlEnter = 0x1C0A;
inline constexpr std::uint16_t kKeyCtrlSpace = 0x0300;  // Ctrl-@, on the 2 key
inline constexpr std::uint16_t kKeyCtrlRightBracket = 0x1B1D;
inline constexpr std::uint16_t kKeyCtrlBackslash = 0x2B1C;
inline constexpr std::uint16_t kKeyCtrlCaret = 0x071E;
inline constexpr std::uint16_t kKeyCtrlUnderscore = 0x0C1F;
inline constexpr std::uint16_t kKeyCtrlUp = 0x8DE0;
inline constexpr std::uint16_t kKeyCtrlLeft = 0x73E0;
inline constexpr std::uint16_t kKeyCtrlRight = 0x74E0;
inline constexpr std::uint16_t kKeyCtrlHome = 0x77E0;
inline constexpr std::uint16_t kKeyCtrlPageUp = 0x84E0;
inline constexpr std::uint16_t kKeyCtrlDelete = 0x93E0;
inline constexpr std::uint16_t kKeyAltLeft = 0x9B00;
inline constexpr std::uint16_t kKeyShiftF1 = 0x5400;
inline constexpr std::uint16_t kKeyShiftF3 = 0x5600;
inline constexpr std::uint16_t kKeyShiftF10 = 0x5D00;
inline constexpr std::uint16_t kKeyCtrlF5 = 0x6200;
inline constexpr std::uint16_t kKeyAltF12 = 0x8C00;
inline constexpr std::uint16_t kKeyAltBackspace = 0x0E00;
inline constexpr std::uint16_t kKeyAltEnter = 0x1C00;
inline constexpr std::uint16_t kKeyAltTab = 0xA500;
inline constexpr std::uint16_t kKeyAltX = 0x2D00;
inline constexpr std::uint16_t kKeyAltO = 0x1800;
inline constexpr std::uint16_t kKeyAltLeftBracket = 0x1A00;
inline constexpr std::uint16_t kKeyAlt1 = 0x7800;
inline constexpr std::uint16_t kKeyAltEquals = 0x8300;

}  // namespace platform
