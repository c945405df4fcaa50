/*
 * Turns the journal's records into lines of text and reads a whole log of them back into a
 * RunRecord. The record builders hand a tag and its fields to EncodeRecord, which escapes the
 * fields and closes the line with a checksum; ParseRunLog goes the other way, passing lines
 * through DecodeRecord and then ApplyRecord. The result is the state after replaying the lines in
 * order: the header comes first, a file record adds an entry, and later records change the entry
 * of their number. Fields are known by position alone, so a builder and its reader must change
 * together.
 */
#include "app/journal/journal_record.h"

#include <charconv>
#include <cstdio>

namespace app {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kVersion = "1";

std::uint32_t LineChecksum(std::string_view text) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char ch : text) {
    hash ^= ch;
    hash *= 16777619u;
  }
  return hash;
}

// Blanks separate the fields and a line break ends the record: those, "%" and every byte that
// is no printable ASCII go as "%" and two hex digits; an empty field as "%".
void AppendEscaped(std::string& out, std::string_view field) {
  // A lone "%" cannot be mistaken for a percent sign in the text, which goes as "%25".
  if (field.empty()) {
    out.push_back('%');
    return;
  }
  // Unsigned, so that bytes from 0x80 up fail the ch < 0x7F test and are escaped instead of
  // comparing as negative; "a b" becomes "a%20b".
  for (unsigned char ch : field) {
    if (ch > ' ' && ch < 0x7F && ch != '%') {
      out.push_back(static_cast<char>(ch));
    } else {
      out.push_back('%');
      out.push_back(kHex[ch >> 4]);
      out.push_back(kHex[ch & 0xF]);
    }
  }
}

