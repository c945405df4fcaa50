#include "app/engine.h"

#include <unistd.h>

#include <optional>
#include <string_view>

#include "app/file_scan.h"
#include "app/line_replacer.h"
#include "app/new_name.h"
#include "app/passed_over.h"
#include "app/prompts.h"
#include "app/read_buffer_size.h"
#include "app/report.h"
#include "app/run_settings.h"
#include "app/status_window.h"
#include "app/stop.h"
#include "platform/display.h"
#include "platform/dos_path.h"
#include "platform/host_file.h"
#include "platform/line_reader.h"
#include "support/file_operations.h"
#include "support/runtime_heap.h"

namespace app {
namespace {

// A large changed file goes to the disk while it is being written, not all at the end.
constexpr std::uint64_t kWriteBackEvery = 8 << 20;

std::optional<ReplacePlan> plan;
std::optional<ScanRule> scan_rule;

// The engine's state for one file, and its side of the occurrence loop.
class FileRun final : public OccurrenceHost {
 public:
  explicit FileRun(const std::string& path) : path_(path) {}

  bool QuitRequested() override { return StopRequested(); }
  void ShowFrom(std::string_view line, std::size_t pos, std::size_t len) override {
    ShowLineNumber(line_number);
    ShowMatch(line, kFromRow, pos, len);
  }
  void ShowTo(std::string_view line, std::size_t pos, std::size_t len) override {
    ShowMatch(line, kToRow, pos, len);
  }
  char AskOccurrence() override { return app::AskOccurrence(accept_all); }
  void SetAcceptAll() override { accept_all = true; }
  void Accept(std::string_view line_before, std::string_view line_after) override {
    ++file_changes;
    ShowFileChanges(file_changes);
    ++State().total_changes;
    ShowTotalChanges(State().total_changes);
    if (Settings().summary_report != 0)
      WriteReportEntry(path_, line_number, file_changes, line_before, line_after);
  }
  void ClearMatchRows() override { app::ClearMatchRows(); }
  void RequestQuit() override { State().quit_requested = true; }

  std::uint64_t line_number = 0;
  std::int32_t file_changes = 0;
  bool accept_all = false;

 private:
  const std::string& path_;
};

// The read buffer, taken from the run-time heap for one file.
class ReadBuffer {
 public:
  explicit ReadBuffer(std::uint16_t size)
      : size_(size), data_(static_cast<char*>(support::AllocBlock(size))) {}
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;
  ~ReadBuffer() { support::ReleaseBlock(data_, size_); }
  char* data() const { return data_; }
  std::uint16_t size() const { return size_; }

 private:
  std::uint16_t size_;
  char* data_;
};

enum class ScanResult { kNoOccurrence, kOccurrence, kReadFailed };

// Reads the file once through the buffer and tells whether any line holds an occurrence; most
// files end here. The line count is shown for a file passed over, as reading it line by line
// would have left it.
ScanResult ScanFile(platform::HostFile& input, std::uint64_t size, const ReadBuffer& buffer,
                    int& error) {
  TextScan scan(*scan_rule);
  std::uint64_t total = 0;
  // Reading stops at the size the open file had: one read for most files, not two. A file
  // that grows meanwhile is caught before its replacement.
  while (total < size) {
    std::size_t got = 0;
    error = input.Read(buffer.data(), buffer.size(), got);
    if (error != 0) return ScanResult::kReadFailed;
    if (got == 0) break;
    total += got;
    if (scan.Feed(std::string_view(buffer.data(), got))) return ScanResult::kOccurrence;
    if (scan.ended_by_ctrl_z()) break;
  }
  if (scan.Finish()) return ScanResult::kOccurrence;
  if (scan.lines() > 0) ShowLineNumber(scan.lines());
  return ScanResult::kNoOccurrence;
}

void DiscardTemporary(platform::HostFile& temp) {
  temp.Close();
  platform::DeletePath(platform::ResolveHostPath(TempFileName));
}

void PutInPlace(const std::string& path, const std::string& host_path,
                const platform::FileInfo& as_read) {
  // An interrupt keeps the current file as it is.
  if (platform::InterruptRequested()) return;
  // Another program may have changed the file since it was read: its new text must not be
  // replaced by a copy of the old one. The swap looks right before the names change.
  support::SwapResult result =
      support::SwapHostFiles(host_path, platform::ResolveHostPath(TempFileName), &as_read);
  if (!result.swapped) NotePassedOver(path, support::SwapFailureText(result));
}

// Copies the text into the temporary file with the accepted changes made. Runs of lines without
// an occurrence go over in one piece; only a line with one is taken out, searched and edited.
// Line numbers count as if every line had been read one by one.
class ChangeCopier {
 public:
  ChangeCopier(platform::HostFile& temp, FileRun& run) : temp_(temp), run_(run), replacer_(*plan) {}

