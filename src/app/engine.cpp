#include "app/engine.h"

#include <optional>
#include <string_view>
#include <vector>

#include "app/changed_by_run.h"
#include "app/commit_queue.h"
#include "app/file_prescan.h"
#include "app/file_scan.h"
#include "app/in_place_change.h"
#include "app/journal.h"
#include "app/line_replacer.h"
#include "app/new_name.h"
#include "app/own_files.h"
#include "app/passed_over.h"
#include "app/prompts.h"
#include "app/read_buffer_size.h"
#include "app/report_spool.h"
#include "app/run_settings.h"
#include "app/status_window.h"
#include "app/stop.h"
#include "app/text_rewriter.h"
#include "app/write_behind.h"
#include "platform/display.h"
#include "platform/dos_path.h"
#include "platform/host_file.h"
#include "platform/line_reader.h"
#include "support/file_operations.h"
#include "support/runtime_heap.h"
#include "support/text_checksum.h"

namespace app {
namespace {

// A large changed file goes to the disk while it is being written, not all at the end.
constexpr std::uint64_t kWriteBackEvery = 8 << 20;
// From this size on, a changed file is written on a thread of its own; below it, starting the
// thread would cost more than it saves.
constexpr std::uint64_t kWriteBehindFrom = 16 << 20;
// Read-only files are only looked through, outside the run-time heap.
constexpr std::size_t kReadOnlyBuffer = 64 * 1024;

std::optional<ReplacePlan> plan;
std::optional<ScanRule> scan_rule;

// The engine's state for one file, and its side of the occurrence loop.
class FileRun final : public RewriteHost {
 public:
  void ShowLineNumber(std::uint64_t number) override {
    line_number = number;
    app::ShowLineNumber(number);
  }
  bool QuitRequested() override { return StopRequested(); }
  void ShowFrom(std::string_view line, std::size_t pos, std::size_t len) override {
    app::ShowLineNumber(line_number);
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
    if (Settings().summary_report != 0) report.Add(line_number, line_before, line_after);
  }
  void ClearMatchRows() override { app::ClearMatchRows(); }
  void RequestQuit() override { State().quit_requested = true; }