// Takes lower-case digits only, the ones kHex writes; -1 for anything else.
int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view field) {
  if (field == "%") return std::string();
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out.push_back(field[i]);
      continue;
    }
    // Both digits must lie within the field: in "a%2" the sign is at 1 and 1 + 2 reaches the size
    // of 3, so the field is refused.
    if (i + 2 >= field.size()) return std::nullopt;
    int high = HexValue(field[i + 1]);
    int low = HexValue(field[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

std::string Number(std::uint64_t value) { return std::to_string(value); }
std::string Signed(std::int64_t value) { return std::to_string(value); }

template <typename T>
bool ParseNumber(const std::string& text, T& value) {
  // The number must fill the whole text: "12x", an empty text and a value too large for T all
  // fail, and so does a minus sign where T is unsigned.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

void AppendState(std::vector<std::string>& fields, const FileState& state) {
  fields.push_back(Number(state.identity.device));
  fields.push_back(Number(state.identity.inode));
  fields.push_back(Number(state.size));
  fields.push_back(Signed(state.mtime_seconds));
  fields.push_back(Signed(state.mtime_nanoseconds));
}

bool ParseState(const std::vector<std::string>& fields, std::size_t at, FileState& state) {
  // The length is checked before any field is indexed; a state takes five fields in the order
  // AppendState writes them.
  return at + 5 <= fields.size() && ParseNumber(fields[at], state.identity.device) &&
         ParseNumber(fields[at + 1], state.identity.inode) &&
         ParseNumber(fields[at + 2], state.size) &&
         ParseNumber(fields[at + 3], state.mtime_seconds) &&
         ParseNumber(fields[at + 4], state.mtime_nanoseconds);
}

bool ParseEntry(const std::vector<std::string>& fields, JournalEntry& entry) {
  // tag number kind shown folder name original(5) mode owner group left(5) known checksum
  // held_folder held_name
  if (fields.size() != 23 || fields[2].size() != 1) return false;
  char kind = fields[2][0];
  // The cast below would take any character, so a letter other than these four is refused first.
  if (kind != 'x' && kind != 'c' && kind != 'r' && kind != 'p') return false;
  entry.kind = static_cast<EntryKind>(kind);
  entry.shown_path = fields[3];
  entry.folder = fields[4];
  entry.name = fields[5];
  if (fields[19] != "0" && fields[19] != "1") return false;
  entry.left_known = fields[19] == "1";
  entry.held_folder = fields[21];
  entry.held_name = fields[22];
  // A failure here can leave entry half filled; ApplyRecord then drops it without adding it to the
  // run.
  return ParseNumber(fields[1], entry.number) && ParseState(fields, 6, entry.original) &&
         ParseNumber(fields[11], entry.mode) && ParseNumber(fields[12], entry.owner) &&
         ParseNumber(fields[13], entry.group) && ParseState(fields, 14, entry.left) &&
         ParseNumber(fields[20], entry.checksum);
}

// False for a record that makes no sense here.
bool ApplyRecord(const std::vector<std::string>& fields, RunRecord& run) {
  // DecodeRecord never returns an empty list, so the tag is there to read.
  const std::string& tag = fields[0];
  if (tag == "run") {
    // One header to a run, and only of this version. While none has been accepted, every other
    // record is refused below, so a log whose header is unreadable yields no entries.
    if (run.has_header || fields.size() != 9 || fields[1] != kVersion) return false;
    RunHeader& header = run.header;
    if (!ParseNumber(fields[2], header.time_ns)) return false;
    header.directory = fields[3];
    header.search = fields[4];
    header.replacement = fields[5];
    header.file_specs = fields[6];
    header.directories = fields[7];
    header.options = fields[8];
    run.has_header = true;
    return true;
  }
  if (!run.has_header) return false;
  if (tag == "file") {
    JournalEntry entry;
    // Numbers stay unique among the entries, since later records name their entry by number alone.
    if (!ParseEntry(fields, entry) || run.Find(entry.number) != nullptr) return false;
    run.entries.push_back(std::move(entry));
    return true;
  }
  // An assignment, not a comparison: it sets the flag and its value, true, is what is returned.
  // The same goes for "off" and "undo".
  if (tag == "end") return run.ended = true;
  if (tag == "off") return run.off = true;
  if (tag == "total" && fields.size() == 3) {
    // A total that does not parse also clears has_totals, so half-read figures are not taken for a
    // run's totals.
    run.has_totals =
        ParseNumber(fields[1], run.total_files) && ParseNumber(fields[2], run.total_bytes);
    return run.has_totals;
  }
  if (tag == "undo") return run.undo_started = true;
  std::uint64_t number = 0;
  // The remaining records all name an entry, whose file record must have come earlier in the log;
  // otherwise they are refused.
  if (fields.size() < 2 || !ParseNumber(fields[1], number)) return false;
  JournalEntry* entry = run.Find(number);
  if (entry == nullptr) return false;
  if (tag == "left" && fields.size() == 7) {
    if (!ParseState(fields, 2, entry->left)) return false;
    entry->left_known = true;
  } else if (tag == "kept" && (fields.size() == 3 || fields.size() == 4)) {
    if (!ParseNumber(fields[2], entry->kept_bytes)) return false;
    // Three fields mean that no checksum was recorded, as KeptRecord leaves out a checksum of 0.
    if (fields.size() == 4 && !ParseNumber(fields[3], entry->kept_checksum)) return false;
    entry->state = EntryState::kKept;
  } else if (tag == "lost" && fields.size() == 2) {
    entry->state = EntryState::kLost;
  } else if (tag == "skip" && fields.size() == 2) {
    entry->state = EntryState::kSkipped;
  } else if (tag == "back" && fields.size() == 2) {
    // The last word on an entry counts: a "back" after a "stay" turns kLeft into kPutBack.
    entry->undo = UndoState::kPutBack;
  } else if (tag == "restore" && fields.size() == 2) {
    entry->restoring = true;
  } else if (tag == "stay" && fields.size() == 3) {
    entry->undo = UndoState::kLeft;
    entry->undo_reason = fields[2];
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::uint64_t RunRecord::KeptBytes() const {
  std::uint64_t bytes = 0;
  // A "lost" record after a "kept" one leaves kept_bytes set but changes the state, so the state
  // decides what counts.
  for (const JournalEntry& entry : entries)
    if (entry.state == EntryState::kKept) bytes += entry.kept_bytes;
  return bytes;
}

std::size_t RunRecord::KeptFiles() const {
  std::size_t files = 0;
  for (const JournalEntry& entry : entries)
    if (entry.state == EntryState::kKept) ++files;
  return files;
}

// The result points into entries; look it up again after entries are added or removed.
JournalEntry* RunRecord::Find(std::uint64_t number) {
  // Records mostly refer to the entry just announced.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->number == number) return &*it;
  return nullptr;
}

std::string EncodeRecord(std::string_view tag, const std::vector<std::string>& fields) {
  // The tag goes in unescaped, so it must be neither empty nor hold a blank or line break. The
  // checksum then covers the tag and the fields in their escaped form.
  std::string line(tag);
  for (const std::string& field : fields) {
    line.push_back(' ');
    AppendEscaped(line, field);
  }
  char sum[16];
  std::snprintf(sum, sizeof sum, " %08x\n", LineChecksum(line));
  line += sum;
  return line;
}

std::optional<std::vector<std::string>> DecodeRecord(std::string_view line) {
  // The line comes without its line break. The least is a tag of one character, a blank and eight
  // digits, ten in all; the blank before the checksum stands ninth from the end.
  if (line.size() < 10 || line[line.size() - 9] != ' ') return std::nullopt;
  std::string_view body = line.substr(0, line.size() - 9);
  std::uint32_t sum = 0;
  std::string_view hex = line.substr(line.size() - 8);
  auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), sum, 16);
  // All eight digits must be read and match before any field is looked at, so a damaged line gives
  // no fields.
  if (error != std::errc() || end != hex.data() + hex.size() || sum != LineChecksum(body))
    return std::nullopt;
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t blank = body.find(' ', start);
    std::string_view piece =
        body.substr(start, blank == std::string_view::npos ? body.npos : blank - start);
    if (fields.empty()) {
      if (piece.empty()) return std::nullopt;
      fields.emplace_back(piece);
    } else {
      std::optional<std::string> field = Unescape(piece);
      if (!field) return std::nullopt;
      fields.push_back(std::move(*field));
    }
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return fields;
}

std::string HeaderRecord(const RunHeader& header) {
  return EncodeRecord(
      "run", {std::string(kVersion), Signed(header.time_ns), header.directory, header.search,
              header.replacement, header.file_specs, header.directories, header.options});
}

std::string EntryRecord(const JournalEntry& entry) {
  // ParseEntry reads these by index: 22 fields here and the tag make the 23 it asks for.
  std::vector<std::string> fields = {Number(entry.number),
                                     std::string(1, static_cast<char>(entry.kind)),
                                     entry.shown_path, entry.folder, entry.name};
  AppendState(fields, entry.original);
  fields.push_back(Number(entry.mode));
  fields.push_back(Number(entry.owner));
  fields.push_back(Number(entry.group));
  AppendState(fields, entry.left);
  fields.push_back(entry.left_known ? "1" : "0");
  fields.push_back(Number(entry.checksum));
  fields.push_back(entry.held_folder);
  fields.push_back(entry.held_name);
  return EncodeRecord("file", fields);
}

std::string LeftRecord(std::uint64_t number, const FileState& left) {
  std::vector<std::string> fields = {Number(number)};
  AppendState(fields, left);
  return EncodeRecord("left", fields);
}

std::string KeptRecord(std::uint64_t number, std::uint64_t bytes, std::uint64_t checksum) {
  // 0 stands for no checksum, and KeptOriginalDoubt then compares no text.
  if (checksum == 0) return EncodeRecord("kept", {Number(number), Number(bytes)});
  return EncodeRecord("kept", {Number(number), Number(bytes), Number(checksum)});
}
std::string OffRecord() { return EncodeRecord("off", {}); }
std::string LostRecord(std::uint64_t number) { return EncodeRecord("lost", {Number(number)}); }
std::string SkippedRecord(std::uint64_t number) { return EncodeRecord("skip", {Number(number)}); }
std::string EndRecord() { return EncodeRecord("end", {}); }
std::string TotalsRecord(std::uint64_t files, std::uint64_t bytes) {
  return EncodeRecord("total", {Number(files), Number(bytes)});
}
std::string UndoRecord() { return EncodeRecord("undo", {}); }
std::string PutBackRecord(std::uint64_t number) { return EncodeRecord("back", {Number(number)}); }
std::string RestoringRecord(std::uint64_t number) {
  return EncodeRecord("restore", {Number(number)});
}
std::string LeftAsItIsRecord(std::uint64_t number, std::string_view reason) {
  return EncodeRecord("stay", {Number(number), std::string(reason)});
}

RunRecord ParseRunLog(std::string_view text) {
  RunRecord run;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    // Only the line break shows that a record was written whole, so a last line without one is
    // dropped and not counted as damaged.
    if (end == std::string_view::npos) break;  // the last line, cut short
    // An empty line is where a record that could not be cut back ended.
    if (end > start) {
      auto fields = DecodeRecord(text.substr(start, end - start));
      // A bad line is counted and passed over, and reading goes on. If it was a file record, the
      // later records of its number find no entry and count as damaged too.
      if (!fields || !ApplyRecord(*fields, run)) ++run.damaged;
    }
    start = end + 1;
  }
  return run;
}

}  // namespace app
