/*
 * Tests the note on disk that lists the meetings being recorded. Adding, clearing and remembering
 * each read the file, change the list and write it back under one lock, and the file disappears
 * with its last entry. A missing file means no open meetings, while one that can't be read is
 * moved aside with its content kept. The page's read reports that move as an error, whereas an add
 * or a clear carries on and says so on stderr.
 */
#include "app/open_meeting.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/sources/records.hpp"
#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
using namespace hallmere::open_meeting;
using hallmere::sources::Clock;
using testing_support::read_file;
using testing_support::Scratch;
using testing_support::write_file;

namespace {

OpenMeeting meeting(std::string id, std::optional<std::string> account = std::nullopt) {
  return {.recording_id = std::move(id), .started_at_ms = 1700000000000, .account = std::move(account), .cortel_id = "c1"};
}

std::vector<std::string> ids(const std::vector<OpenMeeting>& list) {
  std::vector<std::string> out;
  for (const auto& entry : list) out.push_back(entry.recording_id);
  return out;
}

// A file that is replaced by renaming a new one over it gets another inode number, so an unchanged
// number tells that no such replacement took place.
ino_t inode(const fs::path& path) {
  struct stat info{};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

}  // namespace

TEST(OpenMeetingNote, AddsOnceClearsAndGoesWithItsLastEntry) {
  Scratch scratch;
  auto path = scratch / "config/open-meeting.json";
  EXPECT_TRUE(open_meeting_get(path)->empty()) << "no file is no open meeting";

  ASSERT_TRUE(add(path, meeting("rec-1", "0123456789abcdef")));
  ASSERT_TRUE(add(path, meeting("rec-2")));
  // The same id again, with another time and no account. The add succeeds but changes nothing: the
  // text below still has the first time and account.
  auto second = meeting("rec-1");
  second.started_at_ms = 1;
  ASSERT_TRUE(add(path, second));
  // The file's layout is compared exactly: two spaces of indent, a missing account written as
  // null, and no newline at the end.
  EXPECT_EQ(read_file(path), R"([
  {
    "recordingId": "rec-1",
    "startedAtMs": 1700000000000,
    "account": "0123456789abcdef",
    "cortelId": "c1"
  },
  {
    "recordingId": "rec-2",
    "startedAtMs": 1700000000000,
    "account": null,
    "cortelId": "c1"
  }
])");

  auto before = inode(path);
  ASSERT_TRUE(clear_if(path, "rec-9"));
  EXPECT_EQ(inode(path), before) << "clearing an id that is not there leaves the file alone";
  ASSERT_TRUE(open_meeting_clear(path, "rec-1"));
  EXPECT_EQ(ids(*read(path)), std::vector<std::string>{"rec-2"});
  ASSERT_TRUE(open_meeting_clear(path, "rec-2"));
  EXPECT_FALSE(fs::exists(path));
}

TEST(OpenMeetingNote, RemembersAMeetingFromItsFirstClock) {
  Scratch scratch;
  auto path = scratch / "open-meeting.json";
  Clock clock{.recording_id = "rec-1", .kind = hallmere::audio::Kind::meeting, .cortel_id = "c9",
              .started_at_ms = 42, .paused_ms = 0, .paused_since_ms = std::nullopt};
  // With no path there is nowhere to write, and that counts as success, so a recording isn't held
  // up by it.
  ASSERT_TRUE(remember(std::nullopt, clock, "0123456789abcdef"));
  EXPECT_FALSE(fs::exists(path)) << "without a registered note nothing is written";
  ASSERT_TRUE(remember(path, clock, "0123456789abcdef"));
  auto list = read(path);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].cortel_id, "c9");
  EXPECT_EQ((*list)[0].started_at_ms, 42u);
  EXPECT_EQ((*list)[0].account, "0123456789abcdef");

  // A clock without a recording id has nothing to be listed under. It is accepted, and the list
  // keeps its one entry.
  clock.recording_id.reset();
  ASSERT_TRUE(remember(path, clock, std::nullopt));
  EXPECT_EQ(read(path)->size(), 1u);
}

TEST(OpenMeetingNote, ReadsEachStateOfTheFileAsThePageExpects) {
  struct Case {
    std::string name;
    std::string content;
    std::optional<std::vector<std::string>> ids;  // none: unreadable
  };
  // Only the account may be missing, and unknown keys are ignored. One bad entry, such as a
  // repeated key or a negative time, makes the whole file unreadable rather than being skipped.
  const std::vector<Case> cases{
      {"empty array", "[]", std::vector<std::string>{}},
      {"no account", R"([{"recordingId":"r","startedAtMs":1,"cortelId":"c"}])", std::vector<std::string>{"r"}},
      {"unknown key", R"([{"recordingId":"r","startedAtMs":1,"cortelId":"c","later":true}])", std::vector<std::string>{"r"}},
      {"no cortel", R"([{"recordingId":"r","startedAtMs":1}])", std::nullopt},
      {"repeated key", R"([{"recordingId":"r","recordingId":"s","startedAtMs":1,"cortelId":"c"}])", std::nullopt},
      {"negative time", R"([{"recordingId":"r","startedAtMs":-1,"cortelId":"c"}])", std::nullopt},
      {"not an array", R"({"recordingId":"r"})", std::nullopt},
      {"not json", "garbage", std::nullopt},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    auto path = scratch / "open-meeting.json";
    write_file(path, c.content);
    auto got = open_meeting_get(path);
    if (c.ids) {
      ASSERT_TRUE(got) << c.name << ": " << got.error();
      EXPECT_EQ(ids(*got), *c.ids) << c.name;
      EXPECT_TRUE(fs::exists(path)) << c.name;
      continue;
    }
    ASSERT_FALSE(got) << c.name;
    // The error names the place the file was moved to, and its content is unchanged there. As the
    // path is then free, the next read finds no file and answers with an empty list, so the error
    // is reported once.
    auto kept = testing_support::kept_aside(path);
    ASSERT_EQ(kept.size(), 1u) << c.name;
    auto aside = kept.front();
    EXPECT_TRUE(got.error().ends_with("; the file was moved to " + aside.string())) << c.name << ": " << got.error();
    EXPECT_EQ(read_file(aside), c.content) << c.name;
    EXPECT_FALSE(fs::exists(path)) << c.name;
    EXPECT_TRUE(open_meeting_get(path)->empty()) << c.name;
  }
}

