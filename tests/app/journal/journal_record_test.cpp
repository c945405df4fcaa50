/*
 * Builds run logs out of single records and checks that parsing them gives back the same run. Each
 * record is one line of encoded fields with a check over them, and ParseRunLog folds the lines in
 * order into a header, a list of entries and the state each entry has reached. Later records refer
 * to an entry by its number, so the order in which a test joins them matters. Lines that are cut
 * short, altered or placed before the header must change nothing in the result.
 */
#include "app/journal/journal_record.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

// The name holds a percent sign, a tab and a line end, which would break a line of fields if
// written as they are. The numbers differ from field to field so that two swapped ones show, and
// the checksum has all 64 bits set so that a narrower or signed reading would not bring it back.
JournalEntry SampleEntry(std::uint64_t number) {
  JournalEntry entry;
  entry.number = number;
  entry.kind = EntryKind::kExchange;
  entry.shown_path = "/home/u/a dir/%odd\tname\n.txt";
  entry.folder = "/home/u/a dir";
  entry.name = "%odd\tname\n.txt";
  entry.original = {{2049, 123456}, 4096, 1700000000, 999999999};
  entry.mode = 0100755;
  entry.owner = 1000;
  entry.group = 100;
  entry.left = {{2049, 654321}, 4100, 1700000001, 5};
  entry.left_known = true;
  entry.checksum = 0xFFFFFFFFFFFFFFFFull;
  entry.held_folder = "/home/u";
  entry.held_name = "ZARN.$$$";
  return entry;
}

// The replacement is empty on purpose: it must come back as an empty field and not shift the ones
// after it.
RunHeader SampleHeader() {
  return {1700000000123456789, "/home/u", "old text", "", "*.TXT;*.MD", "C:\\DOCS", "ACDW"};
}

TEST(JournalRecord, FieldsOfAnyBytesComeBackAsTheyWere) {
  // "%41" is the telling one: if the percent sign were not encoded itself, it could come back as
  // "A". The four control bytes are given with their length.
  for (std::string field : {std::string(""), std::string("%"), std::string("a b"),
                            std::string("\r\n\x01\xff", 4), std::string("%41")}) {
    std::string line = EncodeRecord("tag", {field, "x"});
    ASSERT_EQ(line.back(), '\n');
    // DecodeRecord takes a line without its line end. The tag comes back as field 0, so two values
    // make three fields.
    line.pop_back();
    auto fields = DecodeRecord(line);
    ASSERT_TRUE(fields.has_value()) << field;
    ASSERT_EQ(fields->size(), 3u);
    EXPECT_EQ((*fields)[1], field);
    EXPECT_EQ((*fields)[2], "x");
  }
}

TEST(JournalRecord, DamagedLinesAreRefused) {
  std::string line = EncodeRecord("kept", {"7", "100"});
  line.pop_back();
  ASSERT_TRUE(DecodeRecord(line).has_value());
  for (std::size_t at = 0; at < line.size(); ++at) {
    std::string damaged = line;
    // Puts in a 9, or an 8 where a 9 already stands, so every position really changes, be it in
    // the tag, a value or the check.
    damaged[at] = damaged[at] == '9' ? '8' : '9';
    EXPECT_FALSE(DecodeRecord(damaged).has_value()) << damaged;
  }
  EXPECT_FALSE(DecodeRecord(line.substr(0, line.size() - 1)).has_value());
  EXPECT_FALSE(DecodeRecord("").has_value());
}

TEST(JournalRecord, ARunReadsBackWithTheStateOfEachFile) {
  RunHeader header = SampleHeader();
  std::string log = HeaderRecord(header);
  for (std::uint64_t n = 1; n <= 5; ++n) log += EntryRecord(SampleEntry(n));
  // Leaves the five entries in different states: 1 and 4 kept, 2 lost, 3 skipped, and 5 with
  // nothing after its announcement.
  log += KeptRecord(1, 4096) + LostRecord(2) + SkippedRecord(3) + KeptRecord(4, 10);
  // Replaces the state announced for file 4 in its entry, as the later record is the one that
  // holds.
  log += LeftRecord(4, {{9, 9}, 1, 2, 3});
  log += EndRecord() + UndoRecord() + PutBackRecord(1) + LeftAsItIsRecord(4, "it changed");

  RunRecord run = ParseRunLog(log);
  ASSERT_TRUE(run.has_header);
  EXPECT_EQ(run.header.time_ns, header.time_ns);
  EXPECT_EQ(run.header.search, "old text");
  EXPECT_EQ(run.header.replacement, "");
  EXPECT_EQ(run.header.file_specs, "*.TXT;*.MD");
  EXPECT_EQ(run.header.directories, "C:\\DOCS");
  EXPECT_EQ(run.header.options, "ACDW");
  EXPECT_TRUE(run.ended);
  EXPECT_TRUE(run.undo_started);
  ASSERT_EQ(run.entries.size(), 5u);
  const JournalEntry& first = run.entries[0];
  const JournalEntry sample = SampleEntry(1);
  EXPECT_EQ(first.shown_path, sample.shown_path);
  EXPECT_EQ(first.name, sample.name);
  EXPECT_EQ(first.original, sample.original);
  EXPECT_EQ(first.left, sample.left);
  EXPECT_EQ(first.mode, sample.mode);
  EXPECT_EQ(first.checksum, sample.checksum);
  EXPECT_EQ(first.held_name, "ZARN.$$$");
  EXPECT_EQ(first.state, EntryState::kKept);
  EXPECT_EQ(first.undo, UndoState::kPutBack);
  EXPECT_EQ(run.entries[1].state, EntryState::kLost);
  EXPECT_EQ(run.entries[2].state, EntryState::kSkipped);
  EXPECT_EQ(run.entries[3].state, EntryState::kKept);
  EXPECT_EQ(run.entries[3].left, (FileState{{9, 9}, 1, 2, 3}));
  EXPECT_EQ(run.entries[3].undo, UndoState::kLeft);
  EXPECT_EQ(run.entries[3].undo_reason, "it changed");
  EXPECT_EQ(run.entries[4].state, EntryState::kAnnounced);
  // 4096 for file 1 and 10 for file 4. File 1 still counts although the undo has put it back.
  EXPECT_EQ(run.KeptBytes(), 4106u);
  EXPECT_EQ(run.KeptFiles(), 2u);
}

