/*
 * Finds the first occurrence of a search text, or counts the lines of a text that has none.
 * ScanRule picks two rare bytes of the search text as probes; the kernels compare those for blocks
 * of 16 or 32 starts and verify the survivors, in scalar code where no block fits. TextScan runs
 * this over a text that comes in chunks: Feed judges the starts whose following bytes are here and
 * keeps a short tail for the rest, and Finish judges the last ones. Its positions count from the
 * start of the text, not of the chunk.
 */
#include "app/text/file_scan.h"

#include <algorithm>
#include <cstring>

#include "app/text/occurrence_search.h"
#include "support/strings.h"
#include "support/utf8_text.h"

#if defined(__x86_64__)
#include <immintrin.h>
// SSE2 belongs to every x86-64 processor and is used without a test; AVX2 does not, so HasAvx2
// asks at run time.
#define ZARN_SCAN_X86 1
#else
#define ZARN_SCAN_X86 0
#endif

namespace app {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// What the search kernels need of a rule, flat.
struct Needle {
  const char* bytes;
  std::size_t size;
  bool fold;  // compare a-z as A-Z
  ScanRule::Probe probe;
  // The farther probe offset: a block of starts is loaded only if the load at this distance still
  // ends inside the data.
  std::size_t max_offset;
};

inline unsigned char FoldUpper(unsigned char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<unsigned char>(ch - ('a' - 'A')) : ch;
}

// Only the text is folded, so with fold the needle must already be in capitals; ScanRule lets no
// other match. needle.size bytes must be readable from at, which the callers keep by their bound
// last.
inline bool VerifyAt(const Needle& needle, const char* at) {
  if (!needle.fold) return std::memcmp(at, needle.bytes, needle.size) == 0;
  for (std::size_t k = 0; k < needle.size; ++k) {
    if (FoldUpper(static_cast<unsigned char>(at[k])) !=
        static_cast<unsigned char>(needle.bytes[k])) {
      return false;
    }
  }
  return true;
}

inline bool ProbeAt(const Needle& needle, const char* at) {
  const ScanRule::Probe& probe = needle.probe;
  // The fold bit is 0x20 for a letter without exact case, else 0. For 'K', 0x4B, the probe byte is
  // 0x6B, and both 'K' and 'k' give 0x6B once the bit is set.
  return (static_cast<unsigned char>(at[probe.offset1]) | probe.fold1) == probe.byte1 &&
         (static_cast<unsigned char>(at[probe.offset2]) | probe.fold2) == probe.byte2;
}

// The number of line ends is ends - pairs, as CR LF is two bytes but one line end: "a\r\nb\r" has
// 3 ends and 1 pair, so 2.
struct LineEndCount {
  std::uint64_t ends = 0;   // CR and LF bytes
  std::uint64_t pairs = 0;  // CR directly followed by LF
  void Add(const LineEndCount& more) {
    ends += more.ends;
    pairs += more.pairs;
  }
};

// Line ends of data[from, to); a CR at to - 1 is paired with an LF at `to` when to < size.
LineEndCount CountLineEndsScalar(const char* data, std::size_t from, std::size_t to,
                                 std::size_t size) {
  LineEndCount count;
  for (std::size_t k = from; k < to; ++k) {
    if (data[k] == kLf) {
      ++count.ends;
    } else if (data[k] == kCr) {
      ++count.ends;
      if (k + 1 < size && data[k + 1] == kLf) ++count.pairs;
    }
  }
  return count;
}

// Where a search that also counts line ends stopped: the candidate it found (or kNoLine) and
// the end of what it counted.
struct CountedFind {
  std::size_t hit;
  std::size_t counted_to;
};

std::size_t FindScalar(const Needle& needle, const char* data, std::size_t from, std::size_t last) {
  for (std::size_t pos = from; pos <= last; ++pos) {
    if (ProbeAt(needle, data + pos) && VerifyAt(needle, data + pos)) return pos;
  }
  return kNoLine;
}

#if ZARN_SCAN_X86
// Blocks of 16 start positions: both probe bytes compared at once, survivors verified.
std::size_t FindSse2(const Needle& needle, const char* data, std::size_t size, std::size_t from,
                     std::size_t last) {
  const ScanRule::Probe& probe = needle.probe;
  const __m128i byte1 = _mm_set1_epi8(static_cast<char>(probe.byte1));
  const __m128i byte2 = _mm_set1_epi8(static_cast<char>(probe.byte2));
  const __m128i fold1 = _mm_set1_epi8(static_cast<char>(probe.fold1));
  const __m128i fold2 = _mm_set1_epi8(static_cast<char>(probe.fold2));
  std::size_t pos = from;
  // The loads reach up to pos + max_offset + 16, which may not pass size. The starts left over go
  // to FindScalar, which needs no room beyond the occurrence itself.
  while (pos <= last && pos + 16 + needle.max_offset <= size) {
    const char* at = data + pos;
    __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + probe.offset1));
    __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + probe.offset2));
    __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, fold1), byte1),
                                 _mm_cmpeq_epi8(_mm_or_si128(second, fold2), byte2));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    while (mask != 0) {
      // The lowest set bit is the earliest start, so the first verified hit is the first in the
      // text. The bits only rise, hence one past last ends the search.
      std::size_t hit = pos + static_cast<std::size_t>(__builtin_ctz(mask));
      if (hit > last) return kNoLine;
      if (VerifyAt(needle, data + hit)) return hit;
      mask &= mask - 1;
    }
    pos += 16;
  }
  if (pos > last) return kNoLine;
  return FindScalar(needle, data, pos, last);
}

