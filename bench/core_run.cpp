// The engine's core over a tree or a file, without the screen and without the walk's rules:
// every regular file is read through one buffer and pre-checked; with -r it is also rewritten
// as an automatic run would (a temporary file in the current directory, renamed over the
// original; with -x the names are exchanged instead and the old text removed, with -t left
// under the temporary name for the next file to truncate; with -s the
// temporary file is flushed to disk first). Prints a summary line on standard error, and with -l
// the files that hold an occurrence. Usage: core_run [-l] [-c] [-w] [-s] [-x|-t] [-b BYTES] [-r
// NEW] WORD PATH
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/text/file_scan.h"
#include "app/text/line_replacer.h"
#include "app/text/text_rewriter.h"

namespace {

constexpr const char* kTempName = "ZARN-CORE.$$$";

class FileSink : public app::TextSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  bool Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t put = ::write(fd_, bytes.data(), bytes.size());
      if (put <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
  }

 private:
  int fd_;
};

struct Totals {
  std::uint64_t files = 0, bytes = 0, lines = 0, matching = 0, changes = 0, failed = 0;
};

struct Options {
  bool list = false, exact = false, whole = false, sync = false, exchange = false;
  bool truncate_old = false;  // leave the old text under the temporary name for the next file
  std::size_t buffer_size = 65536;
  const char* replacement = nullptr;
};

// Reads fd from its start through the rewriter into the temporary file; true when complete.
bool RewriteFile(int fd, const app::ScanRule& rule, const app::ReplacePlan& plan,
                 std::vector<char>& buffer, const Options& options, Totals& totals) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  int out = ::open(kTempName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) return false;
  app::LineReplacer replacer(plan);
  app::AcceptingHost host;
  FileSink sink(out);
  app::TextRewriter rewriter(rule, replacer, host, sink);
  bool read_ok = true;
  while (true) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) read_ok = false;
    if (got <= 0) break;
    rewriter.Feed({buffer.data(), static_cast<std::size_t>(got)});
  }
  rewriter.Finish();
  bool ok = read_ok && !rewriter.write_failed() && (!options.sync || ::fsync(out) == 0);
  ok = ::close(out) == 0 && ok;
  totals.changes += static_cast<std::uint64_t>(rewriter.changes());
  return ok;
}

void DoFile(const std::filesystem::path& path, const app::ScanRule& rule,
            const app::ReplacePlan& plan, std::vector<char>& buffer, const Options& options,
            Totals& totals) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ++totals.files;
  app::TextScan scan(rule);
  while (true) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    totals.bytes += static_cast<std::uint64_t>(got);
    if (scan.Feed({buffer.data(), static_cast<std::size_t>(got)}) || scan.ended_by_ctrl_z()) {
      break;
    }
  }
  if (!scan.Finish()) {
    totals.lines += scan.lines();
    ::close(fd);
    return;
  }
  ++totals.matching;
  if (options.list) std::printf("%s\n", path.c_str());
  if (options.replacement != nullptr) {
    if (RewriteFile(fd, rule, plan, buffer, options, totals)) {
      struct stat original;
      if (::fstat(fd, &original) == 0) ::chmod(kTempName, original.st_mode & 07777);
      if (options.exchange) {
        // As Zarn puts a file in place: the names are exchanged, and the old text, now under
        // the temporary name, is removed rather than truncated by the next file.
        if (::renameat2(AT_FDCWD, kTempName, AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
          ++totals.failed;
        }
        if (!options.truncate_old) ::unlink(kTempName);
      } else if (::rename(kTempName, path.c_str()) != 0) {
        ++totals.failed;
      }
    } else {
      ++totals.failed;
      ::unlink(kTempName);
    }
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    std::string option = argv[arg];
    if (option == "-l") {
      options.list = true;
    } else if (option == "-c") {
      options.exact = true;
    } else if (option == "-w") {
      options.whole = true;
    } else if (option == "-x") {
      options.exchange = true;
    } else if (option == "-t") {
      options.exchange = true;
      options.truncate_old = true;
    } else if (option == "-s") {
      options.sync = true;
    } else if (option == "-b" && arg + 1 < argc) {
      options.buffer_size = std::strtoul(argv[++arg], nullptr, 10);
    } else if (option == "-r" && arg + 1 < argc) {
      options.replacement = argv[++arg];
    } else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (argc - arg != 2 || options.buffer_size == 0) {
    std::fprintf(stderr,
                 "usage: core_run [-l] [-c] [-w] [-s] [-x|-t] [-b BYTES] [-r NEW] WORD PATH\n");
    return 2;
  }
  std::string search = argv[arg];
  if (!options.exact) {
    for (char& ch : search) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    }
  }
  app::ScanRule rule(search, options.exact, options.whole);
  app::ReplacePlan plan = app::MakeReplacePlan(
      search, options.replacement ? options.replacement : "", options.exact, options.whole, false);
  std::vector<char> buffer(options.buffer_size);
  Totals totals;
  auto start = std::chrono::steady_clock::now();
  std::filesystem::path root = argv[arg + 1];
  std::error_code error;
  if (std::filesystem::is_regular_file(root, error)) {
    DoFile(root, rule, plan, buffer, options, totals);
  } else {
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      if (it->is_regular_file(error)) DoFile(it->path(), rule, plan, buffer, options, totals);
    }
  }
  ::unlink(kTempName);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr,
               "%llu files, %llu with an occurrence, %llu changes, %llu failed, %.1f MB read in "
               "the pre-check, %llu lines counted, %.3f s\n",
               static_cast<unsigned long long>(totals.files),
               static_cast<unsigned long long>(totals.matching),
               static_cast<unsigned long long>(totals.changes),
               static_cast<unsigned long long>(totals.failed),
               static_cast<double>(totals.bytes) / 1e6,
               static_cast<unsigned long long>(totals.lines), seconds);
  return totals.failed == 0 ? 0 : 1;
}