// A kill may cut the last line short; a line may be damaged. Neither may stop the rest being
// read, nor be taken for what it is not.
// A change in place: under way once its original is kept, done once what it left is known,
// and an undo that began writing the original back says so before it writes.
TEST(JournalRecord, AChangeInPlaceReadsBackAsFarAsItGot) {
  JournalEntry entry = SampleEntry(1);
  entry.kind = EntryKind::kInPlace;
  // Before the write just the identity, which a change in place does not alter, and the coming
  // size can be given; the times are 0 until a left record brings them.
  entry.left = {entry.original.identity, 4100, 0, 0};
  entry.left_known = false;
  std::string log = HeaderRecord(SampleHeader()) + EntryRecord(entry);
  RunRecord announced = ParseRunLog(log);
  ASSERT_EQ(announced.entries.size(), 1u);
  EXPECT_EQ(announced.entries[0].kind, EntryKind::kInPlace);
  EXPECT_EQ(announced.entries[0].state, EntryState::kAnnounced);
  // The same log grows step by step, and each parse sees what a kill at that point would leave
  // behind.
  log += KeptRecord(1, 4096);
  RunRecord under_way = ParseRunLog(log);
  EXPECT_EQ(under_way.entries[0].state, EntryState::kKept);
  EXPECT_FALSE(under_way.entries[0].left_known);
  FileState left{entry.original.identity, 4100, 1700000002, 7};
  log += LeftRecord(1, left) + EndRecord() + UndoRecord() + RestoringRecord(1);
  RunRecord restoring = ParseRunLog(log);
  EXPECT_TRUE(restoring.entries[0].left_known);
  EXPECT_EQ(restoring.entries[0].left, left);
  EXPECT_TRUE(restoring.entries[0].restoring);
  // Restoring says that the writing back has begun, not that it is done, so the undo stays
  // pending.
  EXPECT_EQ(restoring.entries[0].undo, UndoState::kPending);
  EXPECT_EQ(restoring.KeptFiles(), 1u);
}

TEST(JournalRecord, ALineCutShortOrDamagedIsPassedOver) {
  std::string log = HeaderRecord(SampleHeader()) + EntryRecord(SampleEntry(1));
  std::string kept = KeptRecord(1, 4096);
  std::string damaged = EntryRecord(SampleEntry(2));
  damaged[10] ^= 1;
  // The kept record lacks nothing but its line end and still does not count, so file 1 stays
  // announced. With the line end, below, it is kept, and the damaged line before it does not stand
  // in the way.
  RunRecord cut = ParseRunLog(log + damaged + kept.substr(0, kept.size() - 1));
  ASSERT_EQ(cut.entries.size(), 1u);
  EXPECT_EQ(cut.entries[0].state, EntryState::kAnnounced);
  RunRecord whole = ParseRunLog(log + damaged + kept);
  EXPECT_EQ(whole.entries[0].state, EntryState::kKept);
}

// The entry and the end record are both good in themselves; without a header before them neither
// is taken in.
TEST(JournalRecord, NothingCountsBeforeTheHeader) {
  RunRecord run = ParseRunLog(EntryRecord(SampleEntry(1)) + EndRecord());
  EXPECT_FALSE(run.has_header);
  EXPECT_TRUE(run.entries.empty());
  EXPECT_FALSE(run.ended);
}

TEST(JournalRecord, TotalsOfASummary) {
  RunRecord run = ParseRunLog(HeaderRecord(SampleHeader()) + TotalsRecord(12, 34567));
  EXPECT_TRUE(run.has_totals);
  EXPECT_EQ(run.total_files, 12u);
  EXPECT_EQ(run.total_bytes, 34567u);
}

}  // namespace
}  // namespace app
