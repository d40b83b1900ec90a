/*
 * Checks that write_atomic replaces a file whole or leaves the old one, in folders and files only
 * the owner can open. The first tests look at a single call: what it creates, which names it
 * refuses, and what a failure leaves behind. The last two fork writers that never stop by
 * themselves, end them with SIGKILL and read the target back. Each version there is one letter
 * repeated, so a mixture of two or a shortened one equals none of them.
 */
#include "common/durable.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
using common::durable::write_atomic;
using testing_support::read_file;
using testing_support::Scratch;

namespace {
unsigned mode_of(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}
}  // namespace

TEST(AtomicWrite, CreatesMissingFoldersPrivatelyAndLeavesOnlyTheTarget) {
  Scratch scratch;
  auto target = scratch / "a/b/meta.json";
  ASSERT_TRUE(write_atomic(target, "{}"));
  EXPECT_EQ(read_file(target), "{}");
  EXPECT_FALSE(fs::exists(scratch / "a/b/meta.json.tmp"));
  // Counting the entries also catches a temporary file left under some other name than the one
  // checked above.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "a/b"), fs::directory_iterator()), 1);
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(mode_of(scratch / "a"), 0700u);
  EXPECT_EQ(mode_of(scratch / "a/b"), 0700u);
}

TEST(AtomicWrite, ATargetWithoutANameCreatesOnlyTheFolders) {
  Scratch scratch;
  // The last part of each path is no usable file name: a parent or current folder, nothing after
  // the slash, or a byte that is not valid UTF-8.
  for (const char* bad : {"x/y/..", "x/y/.", "x/y/", "x/y/bad\xFFname"}) {
    auto result = write_atomic(scratch / bad, "data");
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error(), "A file needs a name.") << bad;
  }
  // The refusal comes with the folders already made, and nothing may have been written into them.
  EXPECT_TRUE(fs::is_directory(scratch / "x/y"));
  EXPECT_TRUE(fs::is_empty(scratch / "x/y"));
}

TEST(AtomicWrite, EmptyBytesAndAStaleTemporaryFile) {
  Scratch scratch;
  auto target = scratch / "note.json";
  // The leftover is longer than the new bytes on purpose: reusing it without cutting it to length
  // would leave its tail after "new".
  testing_support::write_file(scratch / "note.json.tmp", "left over from a failed write, longer than the new bytes");
  ASSERT_TRUE(write_atomic(target, "new"));
  EXPECT_EQ(read_file(target), "new");
  ASSERT_TRUE(write_atomic(target, ""));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(AtomicWrite, AFailedRenameKeepsWhatWasThereAndSaysWhy) {
  Scratch scratch;
  auto target = scratch / "taken";
  // A file can't be renamed over a directory, so the write gets as far as its last step and fails
  // there.
  fs::create_directories(target / "inside");
  auto result = write_atomic(target, "bytes");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Is a directory");
  EXPECT_TRUE(fs::is_directory(target / "inside"));
}

// A writer killed at random moments never leaves a torn file: the target always holds one
// whole version.
TEST(AtomicWrite, AKilledWriterLeavesAWholeFile) {
  Scratch scratch;
  auto target = scratch / "desk.json";
  // A megabyte takes long enough to write that a kill has a fair chance of landing in the middle.
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  // Without a first whole version, a child killed before its first rename would leave no file to
  // read.
  ASSERT_TRUE(write_atomic(target, a));
  std::mt19937 random(7);
  for (int round = 0; round < 12; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no end, so the child never returns into the test runner it was forked from.
      for (int i = 0;; ++i) (void)write_atomic(target, i % 2 ? a : b);
    }
    // Waits 5 to 44 milliseconds; the fixed seed gives the same series of delays on each run.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 40));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    auto bytes = read_file(target);
    ASSERT_TRUE(bytes == a || bytes == b) << "round " << round << ": " << bytes.size() << " bytes";
  }
}

// Writers of one target at once, threads of one program and other programs alike, each write
// through a temporary file of their own: while they run and after they are killed, the target
// holds one whole version.
TEST(AtomicWrite, ConcurrentWritersOfOneTargetNeverTearIt) {
  Scratch scratch;
  auto target = scratch / "desk.json";
  // The third version is half as long, so writers also replace a longer file with a shorter one.
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b'), c(1 << 19, 'c');
  ASSERT_TRUE(write_atomic(target, a));
  std::mt19937 random(11);
  for (int round = 0; round < 6; ++round) {
    std::vector<pid_t> children;
    for (int writer = 0; writer < 3; ++writer) {
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        auto write_forever = [&](const std::string& one, const std::string& other) {
          for (int i = 0;; ++i) {
            // _exit ends the child at once, without running the exit handlers it inherited from
            // the test program.
            if (!write_atomic(target, i % 2 ? one : other)) ::_exit(1);
          }
        };
        // Two threads in each of three children make six writers at once. The thread is never
        // joined, because the call below doesn't return either.
        std::thread second(write_forever, b, c);
        write_forever(a, b);
      }
      children.push_back(child);
    }
    for (int look = 0; look < 20; ++look) {
      auto bytes = read_file(target);
      ASSERT_TRUE(bytes == a || bytes == b || bytes == c) << "round " << round << ": " << bytes.size() << " bytes";
      std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 5));
    }
    for (pid_t child : children) ::kill(child, SIGKILL);
    for (pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      // Death by signal means that the writer was still going when killed; one whose write failed
      // has left with status 1 instead.
      EXPECT_TRUE(WIFSIGNALED(status)) << "a writer gave up: one temporary file was taken by another";
    }
    auto bytes = read_file(target);
    ASSERT_TRUE(bytes == a || bytes == b || bytes == c) << "round " << round << ": " << bytes.size() << " bytes";
  }
}
