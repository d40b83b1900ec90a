// Change notifications of whole folder trees on real inotify, in a scratch folder.
#include "app/files/tree.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "replaced.hpp"
#include "small_limit.hpp"
#include "tests/support/no_new_threads.hpp"
#include "tests/support/testing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using hallmere::files::Change;
using hallmere::files::Notification;
using hallmere::files::Tree;
using hallmere::files::TreeRoot;
using testing_support::Scratch;
using testing_support::write_file;

// Collects what a Tree reports; can hold the Tree's thread to let the kernel's queue fill.
class Sink {
 public:
  // The batch is stored before the wait, and waiting gives up the mutex, so a test can read the
  // notes while the Tree's thread is held here. The handler points into this Sink, which therefore
  // must outlive the Tree.
  Tree::Handler handler() {
    return [this](const std::vector<Notification>& batch) {
      std::unique_lock lock(mutex_);
      notes_.insert(notes_.end(), batch.begin(), batch.end());
      changed_.notify_all();
      changed_.wait(lock, [&] { return !holding_; });
    };
  }

  // Polls `done` until it holds or the time is up.
  bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    // Polling also suits conditions the Sink is never told about, such as the Tree's number of
    // watches. `done` is called without the mutex, since has(), paths() and count() each lock it
    // themselves.
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  bool wait_for(Change change, const fs::path& path) {
    return wait_for([&] { return has(change, path); });
  }
  bool has(Change change, const fs::path& path) {
    std::lock_guard lock(mutex_);
    return has_unlocked(change, path.string());
  }
  // A set, because one file may be reported several times, for example as created and then as
  // data.
  std::set<std::string> paths() {
    std::lock_guard lock(mutex_);
    std::set<std::string> out;
    for (const auto& note : notes_) out.insert(note.path);
    return out;
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return notes_.size();
  }
  // Letting go must wake the handler, which otherwise goes on sleeping with the Tree's thread.
  void hold(bool on) {
    std::lock_guard lock(mutex_);
    holding_ = on;
    changed_.notify_all();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    notes_.clear();
  }

 private:
  // The caller must hold mutex_; it is not recursive, so locking it again here would hang.
  bool has_unlocked(Change change, const std::string& path) const {
    return std::any_of(notes_.begin(), notes_.end(),
                       [&](const Notification& n) { return n.change == change && n.path == path; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Notification> notes_;
  bool holding_ = false;
};

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root);
    auto opened = Tree::open();
    // A fatal failure here makes GoogleTest skip the test's body, so the tests can use `tree`
    // without checking it.
    ASSERT_TRUE(opened) << opened.error();
    tree = std::move(*opened);
  }
  void TearDown() override {
    // A test that fails while holding leaves the Tree's thread waiting in the handler, so it is
    // let go before the Tree is destroyed.
    sink.hold(false);
    tree.reset();
  }
  void follow(std::vector<TreeRoot> roots) {
    // ASSERT leaves only this helper: after a failed follow the test is marked as failed but its
    // next line still runs.
    auto followed = tree->follow(std::move(roots), sink.handler());
    ASSERT_TRUE(followed) << followed.error();
  }

  Scratch scratch;
  // The followed root is a folder inside the scratch folder, which leaves room beside it for
  // things moved in, moved away or not followed.
  fs::path root = scratch / "notes";
  Sink sink;
  // Declared after the sink, so that it is destroyed first and no report reaches a Sink that is
  // gone.
  std::unique_ptr<Tree> tree;
};

// A Tree reads on a thread of its own; when the system has none to give, opening one says so in
// the watcher's sentence instead of ending the program.
TEST(TreeOpen, WithoutAThreadToReadOnOpeningSaysSo) {
  // This starts out holding a value, a null pointer, so the failure checked below can only come
  // from open().
  std::expected<std::unique_ptr<Tree>, std::string> opened;
  {
    // The ban on new threads ends with this block; the last open below depends on that.
    testing_support::NoNewThreads none;
    opened = Tree::open();
  }
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("Quillon can’t follow changes to files: ")) << opened.error();
  EXPECT_TRUE(Tree::open()) << "the next open, with threads to be had, works";
}

TEST_F(TreeTest, CreatingWritingRenamingAndDeletingAFileAreEachReported) {
  follow({{root.string()}});
  write_file(root / "a.md", "one");
  // Each step waits for its report before the next change, so a late report of one step is not
  // mistaken for another's.
  ASSERT_TRUE(sink.wait_for(Change::created, root / "a.md"));
  ASSERT_TRUE(sink.wait_for(Change::data, root / "a.md"));
  ::chmod((root / "a.md").c_str(), 0640);
  ASSERT_TRUE(sink.wait_for(Change::metadata, root / "a.md"));
  fs::rename(root / "a.md", root / "b.md");
  ASSERT_TRUE(sink.wait_for(Change::renamed_from, root / "a.md"));
  ASSERT_TRUE(sink.wait_for(Change::renamed_to, root / "b.md"));
  fs::remove(root / "b.md");
  ASSERT_TRUE(sink.wait_for(Change::removed, root / "b.md"));
}

