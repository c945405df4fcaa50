#include "app/pipeline/engine.h"

#include <atomic>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "app/journal/journal.h"
#include "app/pipeline/changed_by_run.h"
#include "app/pipeline/changed_text.h"
#include "app/pipeline/commit_queue.h"
#include "app/pipeline/file_look.h"
#include "app/pipeline/in_place_change.h"
#include "app/pipeline/put_in_place.h"
#include "app/pipeline/read_buffer_size.h"
#include "app/pipeline/temporary_file.h"
#include "app/report/report.h"
#include "app/report/report_spool.h"
#include "app/run/own_files.h"
#include "app/run/passed_over.h"
#include "app/run/run_settings.h"
#include "app/run/stop.h"
#include "app/screens/new_name.h"
#include "app/screens/prompts.h"
#include "app/screens/status_window.h"
#include "app/text/file_prescan.h"
#include "app/text/file_scan.h"
#include "app/text/line_replacer.h"
#include "app/text/preview.h"
#include "app/text/text_rewriter.h"
#include "platform/display.h"
#include "platform/dos_path.h"
#include "platform/host_file.h"
#include "platform/journal_host.h"
#include "support/file_operations.h"
#include "support/runtime_heap.h"
#include "support/text_checksum.h"

namespace app {
namespace {

// The run thread's looks at files, and read-only files, go through a buffer of their own,
// outside the run-time heap.
constexpr std::size_t kLookBuffer = 64 * 1024;

// The engine's state for one file, and its side of the occurrence loop.
class FileRun final : public RewriteHost {
 public:
  explicit FileRun(Engine& run_engine) : engine(run_engine), asks(!run_engine.plan.automatic) {}

  void ShowLineNumber(std::uint64_t number) override {
    line_number = number;
    app::ShowLineNumber(number);
  }
  bool QuitRequested() override { return StopRequested(engine.tally); }
  // An automatic run asks nothing, so no frame falls between a change shown and its rows
  // blanked again: what any frame shows of its changes is the blank rows, drawn as they are.
  bool ShowsEachChange() override { return asks; }
  void ShowFrom(std::string_view line, std::size_t pos, std::size_t len) override {
    app::ShowLineNumber(line_number);
    if (ShowsEachChange()) ShowMatch(line, kFromRow, pos, len);
  }
  void ShowTo(std::string_view line, std::size_t pos, std::size_t len) override {
    if (ShowsEachChange()) ShowMatch(line, kToRow, pos, len);
  }
  char AskOccurrence() override { return app::AskOccurrence(!asks || accept_all); }
  void SetAcceptAll() override { accept_all = true; }
  void Accept(std::string_view line_before, std::string_view line_after) override {
    AcceptSeveral(1);
    if (!engine.plan.summary_report) return;
    // Asked about, a change is in the report the moment it is accepted, whatever then becomes
    // of the file or the run (an interrupt at a later question ends the run there).
    if (asks) {
      WriteReportEntry(path, line_number, file_changes, line_before, line_after);
    } else {
      report.Add(line_number, line_before, line_after);
    }
  }
  void AcceptSeveral(std::int32_t count) override {
    file_changes += count;
    ShowFileChanges(file_changes);
    engine.tally.total_changes += count;
    ShowTotalChanges(engine.tally.total_changes);
  }
  void ClearMatchRows() override {
    if (ShowsEachChange()) app::ClearMatchRows();
  }
  void RequestQuit() override { engine.tally.quit_requested = true; }

