// Golden screens: a rectangle of video memory drawn as rows of text (box-drawing bytes of code
// page 437, the scroll markers and the half blocks as their Unicode glyphs, printable ASCII as
// itself, anything else as '?') and as rows of attributes (one legend letter a cell), to compare
// with an expected picture.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc_state.h"
#include "platform/text_layer.h"
#include "platform/utf8.h"

namespace screen_picture {

inline std::string Glyph(std::uint8_t byte) {
  static const std::map<std::uint8_t, std::string> box = {
      {0xC4, "─"}, {0xB3, "│"}, {0xDA, "┌"}, {0xBF, "┐"}, {0xC0, "└"}, {0xD9, "┘"}, {0xCD, "═"},
      {0xBA, "║"}, {0xC9, "╔"}, {0xBB, "╗"}, {0xC8, "╚"}, {0xBC, "╝"}, {0xD5, "╒"}, {0xB8, "╕"},
      {0xD4, "╘"}, {0xBE, "╛"}, {0xD6, "╓"}, {0xB7, "╖"}, {0xD3, "╙"}, {0xBD, "╜"}};
  if (auto glyph = box.find(byte); glyph != box.end()) return glyph->second;
  static const std::map<std::uint8_t, std::string> markers = {
      {0x10, "►"}, {0x11, "◄"}, {0xDC, "▄"}, {0xDF, "▀"}};
  if (auto glyph = markers.find(byte); glyph != markers.end()) return glyph->second;
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
  return "?";
}

// Letters for the attributes the kit uses; any other attribute shows as '?'.
inline char AttrLetter(std::uint8_t attr) {
  static const std::map<std::uint8_t, char> legend = {
      {0x07, '.'}, {0x08, 's'}, {0x1F, 'W'}, {0x1E, 'Y'}, {0x1B, 'C'},
      {0x70, 'g'}, {0x74, 'r'}, {0x4F, 'R'}, {0x2A, 'x'}, {0x10, 'k'}};
  auto letter = legend.find(attr);
  return letter == legend.end() ? '?' : letter->second;
}

inline std::uint8_t CharAt(const platform::VideoBuffer& video, int x, int y) {
  return video[static_cast<std::size_t>((y - 1) * platform::kRowBytes + (x - 1) * 2)];
}

inline std::uint8_t AttrAt(const platform::VideoBuffer& video, int x, int y) {
  return video[static_cast<std::size_t>((y - 1) * platform::kRowBytes + (x - 1) * 2 + 1)];
}

// Rows y1..y2 of columns x1..x2, one string a row.
inline std::vector<std::string> TextRows(const platform::VideoBuffer& video, int x1, int y1, int x2,
                                         int y2) {
  std::vector<std::string> rows;
  for (int y = y1; y <= y2; ++y) {
    std::string row;
    for (int x = x1; x <= x2; ++x) row += Glyph(CharAt(video, x, y));
    rows.push_back(row);
  }
  return rows;
}

inline std::vector<std::string> AttrRows(const platform::VideoBuffer& video, int x1, int y1, int x2,
                                         int y2) {
  std::vector<std::string> rows;
  for (int y = y1; y <= y2; ++y) {
    std::string row;
    for (int x = x1; x <= x2; ++x) row += AttrLetter(AttrAt(video, x, y));
    rows.push_back(row);
  }
  return rows;
}

// Rows as the terminal shows them with the text layer: a character of the layer as itself (a
// wide one once for its two cells, a combining mark on a blank), every other cell as in
// TextRows.
inline std::vector<std::string> ShownRows(const platform::VideoBuffer& video,
                                          const platform::TextLayer& layer, int x1, int y1, int x2,
                                          int y2) {
  std::vector<std::string> rows;
  for (int y = y1; y <= y2; ++y) {
    std::string row;
    for (int x = x1; x <= x2; ++x) {
      platform::ShownCell cell =
          platform::ShownCellAt(video, layer, (y - 1) * platform::kScreenColumns + (x - 1));
      if (cell.right_half) continue;
      if (cell.character.empty()) {
        row += Glyph(CharAt(video, x, y));
      } else {
        platform::Utf8Char ch = platform::DecodeUtf8(cell.character.data(), cell.character.size());
        if (platform::Utf8CellWidth(ch.code) == 0) row += ' ';  // a combining mark
        row += std::string(cell.character);
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// The rows of a picture written as a raw string: one row a line, each ended by a "|" that keeps
// its trailing blanks in sight; the line break after the opening quote is not a row.
inline std::vector<std::string> Picture(std::string_view raw) {
  std::vector<std::string> rows;
  if (raw.starts_with('\n')) raw.remove_prefix(1);
  while (!raw.empty()) {
    std::size_t end = raw.find('\n');
    std::string_view line = raw.substr(0, end);
    rows.emplace_back(line.ends_with('|') ? line.substr(0, line.size() - 1) : line);
    if (end == std::string_view::npos) break;
    raw.remove_prefix(end + 1);
  }
  return rows;
}

// A row of the screen without its trailing blanks.
inline std::string TrimmedRow(const platform::VideoBuffer& video, int y) {
  std::string row = TextRows(video, 1, y, platform::kScreenColumns, y).front();
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Every cell a different character and attribute, so that a restore can be checked byte for
// byte and a store that should not have happened shows.
inline void FillWithPattern(platform::VideoBuffer& video) {
  for (std::size_t i = 0; i < video.size(); i += 2) {
    video[i] = static_cast<std::uint8_t>('!' + (i / 2) % 90);
    video[i + 1] = static_cast<std::uint8_t>(0x21 + (i / 2) % 7);
  }
}

}  // namespace screen_picture