  // The next piece of the text (no Ctrl-Z in it).
  void Text(std::string_view text) {
    if (carry_.empty()) {
      std::size_t complete = CompleteLines(text, 0);
      Lines(text.substr(0, complete));
      carry_.assign(text.substr(complete));
      return;
    }
    // A line begun in an earlier piece: only the new bytes need looking at for its end.
    std::size_t seen = carry_.size();
    carry_.append(text);
    std::size_t complete = CompleteLines(carry_, seen == 0 ? 0 : seen - 1);
    if (complete == 0) return;
    Lines(std::string_view(carry_).substr(0, complete));
    carry_.erase(0, complete);
  }

  // The text is over: what is left is its last line, with or without a line end.
  void EndOfText() {
    Lines(carry_);
    carry_.clear();
  }

 private:
  // How much of text, from its start, is whole lines: up to the last LF, or the last CR that
  // has a byte after it (a CR at the end may be the first half of CR LF).
  static std::size_t CompleteLines(std::string_view text, std::size_t from) {
    for (std::size_t i = text.size(); i > from; --i) {
      char ch = text[i - 1];
      if (ch == '\n') return i;
      if (ch == '\r' && i < text.size()) return i;
    }
    return 0;
  }

  // Whole lines (the last may lack its end only at the end of the text).
  void Lines(std::string_view lines) {
    while (!lines.empty()) {
      if (State().quit_requested) {
        // After Q the rest of the file goes over unchanged.
        temp_.Write(lines);
        return;
      }
      std::size_t start = FindLineWithOccurrence(*scan_rule, lines);
      if (start == kNoLine) {
        Pass(lines);
        return;
      }
      Pass(lines.substr(0, start));
      lines.remove_prefix(start);
      const char* end = platform::FindLineBreak(lines.data(), lines.data() + lines.size());
      std::size_t length = static_cast<std::size_t>(end - lines.data());
      std::size_t end_length = length == lines.size()                                   ? 0
                               : lines[length] == '\n'                                  ? 1
                               : length + 1 < lines.size() && lines[length + 1] == '\n' ? 2
                                                                                        : 1;
      ++run_.line_number;
      line_.assign(lines.substr(0, length));
      replacer_.Replace(line_, run_);
      temp_.Write(line_);
      temp_.Write(lines.substr(length, end_length));
      lines.remove_prefix(length + end_length);
    }
  }

  void Pass(std::string_view lines) {
    temp_.Write(lines);
    run_.line_number += CountLines(lines);
  }