__attribute__((target("avx2"))) std::size_t FindAvx2(const Needle& needle, const char* data,
                                                     std::size_t size, std::size_t from,
                                                     std::size_t last) {
  const ScanRule::Probe& probe = needle.probe;
  const __m256i byte1 = _mm256_set1_epi8(static_cast<char>(probe.byte1));
  const __m256i byte2 = _mm256_set1_epi8(static_cast<char>(probe.byte2));
  const __m256i fold1 = _mm256_set1_epi8(static_cast<char>(probe.fold1));
  const __m256i fold2 = _mm256_set1_epi8(static_cast<char>(probe.fold2));
  std::size_t pos = from;
  // The same scheme as FindSse2 with 32 starts a block; a remainder too short for it is passed on
  // to FindSse2, and from there to FindScalar.
  while (pos <= last && pos + 32 + needle.max_offset <= size) {
    const char* at = data + pos;
    __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + probe.offset1));
    __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + probe.offset2));
    __m256i hits = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(first, fold1), byte1),
                                    _mm256_cmpeq_epi8(_mm256_or_si256(second, fold2), byte2));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
    while (mask != 0) {
      std::size_t hit = pos + static_cast<std::size_t>(__builtin_ctz(mask));
      if (hit > last) return kNoLine;
      if (VerifyAt(needle, data + hit)) return hit;
      mask &= mask - 1;
    }
    pos += 32;
  }
  if (pos > last) return kNoLine;
  return FindSse2(needle, data, size, pos, last);
}

__attribute__((target("avx2,popcnt"))) LineEndCount CountLineEndsAvx2(const char* data,
                                                                      std::size_t size) {
  const __m256i cr = _mm256_set1_epi8(kCr);
  const __m256i lf = _mm256_set1_epi8(kLf);
  LineEndCount count{0, 0};
  std::size_t pos = 0;
  // Each block also looks at the byte after it, for a CR LF across the block's end.
  for (; pos + 33 <= size; pos += 32) {
    __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + pos));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + pos + 1));
    __m256i is_cr = _mm256_cmpeq_epi8(here, cr);
    __m256i ends = _mm256_or_si256(is_cr, _mm256_cmpeq_epi8(here, lf));
    __m256i pairs = _mm256_and_si256(is_cr, _mm256_cmpeq_epi8(next, lf));
    count.ends += static_cast<std::uint64_t>(
        __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(ends))));
    count.pairs += static_cast<std::uint64_t>(
        __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(pairs))));
  }
  count.Add(CountLineEndsScalar(data, pos, size, size));
  return count;
}