TEST_F(TreeTest, FoldersMadeAfterTheWatchAreFollowedToAnyDepth) {
  follow({{root.string()}});
  auto deep = root / "x" / "y" / "z";
  fs::create_directories(deep);
  // Made in one go, faster than the new folders' watches can land: the walk of the new folder
  // finds what the notifications could not.
  ASSERT_TRUE(sink.wait_for(Change::created, root / "x"));
  // The four are notes, x, y and z. Waiting for them before writing means z is already watched
  // when later.md appears.
  ASSERT_TRUE(sink.wait_for([&] { return tree->watches() == 4; }));
  write_file(deep / "later.md", "text");
  ASSERT_TRUE(sink.wait_for(Change::data, deep / "later.md"));
}

TEST_F(TreeTest, ATreeMovedInIsReportedFileByFileAndFollowed) {
  follow({{root.string()}});
  auto outside = scratch / "elsewhere" / "project";
  fs::create_directories(outside / "docs" / "old");
  write_file(outside / "readme.md", "r");
  write_file(outside / "docs" / "a.md", "a");
  write_file(outside / "docs" / "old" / "b.md", "b");
  // Moving a folder within one file system notifies about the folder alone. The files in it must
  // be found by walking and are reported as created.
  fs::rename(outside, root / "project");
  ASSERT_TRUE(sink.wait_for(Change::renamed_to, root / "project"));
  for (auto name : {"readme.md", "docs/a.md", "docs/old/b.md"})
    EXPECT_TRUE(sink.wait_for(Change::created, root / "project" / name)) << name;
  // A file made after the move, two folders down, shows that the moved-in folders are watched and
  // not just listed once.
  write_file(root / "project" / "docs" / "old" / "c.md", "c");
  EXPECT_TRUE(sink.wait_for(Change::created, root / "project" / "docs" / "old" / "c.md"));
}

TEST_F(TreeTest, AFolderMovedAwayIsNoLongerFollowed) {
  fs::create_directories(root / "drafts" / "inner");
  follow({{root.string()}});
  // The three are notes, drafts and inner.
  EXPECT_EQ(tree->watches(), 3u);
  fs::rename(root / "drafts", scratch / "drafts");
  ASSERT_TRUE(sink.wait_for(Change::renamed_from, root / "drafts"));
  // inotify watches stay with a folder wherever it moves, so without removing them x.md would be
  // reported under the folder's old name.
  ASSERT_TRUE(sink.wait_for([&] { return tree->watches() == 1; }));
  write_file(scratch / "drafts" / "inner" / "x.md", "x");
  // The marker is written after x.md, so once it has been reported a report of x.md would have had
  // its turn.
  write_file(root / "marker.md", "m");
  ASSERT_TRUE(sink.wait_for(Change::data, root / "marker.md"));
  for (const auto& path : sink.paths()) EXPECT_EQ(path.find("x.md"), std::string::npos) << path;
}

TEST_F(TreeTest, HiddenFoldersAreEnteredOnlyWhenTheRootAsksForIt) {
  fs::create_directories(root / ".git" / "objects");
  fs::create_directories(root / "~$lock");
  auto sessions = scratch / "brain";
  fs::create_directories(sessions / "abc" / ".system_generated" / "logs");
  follow({{root.string()}, {sessions.string(), true}});
  // The notes folder counts alone, as .git with its contents and ~$lock are passed over. The other
  // root counts brain, abc, .system_generated and logs.
  EXPECT_EQ(tree->watches(), 1u + 4u);
  write_file(sessions / "abc" / ".system_generated" / "logs" / "transcript.jsonl", "{}");
  EXPECT_TRUE(sink.wait_for(Change::data, sessions / "abc" / ".system_generated" / "logs" / "transcript.jsonl"));
}

TEST_F(TreeTest, ManyFilesWrittenAtOnceAreAllReported) {
  follow({{root.string()}});
  fs::create_directories(root / "batch");
  // The writing starts at once, so some files may exist before the new folder is watched. They
  // count whether a notification or a walk finds them.
  for (int i = 0; i < 2000; ++i) write_file(root / "batch" / fmt::format("{:04}.txt", i), "x");
  EXPECT_TRUE(sink.wait_for(
      [&] {
        auto seen = sink.paths();
        for (int i = 0; i < 2000; ++i)
          if (!seen.contains((root / "batch" / fmt::format("{:04}.txt", i)).string())) return false;
        return true;
      },
      20s));
}