  Engine& engine;
  std::string_view path;  // as the report names it
  // The run asks about every occurrence, so it learnt of a NUL before the first question; an
  // automatic run learns of a late one only from the copy.
  const bool asks;
  std::uint64_t line_number = 0;
  std::int32_t file_changes = 0;
  bool accept_all = false;
  ReportSpool report;             // an automatic run's entries, until the text is read whole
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

// The changed text of one file, complete, with what goes with it until it is in place.
struct ChangedFile {
  const std::string& path;
  const std::string& host_path;
  const support::TextChecksum& written;
};

// Where an exchange would not keep the file whole: changed where it stands, after the commits
// handed over before it, so that the files are changed in the walk's order: an interrupt never
// leaves this file changed and one before it dropped. The file keeps its identity: another name
// of it met later is this run's own text too.
void ChangeWhereItStands(RunTally& tally, const ChangedFile& changed,
                         const support::FilePlace& place, platform::HostFile& input,
                         const platform::FileInfo& as_read, const platform::HostFile& text,
                         const std::string& because) {
  DrainCommits();
  if (!ChangeInPlace(changed.host_path, place, input, as_read, text, changed.written.size(),
                     changed.written.Value(), because))
    return;
  RecordReplaced(tally, as_read.identity);
}

void NoteUnusable(const std::string& host_path, int error) {
  NotePassedOver(host_path,
                 support::SwapFailureText({false, support::SwapFailure::kChangedUnusable, error}));
}

// Puts the changed text, complete and flushed in the temporary file, in the original's place:
// by an exchange of names where that keeps the file whole (through the commits for an
// O_TMPFILE file), else where it stands.
void Replace(RunTally& tally, const ChangedFile& changed, const support::FilePlace& place,
             platform::HostFile& input, const platform::FileInfo& as_read, TemporaryFile& temp) {
  // An interrupt keeps the current file as it is.
  if (platform::InterruptRequested()) return;
  // The named temporary file is closed by now: it is looked at through a handle of its own.
  platform::HostFile named;
  if (!temp.unnamed()) {
    platform::FileInfo ignored;
    if (int error = platform::OpenForReadingAt(temp.place().directory->fd(), temp.place().name,
                                               named, ignored, false);
        error != 0) {
      NoteUnusable(changed.host_path, error);
      return;
    }
  }
  const platform::HostFile& text = temp.unnamed() ? temp.file() : named;
  ExchangeFit fit = PrepareForExchange(place, input, as_read, text);
  if (fit.error == 0 && !fit.in_place_because.empty()) {
    ChangeWhereItStands(tally, changed, place, input, as_read, text, fit.in_place_because);
    // The named temporary file holds only a copy of the changed text now.
    if (!temp.unnamed()) temp.Discard();
  } else if (fit.error != 0) {
    NoteUnusable(changed.host_path, fit.error);
  } else if (temp.unnamed()) {
    QueueCommit(Commit{temp.TakeForCommit(),
                       changed.path,
                       changed.host_path,
                       place,
                       as_read,
                       {},
                       changed.written.Value(),
                       nullptr});
  } else if (int error = named.Sync(); error != 0) {
    NoteUnusable(changed.host_path, error);
  } else {
    // The named temporary file, ready for the exchange (see PrepareForExchange).
    bool old_text_taken = false;
    support::SwapResult result = PutInPlace(tally, changed.host_path, place, temp.place(), as_read,
                                            changed.written.Value(), nullptr, old_text_taken);
    // Otherwise the old text beside the original goes with the temporary file, not left there
    // for the end of the run.
    if (result.swapped && old_text_taken) temp.Release();
  }
}

// Copies the file, input standing at its start, into the temporary file with the accepted
// changes made; after Q the lines not searched, and after the text's end its Ctrl-Z and all
// that follows, go over unchanged, so nothing of the file is lost. False when the copy is not
// complete (the run was interrupted, or reading failed).
bool CopyWithChanges(const std::string& host_path, platform::HostFile& input, std::uint64_t size,
                     const ReadBuffer& buffer, TemporaryFile& temp, FileRun& run) {
  LineReplacer replacer(run.engine.replace);
  TemporarySink sink(temp.file(), size, run.written);
  TextRewriter rewriter(run.engine.rule, replacer, run, sink);
  rewriter.ExpectSize(size);
  std::uint64_t read_so_far = 0;
  for (;;) {
    std::size_t got = 0;
    if (int error = input.Read(buffer.data(), buffer.size(), got); error != 0) {
      NotePassedOver(host_path, "could not be read: " + ErrorText(error));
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

// A link that leads to another user's file, planted by someone else, is not followed: the user
// hears of it, but it is no failure.
bool NoticeIfLinkNotFollowed(const FileToProcess& file, int error) {
  if (error != platform::kLinkNotFollowed) return false;
  NoteLeftAsDesigned(file.host_path,
                     "a link of another user's to a file that user does not own, so it was not "
                     "followed");
  return true;
}

void NoteBinary(const std::string& host_path) {
  NoteLeftAsDesigned(host_path, "a binary file (it holds a NUL byte), so it was left as it is");
}

// The open failed with error because of what the entry is by its turn, and the walk passes over
// such an entry without a word: one gone, or a link that now leads nowhere or to a directory.
bool PassedOverByItsTurn(const FileToProcess& file, int error) {
  if (error != ENOENT && error != EISDIR) return false;
  platform::FileInfo entry;
  if (platform::StatAt(file.directory->fd(), file.name, entry, false) != 0) return error == ENOENT;
  return entry.IsLink();
}

// Whether the file is the user's to change, asked of the name the walk listed and, once looked
// at, of what the look opened. Passed over without a word: the run's own (a name the commits
// use, met in the current directory, the run's own files, text the run put there, an O_TMPFILE
// or unlinked file of this process reached through /proc/self/fd) and what is gone by its turn
// (or now a link to nowhere or to a directory). A file a pending commit is to replace waits for
// it.
enum class Standing : std::uint8_t { kTheUsers, kOwnOrGone, kCommitPending };
Standing StandingOf(const FileToProcess& file, const FileLook* look) {
  if (PassOverCommitsName(*file.directory, file.name)) return Standing::kOwnOrGone;
  if (look == nullptr) return Standing::kTheUsers;
  if (look->open_error != 0)
    return PassedOverByItsTurn(file, look->open_error) ? Standing::kOwnOrGone : Standing::kTheUsers;
  // A look that read a file whole without a stat found nothing in it: whatever the file is, it
  // is left as it is.
  if (look->unexamined) return Standing::kTheUsers;
  // A link may lead to a name the commits use.
  if (look->place.directory != nullptr &&
      PassOverCommitsName(*look->place.directory, look->place.name))
    return Standing::kOwnOrGone;
  const platform::FileInfo& info = look->info;
  if (IsOwnFile(file.name, info.identity) || ChangedByRun(info.identity) || HasNoName(info))
    return Standing::kOwnOrGone;
  if (CommitPendingFor(info.identity)) return Standing::kCommitPending;
  return Standing::kTheUsers;
}

// The rewrite on the run thread, of a file found to hold an occurrence (input open on it and
// standing anywhere): every question asked and every change shown as it is made.
void RewriteHere(Engine& engine, const FileToProcess& file, FileLook& look) {
  const std::string& host_path = file.host_path;
  platform::HostFile& input = look.input;
  const platform::FileInfo& as_read = look.info;
  // The size from the open file, not looked up again by name.
  std::uint16_t buffer_size = ReadBufferSize(as_read.size, support::LargestFreeBlock());
  if (buffer_size == kNoReadBuffer) {
    NotePassedOver(host_path, "not enough memory was left to read it");
    return;
  }
  if (int rewound = input.Rewind(); rewound != 0) {
    NotePassedOver(host_path, "could not be read: " + ErrorText(rewound));
    return;
  }
  ReadBuffer buffer(buffer_size);
  FileRun run(engine);
  run.path = file.path;
  ShowFileChanges(0);
  TemporaryFile temp;
  const support::FilePlace place = PlaceOf(file, look);
  if (!temp.Create(host_path, place)) return;
  if (temp.unnamed()) engine.unnamed_temporaries_work->store(true, std::memory_order_relaxed);
  bool copied = CopyWithChanges(host_path, input, as_read.size, buffer, temp, run);
  // Found only by the copy, which an automatic run does not ask before: what it counted goes.
  // A run that asks saw the whole text first: a NUL the file gained since leaves the changes
  // the user accepted counted, as they are listed.
  if (copied && run.held_nul && run.file_changes > 0) {
    temp.Discard();
    if (!run.asks) {
      engine.tally.total_changes -= run.file_changes;
      ShowTotalChanges(engine.tally.total_changes);
      run.report.Discard();
    }
    NoteBinary(host_path);
    return;
  }
  // The report lists every change accepted, whatever then becomes of the file: dropped,
  // renamed, replaced, or lost to an interrupt or a failure.
  run.report.Deliver(file.path);
  if (!copied) {
    temp.Discard();
    return;
  }
  if (run.file_changes == 0) return;
  if (!temp.Finish(host_path)) return;
  ChangedFile changed{file.path, host_path, run.written};
  // Asked also when every accepted change put the very same bytes back: R and Q still mean
  // what they say for this file.
  switch (AskDisposition(!run.asks || run.accept_all)) {
    case 'Y':
      // The file already reads as asked: nothing is written, and it keeps its inode and times.
      if (!run.altered) {
        temp.Discard();
        break;
      }
      Replace(engine.tally, changed, place, input, as_read, temp);
      break;
    case 'R': {
      if (temp.unnamed() && !temp.Name(host_path)) break;
      // The text kept under its new name is this run's own, wherever the walk meets it.
      const support::FilePlace& named = temp.place();
      std::optional<platform::FileIdentity> kept;
      if (platform::FileInfo info;
          platform::StatAt(named.directory->fd(), named.name, info, false) == 0)
        kept = info.identity;
      std::string temp_name = TempFileName;
      if (temp.beside() && platform::PathOfFolder(*named.directory, temp_name) == 0)
        temp_name += "/" + named.name;
      NewNameOutcome renamed = AskNewName(temp_name, as_read);
      if (renamed.kept) {
        temp.Release();
        JournalNewName(platform::ResolveHostPath(renamed.new_name), run.written.Value());
        RecordReplaced(engine.tally, kept);
      } else if (renamed.error != 0) {
        NotePassedOver(host_path, "the changed text could not be kept as " + renamed.new_name +
                                      ": " + ErrorText(renamed.error));
      }
      break;
    }
    case 'Q':
      engine.tally.quit_requested = true;
      break;
    default:  // N: the original stays and the changes go with the temporary file
      break;
  }
}

// An automatic run's change made ahead: shown as the rewrite would have left the window, and
// put in place.
void PutChangeInPlace(Engine& engine, const FileToProcess& file, FileLook& look) {
  ChangedText& change = *look.change;
  ShowFileChanges(0);
  if (change.last_line > 0) ShowLineNumber(change.last_line);
  if (change.held_nul) {
    NoteBinary(file.host_path);
    return;
  }
  if (change.changes == 0) return;
  ShowFileChanges(change.changes);
  engine.tally.total_changes += change.changes;
  ShowTotalChanges(engine.tally.total_changes);
  // Listed whatever then becomes of the file, as in a rewrite here.
  change.report.Deliver(file.path);
  if (!change.altered) return;
  // Written out here, in the walk's order: a disk that fills up stops the files after it.
  TemporaryFile temp(std::move(change.temp));
  if (!temp.file().is_open() && !temp.Create(file.host_path, PlaceOf(file, look))) return;
  if (temp.unnamed()) engine.unnamed_temporaries_work->store(true, std::memory_order_relaxed);
  temp.file().Write(change.text);
  std::string().swap(change.text);
  if (!temp.Finish(file.host_path)) return;
  ChangedFile changed{file.path, file.host_path, change.written};
  Replace(engine.tally, changed, PlaceOf(file, look), look.input, look.info, temp);
}

// A preview's turn of a file with an occurrence: its patch printed in place of the change. A
// file shown is the run's own text from now on, as a changed one would be, so no other spec or
// name shows it again.
void PrintPatchHere(Engine& engine, const FileToProcess& file, FileLook& look) {
  // A link is changed where it leads, and the patch names that file: patch leaves a link alone.
  std::string path = file.host_path;
  if (std::string folder;
      look.place.directory != nullptr && platform::PathOfFolder(*look.place.directory, folder) == 0)
    path = folder + "/" + look.place.name;
  PatchOutcome outcome = PrintPatch(path, look.input, engine.look_buffer.data(),
                                    engine.look_buffer.size(), engine.replace, engine.rule);
  if (outcome.read_error != 0) {
    NotePassedOver(file.host_path, "could not be read: " + ErrorText(outcome.read_error));
  } else if (outcome.held_nul) {
    NoteBinary(file.host_path);
  } else if (outcome.too_large) {
    NotePassedOver(file.host_path,
                   "its patch could not be shown whole: a stretch of it would take more than " +
                       std::to_string(kMostPatchHeld >> 20) + " MiB at once");
  }
  if (outcome.changed) NoteChangedByRun(look.info.identity);
}

// Looks at the file here and now, keeping it open for a rewrite.
void LookHere(Engine& engine, const FileToProcess& file, FileLook& look) {
  look = FileLook{};
  LookAtFile(file, engine.look_plan, {true, 0}, engine.look_buffer.data(),
             engine.look_buffer.size(), look);
  // The commits still pending hold descriptors of their own: they are given back first.
  if (look.open_error == EMFILE || look.open_error == ENFILE) {
    DrainCommits();
    look = FileLook{};
    LookAtFile(file, engine.look_plan, {true, 0}, engine.look_buffer.data(),
               engine.look_buffer.size(), look);
  }
}

}  // namespace

Engine::Engine(const RunPlan& run, RunTally& run_tally)
    : plan(run),
      tally(run_tally),
      replace(MakeReplacePlan(run)),
      rule(run.search_text.view(), run.exact_case, run.whole_words),
      unnamed_temporaries_work(std::make_shared<std::atomic<bool>>(false)),
      look_plan(RunLookPlan(*this, false)),
      look_buffer(kLookBuffer) {
  ForgetChangedByRun();
}

LookPlan RunLookPlan(const Engine& engine, bool ahead_changes) {
  LookPlan look;
  look.rule = engine.rule;
  look.reach = PrescanReachFor(engine.plan);
  if (ahead_changes && engine.plan.automatic) look.automatic = engine.replace;
  look.keep_report = engine.plan.summary_report;
  if (look.automatic) look.unnamed_temporaries = engine.unnamed_temporaries_work;
  // A preview knows a binary file before it prints any of it, and makes no change ahead.
  if (PreviewOnly()) {
    look.reach = PrescanReach::kWholeText;
    look.automatic.reset();
    look.unnamed_temporaries.reset();
  }
  return look;
}

void TellIfReadOnlyHolds(Engine& engine, const FileToProcess& file) {
  if (!engine.rule.can_match()) return;
  support::FilePlace place;
  platform::HostFile input;
  platform::FileInfo info;
  int error = OpenListed(file, place, input, info);
  if (PassedOverByItsTurn(file, error) || NoticeIfLinkNotFollowed(file, error)) return;
  if (error != 0) {
    NotePassedOver(file.host_path, "could not be read: " + ErrorText(error));
    return;
  }
  Prescan prescan = PrescanFile(input, info.size, engine.look_buffer.data(),
                                engine.look_buffer.size(), engine.rule);
  if (prescan.result == PrescanResult::kReadFailed) {
    NotePassedOver(file.host_path, "could not be read: " + ErrorText(prescan.error));
  } else if (prescan.result == PrescanResult::kOccurrence) {
    NoteLeftAsDesigned(file.host_path, "it is read-only for this user, so it was left as it is");
  }
}

void ProcessFile(Engine& engine, const std::string& path) {
  // A path alone is a turn of its own, after every turn before it.
  SetNoteSequence(NoteSequence() + 1);
  FileToProcess file;
  file.path = path;
  file.host_path = platform::ResolveHostPath(path);
  support::FilePlace place;
  if (int error = support::PlaceOfPath(file.host_path, place); error != 0) {
    NotePassedOver(file.host_path, "could not be read: " + ErrorText(error));
    return;
  }
  file.directory = std::move(place.directory);
  file.name = std::move(place.name);
  if (ProcessFile(engine, file, nullptr) == FileOutcome::kReadOnly)
    TellIfReadOnlyHolds(engine, file);
}

FileOutcome ProcessFile(Engine& engine, const FileToProcess& file, FileLook* ahead) {
  const std::string& host_path = file.host_path;
  ShowPath(file.path);
  platform::PresentDisplayIfDue();
  if (!engine.rule.can_match()) return FileOutcome::kDone;
  // What was seen ahead of the run is taken as long as nothing the run itself did, or the
  // file's own change since, may have made it stale; else the file is looked at here (in the
  // same place, so that what the look ahead held is let go), once the run knows it is the
  // user's.
  FileLook here;
  FileLook& look = ahead != nullptr ? *ahead : here;
  FileLook* seen = ahead;
  bool fresh = false;
  for (;;) {
    Standing standing = StandingOf(file, seen);
    if (standing == Standing::kOwnOrGone) return FileOutcome::kDone;
    // A file is read for a rewrite only once its pending commit is done: another file spec or
    // another name of the file must see the change.
    if (standing == Standing::kCommitPending) DrainCommits();
    if (standing == Standing::kTheUsers && seen != nullptr &&
        (fresh || LookStillHolds(file, *seen, !engine.plan.automatic)))
      break;
    LookHere(engine, file, look);
    seen = &look;
    fresh = true;
  }
  if (NoticeIfLinkNotFollowed(file, look.open_error)) return FileOutcome::kDone;
  if (look.open_error != 0) {
    NotePassedOver(host_path, "could not be read: " + ErrorText(look.open_error));
    return FileOutcome::kDone;
  }
  if (look.read_only) return FileOutcome::kReadOnly;
  switch (look.prescan.result) {
    case PrescanResult::kReadFailed:
      NotePassedOver(host_path, "could not be read: " + ErrorText(look.prescan.error));
      return FileOutcome::kDone;
    case PrescanResult::kNothingFound:
      ShowFileChanges(0);
      // Shown as reading the file line by line would have left it.
      if (look.prescan.lines > 0) ShowLineNumber(look.prescan.lines);
      return FileOutcome::kDone;
    case PrescanResult::kOccurrence:
      break;
  }
  // Decided before any question: a binary file is never changed.
  if (look.prescan.held_nul) {
    ShowFileChanges(0);
    NoteBinary(host_path);
    return FileOutcome::kDone;
  }
  if (PreviewOnly()) {
    PrintPatchHere(engine, file, look);
  } else if (look.change != nullptr) {
    PutChangeInPlace(engine, file, look);
  } else {
    RewriteHere(engine, file, look);
  }
  return FileOutcome::kDone;
}

}  // namespace app