TEST(OpenMeetingNote, AnUnreadableNoteIsMovedAsideBeforeAnAddOrAClearReplacesIt) {
  // The first entry is sound and the second lacks required fields. The sound one isn't carried
  // over into the new note; it survives only in the copy set aside.
  const std::string damaged = R"([{"recordingId":"rec-old","startedAtMs":1,"cortelId":"c"},{"recordingId":"x"}])";
  for (bool adding : {true, false}) {
    Scratch scratch;
    auto path = scratch / "open-meeting.json";
    write_file(path, damaged);
    testing::internal::CaptureStderr();
    auto changed = adding ? add(path, meeting("rec-new")) : clear_if(path, "rec-old");
    auto said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(changed) << changed.error();
    auto kept = testing_support::kept_aside(path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(kept.front()), damaged) << "the other meetings are not lost";
    EXPECT_NE(said.find("Quillon could not read its note of the meetings being recorded"), std::string::npos);
    if (adding) {
      EXPECT_EQ(ids(*read(path)), std::vector<std::string>{"rec-new"});
    } else {
      // Clearing leaves no file at all, not an empty list, since nothing readable remained to
      // write back.
      EXPECT_FALSE(fs::exists(path));
    }
  }
}

// Every note that could not be read is kept, each under its own name: a later one never
// replaces what was kept of an earlier one.
TEST(OpenMeetingNote, EachUnreadableNoteIsKeptUnderANameOfItsOwn) {
  Scratch scratch;
  auto path = scratch / "open-meeting.json";
  const std::vector<std::string> damaged{"first garbage", "second garbage", "third garbage"};
  for (const auto& content : damaged) {
    write_file(path, content);
    ASSERT_FALSE(open_meeting_get(path));
  }
  EXPECT_EQ(testing_support::kept_aside_texts(path), damaged);
}

// The page's read moves an unreadable note aside under the note's lock, so an add that runs
// meanwhile cannot have its new note moved aside in place of the unreadable one.
TEST(OpenMeetingNote, MovingAnUnreadableNoteAsideWaitsForAChangeUnderWay) {
  Scratch scratch;
  auto path = scratch / "open-meeting.json";
  write_file(path, "garbage");
  std::atomic<bool> done{false};
  // Declared outside the block because the join has to wait until the lock is released; joining
  // while holding it would wait for ever on a reader that is itself waiting.
  std::thread reader;
  {
    std::lock_guard changing(CHANGING);
    reader = std::thread([&] {
      EXPECT_FALSE(open_meeting_get(path));
      done = true;
    });
    // Gives the reader time to reach the lock. A reader slow to start also leaves done false, so a
    // busy machine can't make this check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done) << "the read waits while a change holds the note";
    EXPECT_EQ(read_file(path), "garbage");
  }
  reader.join();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(testing_support::kept_aside(path).size(), 1u);
}

// Two entries plus eight added less two cleared leaves eight. If two threads could read the same
// list before either wrote, one change would overwrite the other and the count would be off.
TEST(OpenMeetingNote, ConcurrentAddsAndClearsLoseNothing) {
  Scratch scratch;
  auto path = scratch / "open-meeting.json";
  ASSERT_TRUE(add(path, meeting("gone-0")));
  ASSERT_TRUE(add(path, meeting("gone-1")));
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { EXPECT_TRUE(add(path, meeting("rec-" + std::to_string(i)))); });
  for (int i = 0; i < 2; ++i) threads.emplace_back([&, i] { EXPECT_TRUE(clear_if(path, "gone-" + std::to_string(i))); });
  for (auto& t : threads) t.join();
  auto list = read(path);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 8u);
}

// The two differ on purpose of use: a read without a path has no answer to give and fails, while a
// clear has nothing to remove and succeeds.
TEST(OpenMeetingNote, WithoutARegisteredNoteGetFailsAndClearDoesNothing) {
  EXPECT_EQ(open_meeting_get(std::nullopt).error(), "Quillon's note of the open meetings isn't available.");
  EXPECT_TRUE(open_meeting_clear(std::nullopt, "rec-1"));
}
