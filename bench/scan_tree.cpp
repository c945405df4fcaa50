// The hot path of an automatic run without the screen: walk a tree, read every file through
// one buffer and pre-check it; prints the files that hold an occurrence (with -l) and a
// summary line. Usage: scan_tree [-l] [-c] [-w] [-b BYTES] WORD DIR
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/file_scan.h"

// Options are taken first, then the search text is folded and put into one rule that every file
// shares. Each regular file gets its own scan, fed buffer by buffer until it can stop, and the
// result goes into totals printed after the walk. Matching paths go to standard output and the
// summary to standard error, so the list can be piped alone.
int main(int argc, char** argv) {
  bool list = false;
  bool exact = false;
  bool whole = false;
  std::size_t buffer_size = 65536;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    std::string option = argv[arg];
    if (option == "-l") {
      list = true;
    } else if (option == "-c") {
      exact = true;
    } else if (option == "-w") {
      whole = true;
    } else if (option == "-b" && arg + 1 < argc) {
      buffer_size = std::strtoul(argv[++arg], nullptr, 10);
    } else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  // A -b value that is no number parses as 0 and is refused here; with an empty buffer, read would
  // return 0 and every file would look empty.
  if (argc - arg != 2 || buffer_size == 0) {
    std::fprintf(stderr, "usage: scan_tree [-l] [-c] [-w] [-b BYTES] WORD DIR\n");
    return 2;
  }
  std::string search = argv[arg];
  // Only ASCII letters are folded, 'm' (109) becoming 'M' (77); other bytes stay as typed.
  if (!exact) {
    for (char& ch : search) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    }
  }
  app::ScanRule rule(search, exact, whole);
  std::vector<char> buffer(buffer_size);
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::uint64_t matching = 0;
  auto start = std::chrono::steady_clock::now();
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(argv[arg + 1], error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file(error)) continue;
    int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ++files;
    // A scan carries state from one buffer to the next, so it must not outlive its file.
    app::TextScan scan(rule);
    while (true) {
      ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got <= 0) break;
      bytes += static_cast<std::uint64_t>(got);
      // Stopping early means bytes counts what was read, not the sizes of the files.
      if (scan.Feed({buffer.data(), static_cast<std::size_t>(got)}) || scan.ended_by_ctrl_z()) {
        break;
      }
    }
    ::close(fd);
    // Finish comes after the last buffer and gives the verdict; lines are added only without a
    // find, since a find cuts the count short.
    if (scan.Finish()) {
      ++matching;
      if (list) std::printf("%s\n", it->path().c_str());
    } else {
      lines += scan.lines();
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr,
               "%llu files, %llu with an occurrence, %.1f MB read, %llu lines counted, %.3f s, "
               "%.2f GB/s\n",
               static_cast<unsigned long long>(files), static_cast<unsigned long long>(matching),
               static_cast<double>(bytes) / 1e6, static_cast<unsigned long long>(lines), seconds,
               static_cast<double>(bytes) / 1e9 / seconds);
  return 0;
}