LineEndCount CountLineEndsSse2(const char* data, std::size_t size) {
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  LineEndCount count{0, 0};
  std::size_t pos = 0;
  for (; pos + 17 <= size; pos += 16) {
    __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos + 1));
    __m128i is_cr = _mm_cmpeq_epi8(here, cr);
    __m128i ends = _mm_or_si128(is_cr, _mm_cmpeq_epi8(here, lf));
    __m128i pairs = _mm_and_si128(is_cr, _mm_cmpeq_epi8(next, lf));
    count.ends += static_cast<std::uint64_t>(
        __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(ends))));
    count.pairs += static_cast<std::uint64_t>(
        __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(pairs))));
  }
  count.Add(CountLineEndsScalar(data, pos, size, size));
  return count;
}

// Adds the line ends gathered in the byte lanes to count and empties the lanes.
__attribute__((target("avx2"))) inline void AddLanes(__m256i& lanes, LineEndCount& count) {
  // Against zero this sums each group of eight byte lanes into a 64-bit number; the four numbers
  // together are the count.
  __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  count.ends += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
                static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
                static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
                static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
  lanes = _mm256_setzero_si256();
}

// One pass for both jobs of a buffer without an occurrence: line ends of data[pos, size) are
// counted block by block while the probes look for starts in [pos, last]. Stops after the
// block of the first verified candidate.
__attribute__((target("avx2,popcnt"))) CountedFind FindAndCountAvx2(
    const Needle& needle, const char* data, std::size_t size, std::size_t pos, std::size_t last,
    LineEndCount& count) {
  const ScanRule::Probe& probe = needle.probe;
  const __m256i byte1 = _mm256_set1_epi8(static_cast<char>(probe.byte1));
  const __m256i byte2 = _mm256_set1_epi8(static_cast<char>(probe.byte2));
  const __m256i fold1 = _mm256_set1_epi8(static_cast<char>(probe.fold1));
  const __m256i fold2 = _mm256_set1_epi8(static_cast<char>(probe.fold2));
  const __m256i cr = _mm256_set1_epi8(kCr);
  const __m256i lf = _mm256_set1_epi8(kLf);
  // At least 1, since the line-end test reads the byte after the block even when both probes sit
  // at offset 0.
  const std::size_t reach = std::max<std::size_t>(needle.max_offset, 1);
  // Line ends gathered per byte lane, at most one a block, so a lane holds 255 blocks' worth.
  __m256i lanes = _mm256_setzero_si256();
  int blocks_in_lanes = 0;
  for (; pos + 32 + reach <= size && pos <= last; pos += 32) {
    const char* at = data + pos;
    __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    __m256i is_cr = _mm256_cmpeq_epi8(here, cr);
    __m256i is_end = _mm256_or_si256(is_cr, _mm256_cmpeq_epi8(here, lf));
    __m256i is_pair = _mm256_and_si256(is_cr, _mm256_cmpeq_epi8(next, lf));
    // A CR followed by an LF is not counted: the LF counts for both.
    lanes = _mm256_sub_epi8(lanes, _mm256_andnot_si256(is_pair, is_end));
    // A true comparison is 0xFF, that is -1, so the subtraction above adds 1. A byte holds at most
    // 255, so after 255 blocks, 8160 bytes, the lanes are emptied before one could wrap.
    if (++blocks_in_lanes == 255) {
      AddLanes(lanes, count);
      blocks_in_lanes = 0;
    }
    __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + probe.offset1));
    __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + probe.offset2));
    __m256i hits = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(first, fold1), byte1),
                                    _mm256_cmpeq_epi8(_mm256_or_si256(second, fold2), byte2));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
    if (mask == 0) continue;
    // Starts after last are cleared: with last - pos = 4 the mask keeps (2 << 4) - 1 = 31, bits 0
    // to 4. From 31 on the whole block is in range, and a shift by 32 or more would be undefined.
    if (last - pos < 31) mask &= (2u << (last - pos)) - 1;
    while (mask != 0) {
      std::size_t hit = pos + static_cast<std::size_t>(__builtin_ctz(mask));
      if (VerifyAt(needle, data + hit)) {
        AddLanes(lanes, count);
        // The whole block is in count, line ends behind the hit included, so a caller that goes on
        // must not count up to pos + 32 again.
        return {hit, pos + 32};
      }
      mask &= mask - 1;
    }
  }
  AddLanes(lanes, count);
  // This part reports CR LF as two ends and one pair, the lanes above as one end and no pair. ends
  // - pairs is the same either way, so the two may be mixed.
  if (pos < size) count.Add(CountLineEndsAvx2(data + pos, size - pos));
  std::size_t hit = pos <= last ? FindSse2(needle, data, size, pos, last) : kNoLine;
  return {hit, size};
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return has;
}
#endif