  std::uint64_t line_number = 0;
  std::int32_t file_changes = 0;
  bool accept_all = false;
  ReportSpool report;             // the file's entries, told once its change has reached it
  bool held_nul = false;          // the text read held a NUL: a binary file
  bool altered = false;           // some accepted change put other bytes in place
  support::TextChecksum written;  // of the changed text, for the journal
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

// A note of the run's own on a file comes after those of the commits handed over before it, so
// that the end-of-run list keeps the order of the walk.
void NoteFileProblem(std::string_view path, std::string_view reason) {
  DrainCommits();
  NotePassedOver(path, reason);
}

// The temporary file for the changed text: one without a name for the commit pipeline where it
// can take one (unnamed true), else "ZARN.$$$", once no pending commit uses that name.
bool CreateTemporary(const std::string& path, platform::HostFile& temp, bool& unnamed) {
  unnamed = CreateCommitTemporary(temp);
  if (unnamed) return true;
  DrainCommits();
  if (int error = platform::CreateOwnFile(TempFileName, temp); error != 0) {
    NoteNoTemporaryFile(path, error);
    return false;
  }
  return true;
}

void DiscardTemporary(platform::HostFile& temp, bool unnamed) {
  temp.Close();
  // A file without a name is gone with its descriptor; the name may be a pending commit's.
  if (!unnamed) platform::DeletePath(TempFileName);
}

// What now stands where the changed text was put: this run's own text, not to be searched again.
void NoteChangedAt(const support::FilePlace& place) {
  platform::FileInfo now;
  if (platform::StatAt(place.directory->fd(), place.name, now, false) == 0)
    NoteChangedByRun(now.identity);
}

// The named temporary file, ready for the exchange (see PrepareForExchange), is exchanged with
// the original.
void PutInPlace(const std::string& path, const std::string& host_path,
                const support::FilePlace& place, const platform::FileInfo& as_read, FileRun& run) {
  // Another program may have changed the file since it was read: its new text must not be
  // replaced by a copy of the old one. The swap looks right before the names change.
  bool old_text_taken = false;
  support::SwapResult result = SwapPlacesJournaled(
      host_path, place, {platform::CurrentDirectory(), TempFileName}, &as_read,
      support::ChangedText::kReady, run.written.Value(), nullptr, old_text_taken);
  if (!result.swapped) {
    NotePassedOver(host_path, support::SwapFailureText(result));
    return;
  }
  NoteChangedAt(place);
  NoteFileChanged();
  run.report.Deliver(path);
}

// The same through the commit pipeline: the temporary file, ready for the exchange, is handed
// over with what the original was when it was read.
void HandOver(const std::string& path, const std::string& host_path,
              const support::FilePlace& place, const platform::FileInfo& as_read,
              platform::HostFile& temp, FileRun& run) {
  QueueCommit(Commit{std::move(temp),
                     path,
                     host_path,
                     place,
                     as_read,
                     std::move(run.report),
                     {},
                     run.written.Value(),
                     nullptr});
}

// Where an exchange would not keep the file whole: changed where it stands, on the run thread
// after the commits handed over before it, so that their order and notes hold. The file keeps
// its identity: another name of it met later is this run's own text too.
void ChangeWhereItStands(const std::string& path, const std::string& host_path,
                         const support::FilePlace& place, platform::HostFile& input,
                         const platform::FileInfo& as_read, const platform::HostFile& changed,
                         const std::string& because, FileRun& run) {
  DrainCommits();
  if (!ChangeInPlace(host_path, place, input, as_read, changed, run.written.size(),
                     run.written.Value(), because))
    return;
  NoteChangedByRun(as_read.identity);
  NoteFileChanged();
  run.report.Deliver(path);
}

// Puts the changed text, complete and flushed in the temporary file, in the original's place:
// by an exchange of names where that keeps the file whole, else where it stands.
void Replace(const std::string& path, const std::string& host_path, const support::FilePlace& place,
             platform::HostFile& input, const platform::FileInfo& as_read, platform::HostFile& temp,
             bool unnamed, FileRun& run) {
  // An interrupt keeps the current file as it is.
  if (platform::InterruptRequested()) return;
  // The named temporary file is closed by now: it is looked at through a handle of its own.
  platform::HostFile named;
  if (!unnamed) {
    platform::FileInfo ignored;
    if (int error = platform::OpenForReadingAt(platform::CurrentDirectory()->fd(), TempFileName,
                                               named, ignored, false);
        error != 0) {
      NoteFileProblem(host_path, support::SwapFailureText(
                                     {false, support::SwapFailure::kChangedUnusable, error}));
      return;
    }
  }
  const platform::HostFile& changed = unnamed ? temp : named;
  ExchangeFit fit = PrepareForExchange(place, input, as_read, changed);
  if (fit.error == 0 && !fit.in_place_because.empty()) {
    ChangeWhereItStands(path, host_path, place, input, as_read, changed, fit.in_place_because, run);
    // The named temporary file holds only a copy of the changed text now.
    if (!unnamed) platform::DeletePath(TempFileName);
  } else if (fit.error != 0) {
    NoteFileProblem(host_path, support::SwapFailureText(
                                   {false, support::SwapFailure::kChangedUnusable, fit.error}));
  } else if (unnamed) {
    HandOver(path, host_path, place, as_read, temp, run);
  } else if (int error = named.Sync(); error != 0) {
    NoteFileProblem(host_path, support::SwapFailureText(
                                   {false, support::SwapFailure::kChangedUnusable, error}));
  } else {
    PutInPlace(path, host_path, place, as_read, run);
  }
}

// After R: the text without a name gets the temporary file's name, to be renamed from there.
bool NameTemporary(const std::string& host_path, platform::HostFile& temp) {
  DrainCommits();
  if (int error = NameCommitTemporary(temp); error != 0) {
    NoteNoTemporaryFile(host_path, error);
    return false;
  }
  if (int error = temp.Close(); error != 0) {
    platform::DeletePath(TempFileName);
    NotePassedOver(host_path, "the changed text could not be written: " + ErrorText(error));
    return false;
  }
  return true;
}

// The temporary file as the rewriter's output; a large one written behind the run.
class TemporarySink final : public TextSink {
 public:
  TemporarySink(platform::HostFile& temp, std::uint64_t size, support::TextChecksum& checksum)
      : temp_(temp), checksum_(checksum) {
    if (size >= kWriteBehindFrom) behind_.emplace(temp, kWriteBackEvery);
  }
  bool Write(std::string_view bytes) override {
    checksum_.Add(bytes);
    if (behind_) return behind_->Write(bytes);
    temp_.Write(bytes);
    return temp_.error() == 0;
  }
  // Every kWriteBackEvery bytes read: the disk may start taking what was written so far.
  void AfterRead(std::uint64_t read_so_far, std::size_t got) {
    if (!behind_ && read_so_far % kWriteBackEvery < got) temp_.StartWriteBack();
  }

