// Writes a large temporary file on a thread of its own. The run thread only reads, searches
// and fills a buffer; the host's copy of the text into its cache, and the start of its way to
// the disk, cost as much again and are the writer thread's. Two buffers take turns, so memory
// stays bounded whatever the file's size.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/host_file.h"
#include "platform/host_thread.h"

namespace app {

class WriteBehind {
 public:
  // write_back_every: how many bytes go out between two requests that the disk start taking
  // them (HostFile::StartWriteBack).
  WriteBehind(platform::HostFile& file, std::uint64_t write_back_every);
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind();

  // False once a write has failed: what follows is dropped, as HostFile drops it.
  bool Write(std::string_view bytes);
  // Waits until everything handed over is written and ends the thread; the file's first write
  // failure, 0 when there was none. The file is the caller's again afterwards.
  int Finish();

 private:
  void HandOver(std::unique_lock<std::mutex>& lock);
  void Run();

  platform::HostFile& file_;
  const std::uint64_t write_back_every_;
  std::vector<char> filling_;  // the run thread's
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<char> handed_;  // the writer's while handed_over_
  bool handed_over_ = false;
  bool finishing_ = false;
  bool failed_ = false;  // the run thread's copy of the file's failure, as last seen
  platform::HostThread writer_;
};

}  // namespace app
