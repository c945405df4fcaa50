#include "app/pipeline/walk_listing.h"

#include <cerrno>
#include <utility>

#include "app/run/own_files.h"
#include "app/run/passed_over.h"
#include "platform/dir_search.h"
#include "platform/host_file.h"
#include "support/list_items.h"
#include "support/wildcard.h"

namespace app {
namespace {

constexpr std::uint8_t kAllEntries = 0x3F;
constexpr int kOpenTries = 4;
constexpr std::uint8_t kPassedOver = platform::kAttrReadOnly | platform::kAttrHidden |
                                     platform::kAttrSystem | platform::kAttrVolumeLabel;

// Lists a segment's directory: what every scan of it meets, as the walk is to tell it.
class Lister {
 public:
  Lister(const WalkPlan& plan, Segment& segment) : plan_(plan), segment_(segment) {}

  void List() {
    if (segment_.handle == nullptr && !OpenSubdirectory()) {
      segment_.handle.reset();
      return;
    }
    Add(WalkStep::kEnter);
    support::CountedString remaining_specs = plan_.file_spec_list;
    bool first_spec = true;
    while (!remaining_specs.empty()) {
      std::string spec(support::NextListItem(remaining_specs).view());
      Scan(spec, first_spec);
      first_spec = false;
    }
    Add(WalkStep::kLeave);
  }

 private:
  Piece& Add(WalkStep step) {
    Piece& piece = segment_.pieces.emplace_back();
    piece.step = step;
    return piece;
  }

  // Nothing in a directory that cannot be searched is changed: the user must hear of it.
  void NoteUnsearchable(int error) { Note(UnsearchableNote(segment_.host_directory, error)); }

  void Note(std::string text, WalkStep kind = WalkStep::kNote) { Add(kind).text = std::move(text); }

  // The walk stays inside its tree: a link to a directory is never entered.
  void NoticeLinkToDirectory(const std::string& host_path) {
    Note("the link " + host_path + " leads to a directory, so it was not entered",
         WalkStep::kNotice);
  }

  void AddFile(WalkStep step, platform::DirEntry& entry) {
    Piece& piece = Add(step);
    piece.text = std::move(entry.name);
    piece.examined = entry.examined;
  }

  // True when the directory is being walked at from or above it, on the same path.
  static bool EnteredOnPath(const Segment* from, const platform::FileIdentity& identity) {
    for (const Segment* at = from; at != nullptr; at = at->parent)
      if (at->handle->identity() == identity) return true;
    return false;
  }

  // Opens the subdirectory to be walked; false, with the user told where need be, when it is not
  // to be walked after all.
  bool OpenSubdirectory() {
    const int parent_fd = segment_.parent->handle->fd();
    // A link put in the directory's place since it was listed is not followed either. Someone
    // swapping the name back and forth may have put the directory back by the time the entry is
    // looked at, so the open is tried again a few times; a name still a link by then is told as
    // one, not as a directory that could not be searched.
    int error = 0;
    for (int tries = 0;; ++tries) {
      error = platform::OpenDirectoryAt(parent_fd, segment_.name, segment_.handle, true, false);
      if (error != ELOOP && error != ENOTDIR) break;
      platform::DirEntry entry;
      const bool seen = platform::LookAtEntry(parent_fd, segment_.name, kAllEntries, entry);
      if (seen && entry.link) {
        if ((entry.attributes & platform::kAttrDirectory) != 0)
          NoticeLinkToDirectory(segment_.parent->host_directory + segment_.name);
        return false;
      }
      // Something else in its place now is told as what it is; gone or a directory again, the
      // next open says which.
      if (seen && (entry.attributes & platform::kAttrDirectory) == 0) break;
      if (tries == kOpenTries - 1) {
        if (error == ELOOP)
          NoticeLinkToDirectory(segment_.parent->host_directory + segment_.name);
        else
          NoteUnsearchable(error);
        return false;
      }
    }
    if (!segment_.unexamined) {
      if (error != 0) NoteUnsearchable(error);
      // What the name leads to now is what is walked, and must not be up the path either.
      return error == 0 && !EnteredOnPath(segment_.parent, segment_.handle->identity());
    }
    // Met only as the listing named it: what the entry is, is learnt here, as a look at the
    // entry would have told it. A directory without write bits that cannot be opened is one
    // the run could not read, not one it left alone.
    if (error != 0) {
      platform::DirEntry entry;
      if (!platform::LookAtEntry(parent_fd, segment_.name, kAllEntries, entry)) return false;
      if (entry.attributes == (platform::kAttrDirectory | platform::kAttrReadOnly)) {
        NoteUnreadable(error);
      } else if ((entry.attributes & platform::kAttrDirectory) != 0) {
        NoteUnsearchable(error);
      }
      return false;
    }
    const platform::FileIdentity& identity = segment_.handle->identity();
    // Asked before whether it is read-only: a directory without a read bit (mode 000) is one
    // the run could not read, not one it left alone, for root too. Opened for listing, it is
    // one this user may read otherwise.
    if ((segment_.handle->mode() & 0444) == 0) {
      NoteUnreadable(EACCES);
      return false;
    }
    if (platform::IsReadOnly(parent_fd, segment_.name.c_str(), segment_.handle->mode())) {
      NoteReadOnly();
      return false;
    }
    return !EnteredOnPath(segment_.parent, identity) && !IsOwnFile(segment_.name, identity);
  }

