#include "platform/in_place.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "platform/test_dir.h"

namespace platform {
namespace {

class InPlaceWriteTest : public test::InScratchDir {};

// Another program appending numbered lines to the file for as long as it runs.
class Appender {
 public:
  explicit Appender(const char* name) : fd_(open(name, O_WRONLY | O_APPEND | O_CLOEXEC)) {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        const std::string line = "appended " + std::to_string(lines_) + "\n";
        if (write(fd_, line.data(), line.size()) == static_cast<ssize_t>(line.size())) ++lines_;
        std::this_thread::yield();
      }
    });
  }
  ~Appender() { Stop(); }
  int Stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
      close(fd_);
    }
    return lines_;
  }

 private:
  int fd_;
  std::atomic<bool> stop_ = false;
  int lines_ = 0;
  std::thread thread_;
};

// What follows text in the file: the appended lines, each whole and in their order.
void ExpectTextThenLines(const std::string& file, const std::string& text, int lines) {
  ASSERT_GE(file.size(), text.size());
  EXPECT_TRUE(file.compare(0, text.size(), text) == 0) << "the text is not whole";
  std::string expected;
  for (int k = 0; k < lines; ++k) expected += "appended " + std::to_string(k) + "\n";
  EXPECT_TRUE(file.compare(text.size(), std::string::npos, expected) == 0)
      << lines << " lines appended; after the text: " << file.substr(text.size(), 200);
}

std::string Numbered(const char* what, int lines) {
  std::string text;
  for (int k = 0; k < lines; ++k) text += std::string(what) + " line " + std::to_string(k) + "\n";
  return text;
}

// Without a lease (another descriptor of the file is held open, as another user's file would
// be), a program appends all through a write that makes the file longer: each of its lines
// stays, after the text, whether the write goes on (as an undo's does) or stops at the first
// of them and writes the original back (as a change does).
TEST_F(InPlaceWriteTest, WithoutALeaseNoAppendedLineIsWrittenOver) {
  const std::string original = Numbered("an original", 20000);
  const std::string longer = Numbered("a longer changed", 200000);
  for (bool stops : {false, true}) {
    SCOPED_TRACE(stops ? "stopped, original written back" : "written whole");
    test::WriteBytes("text", longer);
    test::WriteBytes("original", original);
    test::WriteBytes("file", original);
    int held = open("file", O_RDONLY | O_CLOEXEC);  // keeps the lease from being had
    ASSERT_GE(held, 0);
    FileInfo info;
    ASSERT_EQ(StatPath("file", info, false), 0);
    HostFile text;
    HostFile kept;
    FileInfo ignored;
    ASSERT_EQ(OpenForReading("text", text, ignored), 0);
    ASSERT_EQ(OpenForReading("original", kept, ignored), 0);
    InPlaceWrite write;
    ASSERT_EQ(write.Open(AT_FDCWD, "file", info.identity), 0);
    EXPECT_FALSE(write.leased());
    Appender appender("file");
    int error = write.Overwrite(text, longer.size(), stops);
    const bool stopped = error == ETXTBSY;
    if (stopped) error = write.Overwrite(kept, original.size(), false);
    ASSERT_EQ(error, 0);
    const int lines = appender.Stop();
    ASSERT_EQ(write.Close(), 0);
    close(held);
    ExpectTextThenLines(test::ReadBytes("file"), stopped ? original : longer, lines);
    EXPECT_GT(lines, 0);
  }
}

}  // namespace
}  // namespace platform
