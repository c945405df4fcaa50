// Fuzzes the terminal key decoder with any byte stream, cut into reads and with the escape delay
// running out between reads where the input says, fed as the terminal input does: after each
// read what has come is decoded as "more may follow", and once the delay runs out with bytes
// still waiting, as complete.
//
// Checked:
// - every decode takes no more than it was given, and a complete input always yields progress
//   (else the reader would wait for ever);
// - every key is a code a PC keyboard's BIOS gives for a US keyboard: the table of valid codes
//   below is made from the keyboard's layout, not from the decoder's tables;
// - the keys depend only on where the delay ran out, not on how the bytes were cut into reads:
//   they are those of each stretch between two delays decoded whole (DecodeAllKeys).
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "key_decoder_fuzz: %s\n", what);
  std::abort();
}

constexpr std::uint16_t Code(unsigned scan, unsigned character) {
  return static_cast<std::uint16_t>(scan << 8 | character);
}

// The codes a BIOS gives for the keys of a US keyboard, plain and with Shift, Ctrl and Alt.
struct ValidCodes {
  std::array<bool, 65536> valid{};
  void Add(std::uint16_t code) { valid[code] = true; }

  ValidCodes() {
    // The rows of the main block, each from its first scan code, unshifted and shifted.
    struct Row {
      unsigned first_scan;
      std::string_view plain, shifted;
    };
    constexpr Row kRows[] = {
        {0x02, "1234567890-=", "!@#$%^&*()_+"},
        {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
        {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
        {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    };
    for (const Row& row : kRows) {
      for (std::size_t k = 0; k < row.plain.size(); ++k) {
        unsigned scan = row.first_scan + static_cast<unsigned>(k);
        auto plain = static_cast<unsigned char>(row.plain[k]);
        auto shifted = static_cast<unsigned char>(row.shifted[k]);
        Add(Code(scan, plain));
        Add(Code(scan, shifted));
        // Alt gives the scan code alone; the digit row has codes of its own, 78h-83h.
        Add(Code(row.first_scan == 0x02 ? scan + 0x76 : scan, 0));
        if (plain >= 'a' && plain <= 'z') Add(Code(scan, plain - 'a' + 1));  // Ctrl-letter
      }
    }
    Add(Code(0x39, ' '));
    Add(Code(0x1C, 0x0D));  // Enter
    Add(Code(0x01, 0x1B));  // Esc
    Add(Code(0x0F, 0x09));  // Tab
    Add(Code(0x0F, 0x00));  // Shift-Tab
    Add(Code(0x0E, 0x08));  // Backspace
    Add(Code(0x0E, 0x00));  // Alt-Backspace
    Add(Code(0x1C, 0x00));  // Alt-Enter
    Add(Code(0xA5, 0x00));  // Alt-Tab
    Add(Code(0x03, 0x00));  // Ctrl-@
    Add(Code(0x2B, 0x1C));  // Ctrl-backslash
    Add(Code(0x1B, 0x1D));  // Ctrl-]
    Add(Code(0x07, 0x1E));  // Ctrl-^
    Add(Code(0x0C, 0x1F));  // Ctrl-_
    // The separate cursor block: plain and Ctrl with E0h, Alt with the scan code alone.
    constexpr unsigned kCursorPlain[] = {0x47, 0x48, 0x49, 0x4B, 0x4D,
                                         0x4F, 0x50, 0x51, 0x52, 0x53};
    constexpr unsigned kCursorCtrl[] = {0x77, 0x8D, 0x84, 0x73, 0x74, 0x75, 0x91, 0x76, 0x92, 0x93};
    for (std::size_t k = 0; k < 10; ++k) {
      Add(Code(kCursorPlain[k], 0xE0));
      Add(Code(kCursorCtrl[k], 0xE0));
      Add(Code(kCursorPlain[k] + 0x50, 0));
    }
    // F1-F10 plain, Shift, Ctrl and Alt; F11 and F12 in the same four.
    for (unsigned k = 0; k < 10; ++k) {
      for (unsigned first : {0x3Bu, 0x54u, 0x5Eu, 0x68u}) Add(Code(first + k, 0));
    }
    for (unsigned scan = 0x85; scan <= 0x8C; ++scan) Add(Code(scan, 0));
    // Text typed beyond ASCII: its UTF-8 bytes, a key each (and the CP437 bytes typed with
    // Alt and the pad).
    for (unsigned character = 0x80; character <= 0xFF; ++character) Add(Code(0, character));
  }
};

const ValidCodes& Valid() {
  static const ValidCodes codes;
  return codes;
}

void Decode(std::string& pending, platform::InputEnd end, platform::TypedText text,
            std::vector<std::uint16_t>& keys) {
  std::size_t used = 0;
  while (used < pending.size()) {
    std::string_view rest = std::string_view(pending).substr(used);
    platform::DecodedKey key = platform::DecodeKey(rest, end, text);
    Require(key.length <= rest.size(), "a key took more bytes than there were");
    if (key.length == 0) {
      Require(end == platform::InputEnd::kMoreMayFollow, "a complete input made no progress");
      Require(!key.code.has_value(), "a key that took no bytes");
      break;
    }
    if (key.code) {
      Require(Valid().valid[*key.code], "a code no BIOS gives");
      keys.push_back(*key.code);
    }
    Require(key.trail_count == 0 || (key.code && *key.code >= 0xC2 && *key.code <= 0xF4),
            "bytes after a key that begins no UTF-8 character");
    for (std::size_t i = 0; i < key.trail_count; ++i) {
      Require(key.trail[i] >= 0x80 && key.trail[i] <= 0xBF, "a trailing key that is no UTF-8 byte");
      keys.push_back(key.trail[i]);
    }
    used += key.length;
  }
  pending.erase(0, used);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const platform::TypedText text =
      input.ConsumeBool() ? platform::TypedText::kUtf8 : platform::TypedText::kBytes;
  // Reads: a length, whether the delay runs out after it, then its bytes.
  std::string pending;
  std::string stretch;  // the bytes since the delay last ran out
  std::vector<std::uint16_t> keys;
  std::vector<std::uint16_t> expected;
  while (input.remaining_bytes() > 0) {
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 12);
    const bool delay_runs_out = input.ConsumeBool();
    const std::string bytes = input.ConsumeBytesAsString(length);
    pending += bytes;
    stretch += bytes;
    Decode(pending, platform::InputEnd::kMoreMayFollow, text, keys);
    if (delay_runs_out && !pending.empty()) {
      Decode(pending, platform::InputEnd::kComplete, text, keys);
      Require(pending.empty(), "bytes left over once the input was complete");
      for (std::uint16_t code : platform::DecodeAllKeys(stretch, text)) expected.push_back(code);
      stretch.clear();
    } else if (pending.empty()) {
      // Nothing waits, so the delay has nothing to run out on: a stretch may end here too.
      for (std::uint16_t code : platform::DecodeAllKeys(stretch, text)) expected.push_back(code);
      stretch.clear();
    }
  }
  Decode(pending, platform::InputEnd::kComplete, text, keys);
  Require(pending.empty(), "bytes left over at the end");
  for (std::uint16_t code : platform::DecodeAllKeys(stretch, text)) expected.push_back(code);
  Require(keys == expected, "the keys depend on how the bytes were cut into reads");
  return 0;
}
