// The floors Zarn's runs are held against: what the same work costs done as plainly as the host
// allows, with nothing of Zarn in it.
//
//   floor search WORD DIR   walks DIR and reads every regular file: one thread a CPU (as many as
//                           the process may run on), each with a descriptor table of its own,
//                           reads of 1 MiB, memmem for WORD; prints how many files hold it.
//   floor batch WORD NEW    takes the NUL-separated paths on standard input (rg -l0) and changes
//                           each: WORD, a-z and A-Z folded, by NEW, into a new file beside it, its
//                           write-back started; one syncfs makes all of them durable, the names
//                           are exchanged and the old texts removed, and a second syncfs makes the
//                           exchanges durable: as safe against a kill as a flush of every file.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kReadSize = 1 << 20;

unsigned Workers() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The walk's work: directories still to list and files still to read, shared by the workers.
struct Work {
  std::mutex mutex;
  std::vector<std::string> directories;
  std::vector<std::string> files;
  unsigned busy = 0;  // workers listing a directory, which may bring more work
  std::atomic<std::uint64_t> holding{0};
};

bool Holds(int fd, const std::string& word, std::vector<char>& buffer) {
  std::size_t kept = 0;  // the end of the last read, where WORD may begin
  for (;;) {
    ssize_t got = read(fd, buffer.data() + kept, kReadSize);
    if (got <= 0) return false;
    std::size_t size = kept + static_cast<std::size_t>(got);
    if (memmem(buffer.data(), size, word.data(), word.size()) != nullptr) return true;
    kept = std::min(size, word.size() - 1);
    std::memmove(buffer.data(), buffer.data() + size - kept, kept);
  }
}

void List(const std::string& path, Work& work) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> directories, files;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' &&
        (entry->d_name[1] == '\0' || (entry->d_name[1] == '.' && entry->d_name[2] == '\0')))
      continue;
    std::string child = path + "/" + entry->d_name;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (lstat(child.c_str(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) directories.push_back(std::move(child));
    if (type == DT_REG) files.push_back(std::move(child));
  }
  closedir(dir);
  std::lock_guard lock(work.mutex);
  work.directories.insert(work.directories.end(), std::make_move_iterator(directories.begin()),
                          std::make_move_iterator(directories.end()));
  work.files.insert(work.files.end(), std::make_move_iterator(files.begin()),
                    std::make_move_iterator(files.end()));
}

void Search(const std::string& word, Work& work) {
  // A table of its own: the workers' opens and closes do not wait on one another's.
  unshare(CLONE_FILES);
  std::vector<char> buffer(kReadSize + word.size());
  for (;;) {
    std::string item;
    bool directory = false;
    {
      std::lock_guard lock(work.mutex);
      if (!work.files.empty()) {
        item = std::move(work.files.back());
        work.files.pop_back();
      } else if (!work.directories.empty()) {
        item = std::move(work.directories.back());
        work.directories.pop_back();
        directory = true;
        ++work.busy;
      } else if (work.busy == 0) {
        return;
      }
    }
    if (directory) {
      List(item, work);
      std::lock_guard lock(work.mutex);
      --work.busy;
    } else if (!item.empty()) {
      int fd = open(item.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) continue;
      if (Holds(fd, word, buffer)) work.holding.fetch_add(1, std::memory_order_relaxed);
      close(fd);
    } else {
      std::this_thread::yield();
    }
  }
}

int SearchTree(const std::string& word, const std::string& root) {
  Work work;
  work.directories.push_back(root);
  std::vector<std::thread> threads;
  for (unsigned k = 0; k < Workers(); ++k) threads.emplace_back(Search, std::cref(word), std::ref(work));
  for (std::thread& thread : threads) thread.join();
  std::printf("%llu files hold it\n", static_cast<unsigned long long>(work.holding.load()));
  return 0;
}

char Folded(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch; }

// text with every occurrence of word (upper case), a-z and A-Z folded, replaced.
std::string Replaced(const std::string& text, const std::string& word, const std::string& by) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t at = 0; at + word.size() <= text.size();) {
    std::size_t k = 0;
    while (k < word.size() && Folded(text[at + k]) == word[k]) ++k;
    if (k < word.size()) {
      ++at;
      continue;
    }
    out.append(text, copied, at - copied);
    out += by;
    at += word.size();
    copied = at;
  }
  out.append(text, copied);
  return out;
}

struct Changed {
  std::string path, temp;
};

bool WriteChanged(const std::string& path, const std::string& word, const std::string& by,
                  Changed& changed) {
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  struct stat st;
  std::string text;
  if (fstat(in, &st) == 0) text.resize(static_cast<std::size_t>(st.st_size));
  bool read_whole = read(in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(in);
  if (!read_whole) return false;
  std::string out = Replaced(text, word, by);
  changed = {path, path + ".floor-new"};
  int fd = open(changed.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (fd < 0) return false;
  bool written = write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
  // Its way to the disk starts now; the one syncfs below waits for all of them.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  close(fd);
  return written;
}

int Batch(const std::string& word, const std::string& by) {
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::vector<std::string> paths;
  for (std::size_t at = 0; at < input.size();) {
    std::size_t end = input.find('\0', at);
    if (end == std::string::npos) end = input.size();
    if (end > at) paths.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  std::string upper = word;
  for (char& ch : upper) ch = Folded(ch);
  std::vector<Changed> changed(paths.size());
  std::vector<char> done(paths.size(), 0);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned k = 0; k < Workers(); ++k) {
    threads.emplace_back([&] {
      unshare(CLONE_FILES);
      for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
        done[i] = WriteChanged(paths[i], upper, by, changed[i]) ? 1 : 0;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  syncfs(here);
  std::size_t count = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!done[i]) continue;
    if (renameat2(AT_FDCWD, changed[i].temp.c_str(), AT_FDCWD, changed[i].path.c_str(),
                  RENAME_EXCHANGE) == 0) {
      unlink(changed[i].temp.c_str());
      ++count;
    }
  }
  syncfs(here);
  close(here);
  std::printf("%zu files changed\n", count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "search") == 0) return SearchTree(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "batch") == 0) return Batch(argv[2], argv[3]);
  std::fprintf(stderr, "usage: floor search WORD DIR | floor batch WORD NEW < paths (NUL)\n");
  return 2;
}