  platform::HostFile& temp_;
  FileRun& run_;
  LineReplacer replacer_;
  std::string carry_;
  std::string line_;
};

// Copies the file into the temporary file with the accepted changes made; after Q the lines
// not searched, and after the text's end its Ctrl-Z and all that follows, go over unchanged, so
// nothing of the file is lost. False when the copy is not complete (the run was interrupted,
// or reading failed).
bool CopyWithChanges(const std::string& path, platform::HostFile& input, const ReadBuffer& buffer,
                     platform::HostFile& temp, FileRun& run) {
  if (::lseek(input.fd(), 0, SEEK_SET) != 0) {
    NotePassedOver(path, "could not be read: " + ErrorText(errno));
    return false;
  }
  ChangeCopier copier(temp, run);
  bool text_ended = false;
  std::uint64_t read_so_far = 0;
  for (;;) {
    std::size_t got = 0;
    if (int error = input.Read(buffer.data(), buffer.size(), got); error != 0) {
      NotePassedOver(path, "could not be read: " + ErrorText(error));
      return false;
    }
    if (got == 0) break;
    read_so_far += got;
    if (read_so_far % kWriteBackEvery < got) temp.StartWriteBack();
    std::string_view piece(buffer.data(), got);
    if (!text_ended) {
      std::size_t ctrl_z = piece.find(platform::kCtrlZ);
      copier.Text(piece.substr(0, ctrl_z));
      if (ctrl_z != std::string_view::npos) {
        copier.EndOfText();
        text_ended = true;
        piece.remove_prefix(ctrl_z);
      } else {
        piece = {};
      }
    }
    temp.Write(piece);
    if (platform::InterruptRequested()) return false;
    ShowLineNumber(run.line_number);
    platform::PresentDisplayIfDue();
  }
  if (!text_ended) copier.EndOfText();
  ShowLineNumber(run.line_number);
  return !platform::InterruptRequested();
}

}  // namespace

void PrepareEngine() {
  plan.emplace(MakeReplacePlan(Settings()));
  scan_rule.emplace(Settings().search_text.view(), Settings().exact_case != 0,
                    Settings().whole_words != 0);
}

void ProcessFile(const std::string& path) {
  ProcessFile(FileToProcess{path, platform::ResolveHostPath(path)});
}

void ProcessFile(const FileToProcess& file) {
  const std::string& path = file.path;
  const std::string& host_path = file.host_path;
  ShowPath(path);
  platform::PresentDisplayIfDue();
  if (!scan_rule->can_match()) return;
  platform::HostFile input;
  platform::FileInfo as_read;
  int error = platform::OpenForReading(host_path, input, as_read);
  if (error != 0) {
    NotePassedOver(path, "could not be read: " + ErrorText(error));
    return;
  }
  // The size from the open file, not looked up again by name.
  std::uint16_t buffer_size = ReadBufferSize(as_read.size, support::LargestFreeBlock());
  if (buffer_size == kNoReadBuffer) {
    NotePassedOver(path, "not enough memory was left to read it");
    return;
  }
  ReadBuffer buffer(buffer_size);
  FileRun run(path);
  ShowFileChanges(0);
  switch (ScanFile(input, as_read.size, buffer, error)) {
    case ScanResult::kNoOccurrence:
      return;
    case ScanResult::kReadFailed:
      NotePassedOver(path, "could not be read: " + ErrorText(error));
      return;
    case ScanResult::kOccurrence:
      break;
  }

  platform::HostFile temp;
  error = platform::CreateOwnFile(platform::ResolveHostPath(TempFileName), temp);
  if (error != 0) {
    NoteRunProblem(std::string("the temporary file ") + TempFileName +
                   " could not be created: " + ErrorText(error));
    NotePassedOver(path, "there was no temporary file to write the changes to");
    return;
  }
  if (!CopyWithChanges(path, input, buffer, temp, run)) {
    DiscardTemporary(temp);
    return;
  }
  if (run.file_changes == 0) {
    temp.Close();
    return;
  }
  // The copy must be whole before it may take the original's place; the exchange puts it on
  // the disk first.
  int write_error = temp.Flush();
  int close_error = temp.Close();
  if (write_error != 0 || close_error != 0) {
    NotePassedOver(path, "the changed text could not be written: " +
                             ErrorText(write_error != 0 ? write_error : close_error));
    return;
  }
  switch (AskDisposition(run.accept_all)) {
    case 'Y':
      PutInPlace(path, host_path, as_read);
      break;
    case 'R': {
      NewNameOutcome renamed = AskNewName(TempFileName);
      if (!renamed.kept && renamed.error != 0) {
        NotePassedOver(path, "the changed text could not be kept as " + renamed.new_name + ": " +
                                 ErrorText(renamed.error));
      }
      break;
    }
    case 'Q':
      State().quit_requested = true;
      break;
    default:  // N: the original stays and the changes go with the temporary file
      break;
  }
}

}  // namespace app