std::size_t FindInNeedle(const Needle& needle, const char* data, std::size_t size, std::size_t from,
                         std::size_t last) {
#if ZARN_SCAN_X86
  if (HasAvx2()) return FindAvx2(needle, data, size, from, last);
  return FindSse2(needle, data, size, from, last);
#else
  (void)size;
  return FindScalar(needle, data, from, last);
#endif
}

LineEndCount CountLineEnds(const char* data, std::size_t size) {
#if ZARN_SCAN_X86
  if (HasAvx2()) return CountLineEndsAvx2(data, size);
  return CountLineEndsSse2(data, size);
#else
  return CountLineEndsScalar(data, 0, size, size);
#endif
}

// Line ends of data[from, to) within a buffer of `size` bytes.
LineEndCount CountLineEndsIn(const char* data, std::size_t from, std::size_t to, std::size_t size) {
  LineEndCount count = CountLineEnds(data + from, to - from);
  // CountLineEnds saw only the slice; a CR at its end whose LF is data[to] is paired here. The LF
  // itself is counted with the next slice.
  if (to > from && to < size && data[to - 1] == kCr && data[to] == kLf) ++count.pairs;
  return count;
}

CountedFind FindAndCount(const Needle& needle, const char* data, std::size_t size, std::size_t pos,
                         std::size_t last, LineEndCount& count) {
#if ZARN_SCAN_X86
  if (HasAvx2()) return FindAndCountAvx2(needle, data, size, pos, last, count);
#endif
  // Counts the rest in one go before searching and says so by returning size, so that later
  // searches in the same buffer do not count again.
  count.Add(CountLineEndsIn(data, pos, size, size));
  return {FindInNeedle(needle, data, size, pos, last), size};
}

// How seldom a byte turns up in ordinary text (higher is rarer); the probes take the rarest
// two bytes of the search text, so that few blocks hold a candidate to verify.
int Rarity(unsigned char ch, bool fold) {
  static constexpr std::string_view kLettersByUse = "etaoinsrhldcumfpgwybvkxjqz";
  if (ch == ' ') return 0;
  unsigned char lower = ch >= 'A' && ch <= 'Z' ? static_cast<unsigned char>(ch + 32) : ch;
  std::size_t rank = kLettersByUse.find(static_cast<char>(lower));
  if (rank != std::string_view::npos) {
    // 'e' gives 10 and 'z' 35; with exact case 'E' gives 22, still below a digit's 30.
    int rarity = 10 + static_cast<int>(rank);
    // Capitals are rarer than small letters when the case counts.
    if (!fold && ch != lower) rarity += 12;
    return rarity;
  }
  if (ch >= '0' && ch <= '9') return 30;
  if (ch == ',' || ch == '.' || ch == '\t' || ch == '-' || ch == '\'' || ch == '"') return 25;
  if (ch < 0x20 || ch >= 0x80) return 45;
  return 40;
}

Needle MakeNeedle(const ScanRule& rule) {
  const ScanRule::Probe& probe = rule.probe();
  return {rule.search().data(), rule.search().size(), !rule.exact_case(), probe,
          std::max(probe.offset1, probe.offset2)};
}

}  // namespace