  void NoteReadOnly() {
    Note("the directory " + segment_.host_directory +
             " is read-only for this user, so it was not searched",
         WalkStep::kNotice);
  }

  void NoteUnreadable(int error) {
    Note("the directory " + segment_.host_directory + " could not be read: " + ErrorText(error));
  }

  void Scan(const std::string& spec, bool first_spec) {
    platform::DirSearch search;
    // The listing's entry types spare a look at every regular file and directory: whoever opens
    // it learns the rest.
    search.DeferRegularFiles(true);
    search.DeferDirectories(true);
    int status = search.FirstInOpen(segment_.handle, "*.*", kAllEntries);
    if (status != 0 && status != platform::kDosNoMoreFiles && search.host_error() != 0)
      NoteUnsearchable(search.host_error());
    for (; status == 0; status = search.Next()) Meet(search.entry(), spec, first_spec);
    if (search.entry_error() != 0) NoteUnsearchable(search.entry_error());
  }

  // The entry's name goes into the segment where it is kept.
  void Meet(platform::DirEntry& entry, const std::string& spec, bool first_spec) {
    if (!entry.examined && (entry.attributes & platform::kAttrDirectory) != 0) {
      if (first_spec && plan_.subdirectories && !entry.name.starts_with('.'))
        AddSubdirectory(entry.name, true);
      return;
    }
    if (!entry.examined) {
      // A regular file as the listing says.
      if ((entry.attributes & kPassedOver) == 0 && support::FileNameMatches(spec, entry.name))
        AddFile(WalkStep::kFile, entry);
      return;
    }
    if (entry.link && (entry.attributes & platform::kAttrDirectory) != 0) {
      if (first_spec && plan_.subdirectories && !entry.name.starts_with('.'))
        NoticeLinkToDirectory(segment_.host_directory + entry.name);
      return;
    }
    if (entry.attributes == platform::kAttrReadOnly && support::FileNameMatches(spec, entry.name) &&
        !IsOwnFile(entry.name, entry.identity)) {
      AddFile(WalkStep::kReadOnly, entry);
      return;
    }
    // Whether it may be read is learnt as it is opened, in its turn, as for any directory.
    if (entry.attributes == (platform::kAttrDirectory | platform::kAttrReadOnly)) {
      if (first_spec && plan_.subdirectories && !entry.name.starts_with('.'))
        AddSubdirectory(entry.name, true);
      return;
    }
    if ((entry.attributes & kPassedOver) != 0) return;
    if ((entry.attributes & platform::kAttrDirectory) == 0) {
      if (support::FileNameMatches(spec, entry.name) && !IsOwnFile(entry.name, entry.identity))
        AddFile(WalkStep::kFile, entry);
      return;
    }
    if (!first_spec || !plan_.subdirectories || entry.name.starts_with('.')) return;
    // A link back up the path would otherwise be walked without end; the journal's folders are
    // the run's own.
    if (EnteredOnPath(&segment_, entry.identity) || IsOwnFile(entry.name, entry.identity)) return;
    AddSubdirectory(entry.name, false);
  }

  void AddSubdirectory(const std::string& name, bool unexamined) {
    auto subdirectory = std::make_unique<Segment>();
    subdirectory->parent = &segment_;
    subdirectory->directory = segment_.directory + name + '\\';
    subdirectory->host_directory = segment_.host_directory + name + '/';
    subdirectory->name = name;
    subdirectory->unexamined = unexamined;
    subdirectory->depth = segment_.depth + 1;
    subdirectory->position = segment_.pieces.size();
    segment_.pieces.emplace_back().subdirectory = std::move(subdirectory);
  }

  const WalkPlan& plan_;
  Segment& segment_;
};

}  // namespace

bool WalkedEarlier::operator()(const Segment* a, const Segment* b) const {
  while (a->depth > b->depth) {
    if (a->parent == b) return false;  // b holds a
    a = a->parent;
  }
  while (b->depth > a->depth) {
    if (b->parent == a) return true;  // a holds b
    b = b->parent;
  }
  while (a->parent != b->parent) {
    a = a->parent;
    b = b->parent;
  }
  return a->position < b->position;
}

void LetGo(std::unique_ptr<Segment> top) {
  std::vector<std::unique_ptr<Segment>> left;
  left.push_back(std::move(top));
  while (!left.empty()) {
    std::unique_ptr<Segment> segment = std::move(left.back());
    left.pop_back();
    if (segment == nullptr) continue;
    for (Piece& piece : segment->pieces) left.push_back(std::move(piece.subdirectory));
  }
}

std::string UnsearchableNote(const std::string& host_directory, int error) {
  return "the directory " + host_directory + " could not be searched: " + ErrorText(error);
}

void ListSegment(const WalkPlan& plan, Segment& segment) { Lister(plan, segment).List(); }

}  // namespace app
