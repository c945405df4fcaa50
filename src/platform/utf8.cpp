/*
 * Decoding and encoding are done here bit by bit, while cell width and category come from
 * utf8proc's tables. DecodeUtf8 takes the length from the lead byte, checks the second byte
 * against a range that depends on the lead, then collects six bits from each following byte.
 * Failure gives length 0 and code 0, so a caller must look at the length to tell it from a real
 * NUL.
 */
#include "platform/utf8.h"

#include <utf8proc.h>

namespace platform {

Utf8Char DecodeUtf8(const char* text, std::size_t size) {
  if (size == 0) return {};
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, lead};
  const std::size_t length = Utf8LeadLength(lead);
  // Must come before the second byte is read, which may lie past the end.
  if (length == 0 || length > size) return {};
  // The second byte's range excludes overlong forms, surrogates and code points past 10FFFFh.
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(1) < low || byte(1) > high) return {};
  // The mask keeps the lead's payload bits: E2 82 AC has length 3, mask 0Fh, and grows from 2 to
  // 82h to 20ACh.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (!IsUtf8Continuation(byte(k))) return {};
    code = (code << 6) | (byte(k) & 0x3F);
  }
  return {length, code};
}

// Nothing is validated: the caller must pass a code point that UTF-8 allows.
std::size_t EncodeUtf8(char32_t code, char* out) {
  auto put = [&](std::size_t k, unsigned value) { out[k] = static_cast<char>(value); };
  if (code < 0x80) {
    put(0, code);
    return 1;
  }
  if (code < 0x800) {
    put(0, 0xC0 | (code >> 6));
    put(1, 0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    put(0, 0xE0 | (code >> 12));
    put(1, 0x80 | ((code >> 6) & 0x3F));
    put(2, 0x80 | (code & 0x3F));
    return 3;
  }
  put(0, 0xF0 | (code >> 18));
  put(1, 0x80 | ((code >> 12) & 0x3F));
  put(2, 0x80 | ((code >> 6) & 0x3F));
  put(3, 0x80 | (code & 0x3F));
  return 4;
}

int Utf8CellWidth(char32_t code) {
  int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(code));
  return width < 0 ? 1 : width > 2 ? 2 : width;
}

bool Utf8Showable(char32_t code) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(code))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return false;
    default:
      return true;
  }
}

}  // namespace platform