ScanRule::ScanRule(std::string_view search, bool exact_case, bool whole_words)
    : search_(search), exact_case_(exact_case), whole_words_(whole_words) {
  // A line ends at CR or LF and the text at Ctrl-Z, so a search text with one of them cannot stand
  // within a line.
  can_match_ = !search_.empty() && search_.find_first_of("\r\n\x1A") == std::string::npos;
  const bool utf8 = support::IsWellFormedUtf8(search_);
  by_character_ = whole_words_ && utf8;
  // How many bytes on either side of an occurrence are read to judge it; TextScan holds back
  // starts and sizes its tail by this number.
  judge_reach_ = by_character_ ? support::kWordCharReach : 1;
  // Without exact case the text is compared with a-z raised to A-Z, and every other byte as it
  // is: a search text that still holds a small letter a-z matches nothing.
  if (!exact_case_ && support::UpperCase(search_) != search_) can_match_ = false;
  // ChooseProbes reads the byte at offset 0, so an empty search text must not get there.
  if (!can_match_) return;
  ChooseProbes();
}

void ScanRule::ChooseProbes() {
  const bool fold = !exact_case_;
  fold_bits_.assign(search_.size(), 0);
  if (fold) {
    for (std::size_t k = 0; k < search_.size(); ++k) {
      if (search_[k] >= 'A' && search_[k] <= 'Z') fold_bits_[k] = 0x20;
    }
  }
  // A probe byte that stands for many bytes finds many candidates.
  auto rarity = [&](std::size_t k) {
    int spread = __builtin_popcount(fold_bits_[k]);
    return Rarity(static_cast<unsigned char>(search_[k]), fold) - (spread > 1 ? 4 * spread : 0);
  };
  std::size_t best = 0;
  std::size_t second = 0;
  // For "box" with exact case the values are 29, 13 and 32: o becomes second, then x takes best
  // and b moves to second, so the offsets are 2 and 0. A single byte leaves both at 0, and both
  // probes then test the same byte.
  for (std::size_t k = 1; k < search_.size(); ++k) {
    if (rarity(k) > rarity(best)) {
      second = best;
      best = k;
    } else if (second == best || rarity(k) > rarity(second)) {
      second = k;
    }
  }
  auto probe_byte = [&](std::size_t offset, unsigned char& byte, unsigned char& fold_bit) {
    fold_bit = fold_bits_[offset];
    byte = static_cast<unsigned char>(static_cast<unsigned char>(search_[offset]) | fold_bit);
  };
  probe_.offset1 = best;
  probe_.offset2 = second;
  probe_byte(best, probe_.byte1, probe_.fold1);
  probe_byte(second, probe_.byte2, probe_.fold2);
}

std::size_t ScanRule::FindCandidate(const char* data, std::size_t size, std::size_t from,
                                    std::size_t last_start) const {
  // The size test comes first, since size - search_.size() is unsigned and would wrap. What is
  // returned matches the search text but is not yet judged as a whole word.
  if (!can_match_ || size < search_.size()) return kNoLine;
  last_start = std::min(last_start, size - search_.size());
  if (from > last_start) return kNoLine;
  return FindInNeedle(MakeNeedle(*this), data, size, from, last_start);
}

bool StandsAsWord(std::string_view before, std::string_view after, bool by_character) {
  return !support::WordCharEndingAt(before, by_character) &&
         !support::WordCharStartingAt(after, by_character);
}

std::size_t FindLineWithOccurrence(const ScanRule& rule, std::string_view text) {
  if (!rule.can_match() || text.size() < rule.search().size()) return kNoLine;
  const std::size_t last = text.size() - rule.search().size();
  std::size_t pos = rule.FindOccurrenceAt(text.data(), text.size(), 0, last);
  if (pos == kNoLine) return kNoLine;
  // The line begins after the nearest CR or LF before the hit: in "ab\ncd" a hit at 4 finds the LF
  // at 2 and gives 3. For pos 0 the result is not used, as the next line answers 0.
  std::size_t start = text.find_last_of("\r\n", pos == 0 ? 0 : pos - 1);
  if (pos == 0 || start == std::string_view::npos) return 0;
  return start + 1;
}

void LineCounter::Feed(std::string_view chunk) {
  if (chunk.empty()) return;
  LineEndCount count = CountLineEnds(chunk.data(), chunk.size());
  AddCounted(chunk, count.ends - count.pairs);
}