 private:
  platform::HostFile& temp_;
  support::TextChecksum& checksum_;
  std::optional<WriteBehind> behind_;
};

// Copies the file, input standing at its start, into the temporary file with the accepted
// changes made; after Q the lines not searched, and after the text's end its Ctrl-Z and all
// that follows, go over unchanged, so nothing of the file is lost. False when the copy is not
// complete (the run was interrupted, or reading failed).
bool CopyWithChanges(const std::string& host_path, platform::HostFile& input, std::uint64_t size,
                     const ReadBuffer& buffer, platform::HostFile& temp, FileRun& run) {
  LineReplacer replacer(*plan);
  TemporarySink sink(temp, size, run.written);
  TextRewriter rewriter(*scan_rule, replacer, run, sink);
  std::uint64_t read_so_far = 0;
  for (;;) {
    std::size_t got = 0;
    if (int error = input.Read(buffer.data(), buffer.size(), got); error != 0) {
      NoteFileProblem(host_path, "could not be read: " + ErrorText(error));
      return false;
    }
    if (got == 0) break;
    read_so_far += got;
    sink.AfterRead(read_so_far, got);
    rewriter.Feed(std::string_view(buffer.data(), got));
    if (platform::InterruptRequested()) return false;
    platform::PresentDisplayIfDue();
  }
  rewriter.Finish();
  run.held_nul = rewriter.held_nul();
  run.altered = rewriter.altered();
  return !platform::InterruptRequested();
}

void NoteBinary(const std::string& host_path) {
  NoteFileProblem(host_path, "a binary file (it holds a NUL byte), so it was left as it is");
}

bool GoneOrDangling(const FileToProcess& file) {
  platform::FileInfo entry;
  return platform::StatAt(file.directory->fd(), file.name, entry, false) != 0 || entry.IsLink();
}

// Opens the file the walk listed where it itself is: an entry that is a symbolic link is
// followed once, and from then on the file is reached only through the handle of the directory
// that holds it (place). A plain entry costs no look before its open.
int OpenListed(const FileToProcess& file, support::FilePlace& place, platform::HostFile& input,
               platform::FileInfo& info) {
  place = {file.directory, file.name};
  int error = platform::OpenForReadingAt(place.directory->fd(), place.name, input, info, false);
  if (error != ELOOP) return error;
  error = platform::ResolveEntry(file.directory, file.name, place.directory, place.name);
  if (error != 0) return error;
  return platform::OpenForReadingAt(place.directory->fd(), place.name, input, info, false);
}

}  // namespace

const ScanRule& RunScanRule() { return *scan_rule; }

void PrepareEngine() {
  ForgetChangedByRun();
  plan.emplace(MakeReplacePlan(Settings()));
  scan_rule.emplace(Settings().search_text.view(), Settings().exact_case != 0,
                    Settings().whole_words != 0);
}

void TellIfReadOnlyHolds(const FileToProcess& file) {
  if (!scan_rule->can_match()) return;
  support::FilePlace place;
  platform::HostFile input;
  platform::FileInfo info;
  int error = OpenListed(file, place, input, info);
  if (error == ENOENT && GoneOrDangling(file)) return;
  if (error != 0) {
    NoteFileProblem(file.host_path, "could not be read: " + ErrorText(error));
    return;
  }
  std::vector<char> buffer(kReadOnlyBuffer);
  Prescan prescan = PrescanFile(input, info.size, buffer.data(), buffer.size(), *scan_rule);
  if (prescan.result == PrescanResult::kReadFailed) {
    NoteFileProblem(file.host_path, "could not be read: " + ErrorText(prescan.error));
  } else if (prescan.result == PrescanResult::kOccurrence) {
    NoteFileProblem(file.host_path, "it is read-only for this user, so it was left as it is");
  }
}

void ProcessFile(const std::string& path) {
  FileToProcess file;
  file.path = path;
  file.host_path = platform::ResolveHostPath(path);
  support::FilePlace place;
  if (int error = support::PlaceOfPath(file.host_path, place); error != 0) {
    NoteFileProblem(file.host_path, "could not be read: " + ErrorText(error));
    return;
  }
  file.directory = std::move(place.directory);
  file.name = std::move(place.name);
  ProcessFile(file);
}

void ProcessFile(const FileToProcess& file) {
  const std::string& path = file.path;
  const std::string& host_path = file.host_path;
  ShowPath(path);
  platform::PresentDisplayIfDue();
  if (!scan_rule->can_match()) return;
  if (file.ahead_known && !file.ahead.has_occurrence) {
    ShowFileChanges(0);
    if (file.ahead.lines > 0) ShowLineNumber(file.ahead.lines);
    return;
  }
  bool occurrence_found_ahead = file.ahead_known && file.ahead.has_occurrence;
  if (occurrence_found_ahead && file.ahead.held_nul) {
    NoteBinary(host_path);
    return;
  }
  platform::HostFile input;
  platform::FileInfo as_read;
  if (PassOverCommitsName(*file.directory, file.name)) return;
  support::FilePlace place;
  auto open = [&] { return OpenListed(file, place, input, as_read); };
  int error = open();
  // A link may lead to a name the commits use.
  if (error == 0 && place.name != file.name && PassOverCommitsName(*place.directory, place.name))
    return;
  // The commits still pending hold descriptors of their own: they are given back first.
  if (error == EMFILE || error == ENFILE) {
    DrainCommits();
    error = open();
  }
  // A file is read for a rewrite only once its pending commit is done: another file spec or
  // another name of the file must see the change.
  if (error == 0 && CommitPendingFor(as_read.identity)) {
    DrainCommits();
    occurrence_found_ahead = false;
    error = open();
  }
  // Gone by its turn, or a link that now leads nowhere: passed over as the walk passes over
  // such entries.
  if (error == ENOENT && GoneOrDangling(file)) return;
  if (error != 0) {
    NoteFileProblem(host_path, "could not be read: " + ErrorText(error));
    return;
  }
  // Text this run put there is never searched again; a file without a name, reached through
  // the host's list of open files, is this process's own.
  if (ChangedByRun(as_read.identity) || HasNoName(as_read)) return;
  // The size from the open file, not looked up again by name.
  std::uint16_t buffer_size = ReadBufferSize(as_read.size, support::LargestFreeBlock());
  if (buffer_size == kNoReadBuffer) {
    NoteFileProblem(host_path, "not enough memory was left to read it");
    return;
  }
  ReadBuffer buffer(buffer_size);
  FileRun run;
  ShowFileChanges(0);
  if (!occurrence_found_ahead) {
    Prescan prescan = PrescanFile(input, as_read.size, buffer.data(), buffer.size(), *scan_rule,
                                  PrescanReachFor(Settings()));
    switch (prescan.result) {
      case PrescanResult::kNoOccurrence:
        // Shown as reading the file line by line would have left it.
        if (prescan.lines > 0) ShowLineNumber(prescan.lines);
        return;
      case PrescanResult::kReadFailed:
        NoteFileProblem(host_path, "could not be read: " + ErrorText(prescan.error));
        return;
      case PrescanResult::kOccurrence:
        break;
    }
    // Decided before any question: a binary file is never changed.
    if (prescan.held_nul) {
      NoteBinary(host_path);
      return;
    }
    // The copy reads the file from its start again; a file found ahead was only just opened.
    if (int rewound = input.Rewind(); rewound != 0) {
      NoteFileProblem(host_path, "could not be read: " + ErrorText(rewound));
      return;
    }
  }

  platform::HostFile temp;
  bool unnamed = false;
  if (!CreateTemporary(host_path, temp, unnamed)) return;
  if (!CopyWithChanges(host_path, input, as_read.size, buffer, temp, run)) {
    DiscardTemporary(temp, unnamed);
    return;
  }
  if (run.file_changes == 0) {
    temp.Close();
    return;
  }
  // Found only by the copy, which an automatic run does not ask before: what it counted goes.
  if (run.held_nul) {
    DiscardTemporary(temp, unnamed);
    State().total_changes -= run.file_changes;
    ShowTotalChanges(State().total_changes);
    NoteBinary(host_path);
    return;
  }
  // Every accepted change put the very same bytes back: the file already reads as asked.
  if (!run.altered) {
    DiscardTemporary(temp, unnamed);
    run.report.Deliver(path);
    return;
  }
  // The copy must be whole before it may take the original's place; the exchange puts it on
  // the disk first (a commit closes a file without a name once it has one).
  int write_error = temp.FlushAndFreeBuffer();
  int close_error = unnamed ? 0 : temp.Close();
  if (write_error != 0 || close_error != 0) {
    NoteFileProblem(host_path, "the changed text could not be written: " +
                                   ErrorText(write_error != 0 ? write_error : close_error));
    return;
  }
  switch (AskDisposition(run.accept_all)) {
    case 'Y':
      Replace(path, host_path, place, input, as_read, temp, unnamed, run);
      break;
    case 'R': {
      if (unnamed && !NameTemporary(host_path, temp)) break;
      // The text kept under its new name is this run's own, wherever the walk meets it.
      platform::FileInfo changed;
      if (platform::StatAt(platform::CurrentDirectory()->fd(), TempFileName, changed, false) == 0)
        NoteChangedByRun(changed.identity);
      NewNameOutcome renamed = AskNewName(TempFileName, as_read);
      if (renamed.kept) {
        JournalNewName(platform::ResolveHostPath(renamed.new_name), run.written.Value());
        NoteFileChanged();
        run.report.Deliver(path);
      } else if (renamed.error != 0) {
        NotePassedOver(host_path, "the changed text could not be kept as " + renamed.new_name +
                                      ": " + ErrorText(renamed.error));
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