TEST_F(TreeTest, AfterTheQueueOverflowsTheFilesChangedSinceAreFoundByWalking) {
  write_file(root / "untouched.md", "old");
  // Files changed since the trees were followed are looked for, with a second's slack; the
  // untouched file must be older than that.
  std::this_thread::sleep_for(2500ms);
  fs::create_directories(root / "flood");
  follow({{root.string()}});
  // The hold must be on before first.md is written, so that the first report is the one that stops
  // the thread.
  sink.hold(true);
  write_file(root / "first.md", "1");
  // Once this report can be read, the handler has given up the mutex and is waiting, so the Tree's
  // thread reads nothing more until the hold ends.
  ASSERT_TRUE(sink.wait_for(Change::created, root / "first.md"));
  // While the thread is held nothing is read: far more than the kernel's 16384 queued
  // notifications pile up, and the rest are lost.
  constexpr int kFiles = 12000;
  // At one notification a file, 12000 would still fit in a queue of 16384; at two they make 24000
  // and overflow it.
  for (int i = 0; i < kFiles; ++i) {
    int fd = ::open((root / "flood" / fmt::format("{:05}", i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  write_file(root / "flood" / "last.md", "after the flood");
  fs::create_directories(root / "flood" / "made meanwhile");
  sink.hold(false);
  ASSERT_TRUE(sink.wait_for(Change::renamed, root)) << "the root is reported after lost notifications";
  // The notes are taken once, with no further waiting, so the files found by the walk must be
  // reported no later than the root itself.
  auto seen = sink.paths();
  for (int i = 0; i < kFiles; ++i)
    ASSERT_TRUE(seen.contains((root / "flood" / fmt::format("{:05}", i)).string())) << i;
  EXPECT_TRUE(seen.contains((root / "flood" / "last.md").string()));
  // This file was written at least 2.5 seconds before the follow, outside the one second's slack,
  // so the walk must not report it.
  EXPECT_FALSE(seen.contains((root / "untouched.md").string()));
  // The folder made while notifications were lost is followed afterwards.
  write_file(root / "flood" / "made meanwhile" / "later.md", "x");
  EXPECT_TRUE(sink.wait_for(Change::created, root / "flood" / "made meanwhile" / "later.md"));
}

TEST_F(TreeTest, AFailedFollowKeepsTheTreesFollowedBefore) {
  follow({{root.string()}});
  auto missing = scratch / "gone";
  // The first root is good and the second is missing, so the call fails as a whole. Its empty
  // handler would swallow reports, and still.md reaching the sink shows that the old handler is in
  // use.
  auto failed = tree->follow({{root.string()}, {missing.string()}}, [](const std::vector<Notification>&) {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), fmt::format("Quillon can’t watch {}: No such file or directory", missing.string()));
  write_file(root / "still.md", "x");
  EXPECT_TRUE(sink.wait_for(Change::created, root / "still.md")) << "the old handler and trees are kept";
}

TEST_F(TreeTest, TheRootItselfDeletedIsReported) {
  follow({{root.string()}});
  fs::remove_all(root);
  EXPECT_TRUE(sink.wait_for(Change::removed, root));
  // The watch on the root ends with the folder, so no watch is left to count.
  EXPECT_TRUE(sink.wait_for([&] { return tree->watches() == 0; }));
}

// A root replaced behind the Tree's back: inotify follows the folder that is gone, not the
// name, until the next follow watches what the name leads to now and says so.
TEST_F(TreeTest, ARootDeletedOrMovedAwayAndMadeAgainIsFollowedAgain) {
  for (const auto& c : files_testing::folder_replacements()) {
    // The second way moves the root to this name, which must be free. In the first round there is
    // nothing to remove, and remove_all accepts that.
    fs::remove_all(scratch / "notes.old");
    follow({{root.string()}});
    EXPECT_TRUE(tree->lost().empty()) << c.name;
    c.replace(root, scratch / "notes.old");
    // Replacing the root leaves the Tree alive but marks the root as lost; nothing is followed
    // under that name again until the next follow.
    ASSERT_TRUE(sink.wait_for([&] { return tree->lost() == std::vector<std::string>{root.string()}; })) << c.name;
    // Without this, reports from the replacement or after.md from the round before could satisfy
    // the waits below.
    sink.clear();
    follow({{root.string()}});
    EXPECT_TRUE(sink.wait_for(Change::renamed, root)) << c.name << ": the listener is told to look again";
    EXPECT_TRUE(tree->lost().empty()) << c.name;
    write_file(root / "after.md", "x");
    EXPECT_TRUE(sink.wait_for(Change::created, root / "after.md")) << c.name;
  }
}

// Mounting and unmounting are seen by no inotify watch on the path: an unmount ends the watches
// of the file system that went, a mount hides the folder that was watched.
TEST_F(TreeTest, ARootOrAFolderBelowItUnmountedOrMountedOverIsFollowedAgain) {
  // Mounting needs a namespace of its own, so the test runs itself again inside one and there
  // takes the path below. It is skipped where the system refuses such a namespace.
  if (!files_testing::inside(files_testing::kOwnMountsSpace)) {
    if (auto refused = files_testing::refused(files_testing::kOwnMountsSpace)) GTEST_SKIP() << *refused;
    auto ran = files_testing::run_inside(files_testing::kOwnMountsSpace, "TreeTest.ARootOrAFolderBelowIt*");
    EXPECT_EQ(ran.status, 0) << ran.out;
    // A skipped test also ends with status 0, so the output is searched as well.
    EXPECT_EQ(ran.out.find("SKIPPED"), std::string::npos) << ran.out;
    return;
  }
  auto mount = [](const fs::path& at) { ASSERT_EQ(::mount("qv-test", at.c_str(), "tmpfs", 0, nullptr), 0) << at; };
  auto unmount = [](const fs::path& at) { ASSERT_EQ(::umount(at.c_str()), 0) << at; };
  // A step passes when the root is listed as lost, a new follow reports it and clears the list,
  // and a file made in `write_in` is noticed. The sink is emptied first so that an earlier step's
  // after.md does not count.
  auto followed_again = [&](const std::string& step, const fs::path& write_in) {
    ASSERT_TRUE(sink.wait_for([&] { return tree->lost() == std::vector<std::string>{root.string()}; })) << step;
    sink.clear();
    follow({{root.string()}});
    EXPECT_TRUE(sink.wait_for(Change::renamed, root)) << step;
    EXPECT_TRUE(tree->lost().empty()) << step;
    write_file(write_in / "after.md", step);
    EXPECT_TRUE(sink.wait_for(Change::created, write_in / "after.md")) << step;
  };
  auto drive = root / "drive";
  fs::create_directories(drive);

  follow({{root.string()}});
  // The new file system hides the watched folder, which still exists underneath, so its watches no
  // longer answer to the name.
  mount(root);
  followed_again("the root mounted over", root);

  unmount(root);
  // This is checked before the next follow, so the report has to come from the unmount.
  EXPECT_TRUE(sink.wait_for(Change::renamed, root)) << "the unmount itself is reported";
  followed_again("the root unmounted", root);

  mount(drive);
  // Following again after the mount puts a watch on the mounted file system, which the unmount
  // below then ends.
  follow({{root.string()}});
  fs::create_directories(drive / "inside");
  unmount(drive);
  EXPECT_TRUE(sink.wait_for(Change::renamed, drive)) << "the unmount below the root is reported";
  // The folder that changed is drive, but lost() names the root it lies under, since whole roots
  // are what gets followed.
  followed_again("a folder below the root unmounted", drive);
}

TEST_F(TreeTest, ReachingTheWatchLimitKeepsWhatWasFollowedAndSaysWhy) {
  // As with the mounts, the test runs itself again in a namespace, where the limit is 12 watches.
  if (!files_testing::under_small_watch_limit()) {
    if (auto refused = files_testing::small_watch_limit_refused()) GTEST_SKIP() << *refused;
    auto ran = files_testing::run_under_small_watch_limit("TreeTest.ReachingTheWatchLimit*");
    EXPECT_EQ(ran.status, 0) << ran.out;
    return;
  }
  fs::create_directories(root / "a");
  follow({{root.string()}});
  auto big = scratch / "big";
  // The root and its folder a use 2 of the 12 watches. The new tree would need 21, one for big and
  // one for each of its 20 folders, so the follow runs out partway.
  for (int i = 0; i < 20; ++i) fs::create_directories(big / std::to_string(i));
  auto failed = tree->follow({{root.string()}, {big.string()}}, [](const std::vector<Notification>&) {});
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("limit on watched folders is reached"), std::string::npos) << failed.error();
  EXPECT_EQ(tree->watches(), 2u) << "the watches taken for the new tree are given back";
  // The folder a was watched before the failed follow, and a file made in it must still be
  // reported to the first handler.
  write_file(root / "a" / "still.md", "x");
  EXPECT_TRUE(sink.wait_for(Change::created, root / "a" / "still.md"));
}

}  // namespace