void LineCounter::AddCounted(std::string_view chunk, std::uint64_t line_ends) {
  if (chunk.empty()) return;
  line_ends_ += line_ends;
  // A CR LF split between two chunks was counted once as CR and once as LF, so one is taken back.
  // last_was_cr_ must be read before the next line sets it for this chunk.
  if (last_was_cr_ && chunk.front() == kLf) --line_ends_;
  last_was_cr_ = chunk.back() == kCr;
  in_line_ = chunk.back() != kCr && chunk.back() != kLf;
}

std::uint64_t CountLines(std::string_view text) {
  LineCounter counter;
  counter.Feed(text);
  return counter.lines();
}

bool TextScan::Judge(std::uint64_t pos, const char* data, std::size_t index, std::size_t size,
                     std::string_view prefix) {
  if (!rule_.whole_words()) return true;
  const std::size_t len = rule_.search().size();
  const std::size_t reach = rule_.judge_reach();
  // The bytes just before the candidate, some of them from before `data` where it starts late.
  char joined[2 * support::kWordCharReach];
  std::size_t take = std::min<std::size_t>(index, reach);
  std::string_view before(data + index - take, take);
  // Where data starts in the middle of the text, prefix must hold the bytes that end just before
  // it. more + take is at most reach, so joined has room.
  if (take < reach && pos > index && !prefix.empty()) {
    std::size_t more = std::min(reach - take, prefix.size());
    std::memcpy(joined, prefix.data() + prefix.size() - more, more);
    std::memcpy(joined + more, data, take);
    before = std::string_view(joined, more + take);
  }
  std::string_view after(data + index + len, std::min(reach, size - index - len));
  if (StandsAsWord(before, after, rule_.by_character())) return true;
  // The search goes on behind the refused occurrence, not one byte further: refused at 4 with
  // length 3, the next start is 7. resume_ outlives the chunk, so this holds across buffers.
  resume_ = pos + len;
  return false;
}

