// Throughput of the engine's hot path on text in memory: the pre-check of a file without an
// occurrence, the line count, the search for the next line with an occurrence, and the
// occurrence loop of a line, beside memchr and memcpy as the floors.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "app/text/file_scan.h"
#include "app/text/line_replacer.h"
#include "app/text/stream_replacer.h"
#include "app/text/text_rewriter.h"

namespace {

// About `size` bytes of word-like text in lines of 20 to 120 characters, ending in CR LF or
// LF, holding none of the benchmark's search words.
std::string MakeText(std::size_t size, bool crlf) {
  std::mt19937 random(42);
  static const char* kSyllables[] = {"ta", "ne", "ri", "so", "lu", "ka", "mi", "do", "pe", "ve",
                                     "st", "an", "or", "el", "ch", "th", "ou", "is", "ge", "bo"};
  std::string text;
  text.reserve(size + 256);
  while (text.size() < size) {
    std::size_t line_length = 20 + random() % 100;
    std::size_t line_start = text.size();
    while (text.size() - line_start < line_length) {
      int syllables = 1 + static_cast<int>(random() % 4);
      for (int k = 0; k < syllables; ++k) text += kSyllables[random() % 20];
      if (random() % 11 == 0) text.back() = static_cast<char>(text.back() - 32);
      text += random() % 17 == 0 ? ", " : " ";
    }
    text += crlf ? "\r\n" : "\n";
  }
  return text;
}

const std::string& Corpus() {
  static const std::string text = MakeText(64 << 20, true);
  return text;
}

void ScanArgs(benchmark::internal::Benchmark* bench) {
  for (int chunk : {16384, 65536, 1 << 20}) bench->Arg(chunk);
}

// The whole corpus fed to a scan of word, case not exact, in chunks of the benchmark's size.
void ScanCorpus(benchmark::State& state, const char* word) {
  const std::string& text = Corpus();
  app::ScanRule rule(word, false, false);
  std::size_t chunk = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    app::TextScan scan(rule);
    for (std::size_t at = 0; at < text.size(); at += chunk) {
      scan.Feed(std::string_view(text).substr(at, chunk));
    }
    benchmark::DoNotOptimize(scan.Finish());
    benchmark::DoNotOptimize(scan.lines());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_TextScanCaseInsensitive(benchmark::State& state) { ScanCorpus(state, "MARMALADE"); }
BENCHMARK(BM_TextScanCaseInsensitive)->Apply(ScanArgs);

// A search text with a letter beyond ASCII, case not exact, as long in bytes as MARMALADE: that
// letter compares exactly, so it must cost about what the ASCII word costs.
void BM_TextScanBeyondAscii(benchmark::State& state) { ScanCorpus(state, "M\xC3\x89RMALAD"); }
BENCHMARK(BM_TextScanBeyondAscii)->Apply(ScanArgs);

// One buffer of the size a read gives, already in the cache, as it is after the read.
void BM_TextScanBufferInCache(benchmark::State& state) {
  std::string buffer = Corpus().substr(0, static_cast<std::size_t>(state.range(0)));
  app::ScanRule rule("MARMALADE", false, false);
  for (auto _ : state) {
    app::TextScan scan(rule);
    benchmark::DoNotOptimize(scan.Feed(buffer));
    benchmark::DoNotOptimize(scan.lines());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_TextScanBufferInCache)->Arg(16384)->Arg(65536);

void BM_CountLinesBufferInCache(benchmark::State& state) {
  std::string buffer = Corpus().substr(0, 65536);
  for (auto _ : state) benchmark::DoNotOptimize(app::CountLines(buffer));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_CountLinesBufferInCache);

void BM_MemchrBufferInCache(benchmark::State& state) {
  std::string buffer = Corpus().substr(0, 65536);
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memchr(buffer.data(), '\x01', buffer.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_MemchrBufferInCache);

void BM_TextScanExactWholeWords(benchmark::State& state) {
  const std::string& text = Corpus();
  app::ScanRule rule("Marmalade", true, true);
  std::size_t chunk = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    app::TextScan scan(rule);
    for (std::size_t at = 0; at < text.size(); at += chunk) {
      scan.Feed(std::string_view(text).substr(at, chunk));
    }
    benchmark::DoNotOptimize(scan.Finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextScanExactWholeWords)->Arg(65536);

// A common search text: many candidates to verify and judge, few whole words.
void BM_TextScanCommonWholeWord(benchmark::State& state) {
  const std::string& text = Corpus();
  app::ScanRule rule("TAN", false, true);  // words have even lengths: never whole
  for (auto _ : state) {
    app::TextScan scan(rule);
    benchmark::DoNotOptimize(scan.Feed(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextScanCommonWholeWord);

void BM_CountLines(benchmark::State& state) {
  const std::string& text = Corpus();
  for (auto _ : state) benchmark::DoNotOptimize(app::CountLines(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CountLines);

void BM_FindLineWithOccurrence(benchmark::State& state) {
  std::string text = Corpus();
  text.replace(text.size() - 100, 9, "marmalade");
  app::ScanRule rule("MARMALADE", false, false);
  for (auto _ : state) benchmark::DoNotOptimize(app::FindLineWithOccurrence(rule, text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FindLineWithOccurrence);

void BM_MemchrFloor(benchmark::State& state) {
  const std::string& text = Corpus();
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(text.data(), '\x01', text.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemchrFloor);

void BM_MemcpyFloor(benchmark::State& state) {
  const std::string& text = Corpus();
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemcpyFloor);

class CountingHost : public app::AcceptingHost {
 public:
  void Accept(std::string_view, std::string_view) override { ++changes; }
  long changes = 0;
};

// Lines of 80 characters with one occurrence each, replaced automatically.
void BM_LineReplacer(benchmark::State& state) {
  std::string line = "some text before the word Marmalade and some text after it, to make it 80";
  app::ReplacePlan plan = app::MakeReplacePlan("MARMALADE", "Jam", false, false, false);
  app::LineReplacer replacer(plan);
  CountingHost host;
  std::string work;
  for (auto _ : state) {
    replacer.Replace(line, work, host);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_LineReplacer);

// One long line with an occurrence every 100 characters.
void BM_LineReplacerLongLine(benchmark::State& state) {
  std::string line;
  while (line.size() < 1000000) line += "text text text text text text text text marmalade tex ";
  app::ReplacePlan plan = app::MakeReplacePlan("MARMALADE", "Jam", false, false, false);
  app::LineReplacer replacer(plan);
  CountingHost host;
  std::string work;
  for (auto _ : state) {
    replacer.Replace(line, work, host);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_LineReplacerLongLine)->Unit(benchmark::kMillisecond);

// The same with whole words, where every other occurrence is part of a longer word.
void BM_LineReplacerLongLineWholeWords(benchmark::State& state) {
  std::string line;
  while (line.size() < 1000000) line += "text text text text marmalade tex text marmalades tex ";
  app::ReplacePlan plan = app::MakeReplacePlan("MARMALADE", "Jam", false, true, false);
  app::LineReplacer replacer(plan);
  CountingHost host;
  std::string work;
  for (auto _ : state) {
    replacer.Replace(line, work, host);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_LineReplacerLongLineWholeWords)->Unit(benchmark::kMillisecond);

// With the report: every change is told with its line before and after it (argument: the
// occurrences in a line of 80 bytes a change).
void BM_LineReplacerReport(benchmark::State& state) {
  std::string line;
  for (long k = 0; k < state.range(0); ++k) line += std::string(71, 'x') + " Marmalade";
  app::ReplacePlan plan = app::MakeReplacePlan("MARMALADE", "Jam", false, false, true);
  app::LineReplacer replacer(plan);
  struct ReportHost : app::AcceptingHost {
    void Accept(std::string_view before, std::string_view after) override {
      told += before.size() + after.size();
    }
    std::size_t told = 0;
  } host;
  std::string work;
  for (auto _ : state) {
    replacer.Replace(line, work, host);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_LineReplacerReport)->Arg(1)->Arg(100);

// The dense line of bench/run's dense rows, streamed in 1 MiB buffers as an automatic run
// without report streams it: 30 MB, an occurrence every 10 bytes (argument 1: whole words).
void BM_StreamReplacerDenseLine(benchmark::State& state) {
  std::string line;
  while (line.size() < 30000000) line += "marmalade ";
  const bool whole = state.range(0) != 0;
  app::ReplacePlan plan = app::MakeReplacePlan("MARMALADE", "new", false, whole, false);
  app::ScanRule rule(plan.search, false, whole);
  constexpr std::size_t kBuffer = 1 << 20;
  for (auto _ : state) {
    app::StreamReplacer stream(plan, rule);
    for (std::size_t at = 0; at < line.size(); at += kBuffer) {
      stream.Feed(std::string_view(line).substr(at, kBuffer));
      benchmark::DoNotOptimize(stream.output().data());
      stream.TakeOutput();
    }
    stream.Finish();
    benchmark::DoNotOptimize(stream.accepted());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_StreamReplacerDenseLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