bool TextScan::Feed(std::string_view chunk) {
  if (found_ || ctrl_z_ || finished_ || chunk.empty()) return found_;
  // Bytes from the first Ctrl-Z on are not part of the text; ctrl_z_ makes later calls return at
  // once.
  if (const void* ctrl_z = std::memchr(chunk.data(), kCtrlZ, chunk.size())) {
    chunk =
        chunk.substr(0, static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - chunk.data()));
    ctrl_z_ = true;
  }
  if (chunk.empty()) return false;
  const std::uint64_t old_total = total_;
  const std::uint64_t new_total = total_ + chunk.size();
  bool counted_chunk = false;
  std::uint64_t chunk_line_ends = 0;
  if (rule_.can_match()) {
    const std::size_t len = rule_.search().size();
    const std::size_t reach = rule_.judge_reach();
    // A start can be judged once the bytes after its occurrence are here.
    if (new_total >= len + reach && done_ + len + reach <= new_total) {
      // Starts up to last have their occurrence and reach bytes after it in hand. With len 3,
      // reach 1 and 10 bytes so far, last is 6 and done_ becomes 7; the tail then keeps bytes 6 to
      // 9.
      const std::uint64_t last = new_total - len - reach;
      // Starts in the text before this buffer: search the kept tail joined to the head of
      // this buffer.
      if (done_ < old_total) {
        std::uint64_t joint_last = std::min(old_total - 1, last);
        joint_.assign(tail_);
        // The last start in the tail, old_total - 1, needs len - 1 bytes of this chunk and reach
        // more to be judged, so no more is copied. A second chunk of 10 after the one above is
        // joined as bytes 6 to 12, and starts 7 to 9 are searched.
        joint_.append(chunk.substr(0, std::min<std::size_t>(chunk.size(), len + reach - 1)));
        std::size_t from = static_cast<std::size_t>(std::max(done_, resume_) - tail_start_);
        std::size_t local_last = static_cast<std::size_t>(joint_last - tail_start_);
        while (from <= local_last) {
          std::size_t hit = rule_.FindCandidate(joint_.data(), joint_.size(), from, local_last);
          if (hit == kNoLine) break;
          // No prefix is needed: the tail begins reach bytes before done_, or at the start of the
          // text.
          if (Judge(tail_start_ + hit, joint_.data(), hit, joint_.size(), {})) {
            found_ = true;
            return true;
          }
          from =
              static_cast<std::size_t>(std::max<std::uint64_t>(resume_, tail_start_) - tail_start_);
        }
      }
      // Starts inside this buffer, searched where they lie while its line ends are counted.
      std::uint64_t first = std::max(done_, old_total);
      if (first <= last) {
        const Needle needle = MakeNeedle(rule_);
        const char* data = chunk.data();
        const std::size_t size = chunk.size();
        std::size_t from = static_cast<std::size_t>(std::max(first, resume_) - old_total);
        const std::size_t local_last = static_cast<std::size_t>(last - old_total);
        LineEndCount count;
        std::size_t counted = 0;  // line ends of data[0, counted) are in `count`
        while (from <= local_last) {
          std::size_t hit;
          if (from < counted) {
            // The rest of a block already counted.
            hit = rule_.FindCandidate(data, size, from, std::min(counted - 1, local_last));
            if (hit == kNoLine) {
              from = counted;
              continue;
            }
          } else {
            // A refused occurrence can reach past the counted block, and the bytes jumped over
            // still need their line ends counted.
            if (from > counted) count.Add(CountLineEndsIn(data, counted, from, size));
            CountedFind found = FindAndCount(needle, data, size, from, local_last, count);
            counted = found.counted_to;
            if (found.hit == kNoLine) break;
            hit = found.hit;
          }
          // tail_ still ends where this chunk begins, as it is renewed only further down, so it
          // can serve as prefix.
          if (Judge(old_total + hit, data, hit, size, tail_)) {
            found_ = true;
            return true;
          }
          from = static_cast<std::size_t>(resume_ - old_total);
        }
        if (counted < size) count.Add(CountLineEndsIn(data, counted, size, size));
        counted_chunk = true;
        chunk_line_ends = count.ends - count.pairs;
      }
      done_ = last + 1;
    }
    // Keep from the bytes a judgement reads before the first unjudged start to the end.
    std::uint64_t keep_from = done_ - std::min<std::uint64_t>(done_, reach);
    // A chunk shorter than what must be kept cannot replace the tail: the tail loses its front and
    // the chunk is appended, so an occurrence spread over many small chunks is still found.
    if (keep_from >= old_total) {
      tail_.assign(chunk.substr(static_cast<std::size_t>(keep_from - old_total)));
    } else {
      tail_.erase(0, static_cast<std::size_t>(keep_from - tail_start_));
      tail_.append(chunk);
    }
    tail_start_ = keep_from;
  }
  total_ = new_total;
  // AddCounted also settles a CR LF split just before this chunk, which the block counts cannot
  // see.
  if (counted_chunk) {
    counter_.AddCounted(chunk, chunk_line_ends);
  } else {
    counter_.Feed(chunk);
  }
  return false;
}

bool TextScan::Finish() {
  if (finished_ || found_) return found_;
  finished_ = true;
  if (!rule_.can_match()) return false;
  const std::size_t len = rule_.search().size();
  if (total_ < len || done_ + len > total_) return false;
  // The end of the text lets the last starts be judged: nothing stands after them.
  std::size_t from = static_cast<std::size_t>(std::max(done_, resume_) - tail_start_);
  // tail_ reaches to the end of the text, so this is the last start that fits: in 10 bytes with
  // len 3, start 7. Feed held it back for the bytes after it, which do not exist.
  std::size_t local_last = static_cast<std::size_t>(total_ - len - tail_start_);
  while (from <= local_last) {
    std::size_t hit = rule_.FindCandidate(tail_.data(), tail_.size(), from, local_last);
    if (hit == kNoLine) break;
    if (Judge(tail_start_ + hit, tail_.data(), hit, tail_.size(), {})) {
      found_ = true;
      return true;
    }
    from = static_cast<std::size_t>(resume_ - tail_start_);
  }
  return false;
}

}  // namespace app
