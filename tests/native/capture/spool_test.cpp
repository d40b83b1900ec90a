/*
 * Runs the spool against real folders in a scratch directory and checks what is written, what a
 * listing keeps or removes, and what the page commands refuse. Folders are laid out either through
 * a Spool or by hand with make_folder; the tests then compare returned values, bytes on disk and,
 * where the listing explains itself, the text on stderr. A Held callback tells list and the
 * removing or naming commands which ids this run's recorder owns, and those must be left alone.
 * Tests pass an empty hold, a fixed set, or one whose answer changes between calls.
 */
#include "app/spool.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
using hallmere::audio::Chunk;
using hallmere::audio::Kind;
using namespace hallmere::spool;
using testing_support::read_file;
using testing_support::Scratch;
using testing_support::write_file;

namespace {

// Treats every folder as left over from an earlier run, so nothing stops the listing or the
// commands from removing it.
const Held kNothingHeld = [](const std::string&) { return false; };

// The set is moved into the returned closure, which therefore owns its ids and can outlive this
// call.
Held holding(std::set<std::string> ids) {
  return [ids = std::move(ids)](const std::string& id) { return ids.contains(id); };
}

// The ull suffix makes the products 64 bits wide. Each chunk covers thirty seconds: index 7 starts
// at 210000 and ends at 240000.
Chunk chunk(std::uint32_t index) {
  return {.index = index, .start_ms = index * 30000ull, .end_ms = (index + 1) * 30000ull,
          .media_type = "audio/aac", .base64 = "AAAA", .last = false};
}

// An empty meta writes no meta.json at all, which differs from a note that is there but can't be
// parsed. Every part gets the same body with index 0, so part numbers that differ in a listing can
// only come from the file names.
void make_folder(const fs::path& folder, const std::string& meta, std::initializer_list<std::string> files) {
  fs::create_directories(folder);
  if (!meta.empty()) write_file(folder / "meta.json", meta);
  for (const auto& name : files) write_file(folder / name, R"({"index":0,"startMs":0,"endMs":1,"mediaType":"audio/aac","base64":"","last":true})");
}

}  // namespace

TEST(Spool, WritesNotesAndPartsPrivatelyInTheirOwnFormat) {
  Scratch scratch;
  Spool spool(scratch / "parts/meeting-1700000000000-1");
  // Both ids are left empty here, and the note must still carry them, written as null rather than
  // dropped.
  ASSERT_TRUE(spool.write_meta({.kind = Kind::meeting, .recording_id = {}, .cortel_id = {}, .account = "0123456789abcdef"}));
  ASSERT_TRUE(spool.write_part(chunk(41)));
  EXPECT_EQ(read_file(spool.folder() / "meta.json"),
            R"({"kind":"meeting","recordingId":null,"cortelId":null,"account":"0123456789abcdef"})");
  // The name pads the index to eight digits, and 41 * 30000 gives the start of 1230000.
  EXPECT_EQ(read_file(spool.folder() / "00000041.part"),
            R"({"index":41,"startMs":1230000,"endMs":1260000,"mediaType":"audio/aac","base64":"AAAA","last":false})");
  // Masking with 0777 leaves only the permission bits, without the file type that st_mode also
  // holds. Folder and part must be open to their owner alone.
  struct stat info{};
  ::stat(spool.folder().c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ::stat((spool.folder() / "00000041.part").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(part_name(0), "00000000.part");
  // Eight digits is a minimum width: the largest 32-bit index has ten and must not be cut.
  EXPECT_EQ(part_name(4294967295u), "4294967295.part");
}

// One listing over folders in every state. Parts always keep a folder; without parts it stays only
// if its note is a meeting's, even one whose recordingId is still null.
TEST(Spool, ListingDecidesEachFolderByWhatItHolds) {
  Scratch scratch;
  fs::path root = scratch / "parts";
  const std::string meeting_named = R"({"kind":"meeting","recordingId":"rec-1","cortelId":"c1","account":null})";
  const std::string voice_note = R"({"kind":"voice_note"})";
  make_folder(root / "meeting-1-1", meeting_named, {});                                  // listed, no parts
  make_folder(root / "voice_note-2-2", voice_note, {});                                  // removed
  make_folder(root / "meeting-3-3", R"({"kind":"meeting","recordingId":null})", {});     // listed: a start unanswered
  make_folder(root / "meeting-4-4", "", {});                                             // removed
  make_folder(root / "meeting-5-5", "", {"00000003.part", "00000001.part"});             // listed, meta null
  make_folder(root / "meeting-6-6", "not json", {"00000000.part"});                      // listed, meta null
  // Only 2, 7 and 7 come out of these names. Leading zeros and a plus sign are accepted, so
  // "7.part" and "00000007.part" both count and the duplicate stays. Names without digits, with a
  // minus sign or with a letter are skipped, as are the .tmp files, and 4294967296 is one more
  // than 32 bits can hold.
  make_folder(root / "voice_note-7-7", voice_note,
              {"7.part", "00000007.part", "+2.part", ".part", "+.part", "-1.part", "4294967296.part",
               "00000009.part.tmp", "meta.json.tmp", "0000000x.part"});
  // Held folders are missing from the result, yet must still be on disk afterwards.
  make_folder(root / "meeting-8-8", meeting_named, {"00000000.part"});                   // held by this run
  write_file(root / "stray-file", "x");

  // The listing tells its reasons on stderr, so the text is captured to be compared below.
  testing::internal::CaptureStderr();
  auto listed = list(root, holding({"meeting-8-8"}));
  auto said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(listed) << listed.error();

  struct Expected {
    std::string id;
    bool has_meta;
    std::vector<std::uint32_t> parts;
  };
  std::vector<Expected> expected{{"meeting-1-1", true, {}},
                                 {"meeting-3-3", true, {}},
                                 {"meeting-5-5", false, {1, 3}},
                                 {"meeting-6-6", false, {0}},
                                 {"voice_note-7-7", true, {2, 7, 7}}};
  // This has to be an ASSERT: the loop below indexes listed by the positions of expected.
  ASSERT_EQ(listed->size(), expected.size()) << said;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*listed)[i].id, expected[i].id);
    EXPECT_EQ((*listed)[i].meta.has_value(), expected[i].has_meta) << expected[i].id;
    EXPECT_EQ((*listed)[i].parts, expected[i].parts) << expected[i].id;
    // The bound lies in 2020 when read as milliseconds. A time given in seconds would be about a
    // thousand times too small and fail.
    EXPECT_GT((*listed)[i].modified_ms, 1600000000000u);
  }
  EXPECT_EQ((*listed)[0].meta->recording_id, "rec-1");

  for (const char* gone : {"voice_note-2-2", "meeting-4-4"}) EXPECT_FALSE(fs::exists(root / gone)) << gone;
  for (const char* kept : {"meeting-1-1", "meeting-5-5", "meeting-8-8", "stray-file"}) EXPECT_TRUE(fs::exists(root / kept)) << kept;

  EXPECT_NE(said.find("Quillon removes the folder of the recording voice_note-2-2: no parts were kept and it names no meeting\n"),
            std::string::npos);
  EXPECT_NE(said.find("Quillon removes the folder of the recording meeting-4-4: it has no parts and no readable note "
                      "(No such file or directory)\n"),
            std::string::npos);
  // The two parts keep this folder although its note is missing; the reason in brackets is the
  // system's error from reading meta.json.
  EXPECT_NE(said.find("Quillon lists the recording meeting-5-5 for deleting: it has 2 parts and no readable note, so "
                      "whose it is is not known (No such file or directory)\n"),
            std::string::npos);
}

// A root that was never created is the normal state before the first recording, so it gives an
// empty list and no error.
TEST(Spool, ListingWithoutARootIsEmptyAndIdsSortAsBytes) {
  Scratch scratch;
  auto none = list(scratch / "parts", kNothingHeld);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  const std::string named = R"({"kind":"meeting","recordingId":"r","cortelId":"c","account":null})";
  // The notes name a meeting, so these folders are listed even though they hold no parts.
  for (const char* id : {"voice_note-5-1", "meeting-999-1", "meeting-1000-2"}) make_folder(scratch / "parts" / id, named, {});
  auto listed = list(scratch / "parts", kNothingHeld);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 3u);
  // Ids are compared byte by byte, not as numbers: '1' sorts before '9', which puts 1000 ahead of
  // 999, and 'm' before 'v'.
  EXPECT_EQ((*listed)[0].id, "meeting-1000-2");
  EXPECT_EQ((*listed)[1].id, "meeting-999-1");
  EXPECT_EQ((*listed)[2].id, "voice_note-5-1");
}

TEST(Spool, ListingNeverRemovesARecordingThatStartedWhileItRan) {
  Scratch scratch;
  fs::path root = scratch / "parts";
  // A recording of this run writes its note before anything else; the listing saw no hold
  // when it began, but the recorder holds the id by the time the folder would be removed.
  make_folder(root / "voice_note-1-1", R"({"kind":"voice_note","recordingId":null})", {});
  // A second way to be removable: no note and no parts, where the folder above has a note that
  // names no meeting.
  make_folder(root / "voice_note-2-2", "", {});
  std::set<std::string> asked;
  // The insert succeeds only the first time an id is asked about, so the first answer is "not
  // held" and each later one "held". The folders survive only if list asks again just before it
  // removes them.
  Held started_meanwhile = [&](const std::string& id) { return !asked.insert(id).second; };
  auto listed = list(root, started_meanwhile);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
  EXPECT_TRUE(fs::exists(root / "voice_note-1-1/meta.json"));
  EXPECT_TRUE(fs::exists(root / "voice_note-2-2"));
}

// The link leads to a folder with no note and no parts, so the listing removes it. Only the link
// itself may go: following it would delete keep.txt, which lies outside the root.
TEST(Spool, ASymbolicLinkToAFolderIsRemovedWithoutWhatItPointsAt) {
  Scratch scratch;
  fs::create_directories(scratch / "elsewhere");
  write_file(scratch / "elsewhere/keep.txt", "mine");
  fs::create_directories(scratch / "parts");
  fs::create_directory_symlink(scratch / "elsewhere", scratch / "parts/meeting-1-1");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(list(scratch / "parts", kNothingHeld));
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(scratch / "parts/meeting-1-1"));
  EXPECT_EQ(read_file(scratch / "elsewhere/keep.txt"), "mine");
}

TEST(Spool, PageCommandsCheckTheIdTheHoldAndTheRoot) {
  Scratch scratch;
  fs::path root = scratch / "parts";
  Spool spool(root / "meeting-1-1");
  ASSERT_TRUE(spool.write_part(chunk(7)));
  // This file sits directly in the root, where an empty id would lead, so it shows whether a bad
  // id ever reached the disk.
  write_file(root / "secret.part", "outside any recording");

  auto read = spool_read(root, "meeting-1-1", 7);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->index, 7u);
  EXPECT_EQ(read->start_ms, 210000u);

  struct Case {
    std::string id;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{{"", R"("" is not a recording id.)"},
                                         {"..", R"(".." is not a recording id.)"},
                                         {"../parts", R"("../parts" is not a recording id.)"},
                                         {"a/b", R"("a/b" is not a recording id.)"},
                                         {"a b", R"("a b" is not a recording id.)"},
                                         {"x\"\\\n\x01", R"("x\"\\\n\u{1}" is not a recording id.)"}}) {
    auto discarded = spool_discard(root, kNothingHeld, c.id);
    ASSERT_FALSE(discarded) << c.id;
    EXPECT_EQ(discarded.error(), c.error);
    EXPECT_EQ(spool_ack(root, kNothingHeld, c.id, 7).error(), c.error);
    EXPECT_EQ(spool_read(root, c.id, 7).error(), c.error);
  }
  EXPECT_TRUE(fs::exists(root / "secret.part"));

  // While this run's recorder holds it, the recording is read but never removed.
  auto held = holding({"meeting-1-1"});
  EXPECT_EQ(spool_ack(root, held, "meeting-1-1", 7).error(), "The recording meeting-1-1 is held by Quillon now.");
  EXPECT_EQ(spool_discard(root, held, "meeting-1-1").error(), "The recording meeting-1-1 is held by Quillon now.");
  // Without a root the hold is still what gets reported, so it is checked before the root is.
  EXPECT_EQ(spool_discard(std::nullopt, held, "meeting-1-1").error(), "The recording meeting-1-1 is held by Quillon now.");
  EXPECT_TRUE(spool_read(root, "meeting-1-1", 7));
  EXPECT_TRUE(spool_list(root, held)->empty());

  // Removing is repeatable: the second call finds nothing and still succeeds, so a page may send
  // it again. The same holds for discarding below.
  EXPECT_TRUE(spool_ack(root, kNothingHeld, "meeting-1-1", 7));
  EXPECT_TRUE(spool_ack(root, kNothingHeld, "meeting-1-1", 7)) << "a part already gone counts as removed";
  EXPECT_EQ(spool_read(root, "meeting-1-1", 7).error(), "No such file or directory");
  EXPECT_TRUE(spool_discard(root, kNothingHeld, "meeting-1-1"));
  EXPECT_TRUE(spool_discard(root, kNothingHeld, "meeting-1-1"));
  EXPECT_FALSE(fs::exists(root / "meeting-1-1"));
  EXPECT_TRUE(fs::exists(root));

  // With nothing held and a valid id, the absent root is the only thing left to refuse, and all
  // four commands word it alike.
  for (auto error : {spool_list(std::nullopt, kNothingHeld).error(), spool_read(std::nullopt, "meeting-1-1", 0).error(),
                     spool_ack(std::nullopt, kNothingHeld, "meeting-1-1", 0).error(),
                     spool_discard(std::nullopt, kNothingHeld, "meeting-1-1").error()})
    EXPECT_EQ(error, "Quillon's recordings folder isn't available.");
}

TEST(Spool, ANoteIsReadLeniently) {
  Scratch scratch;
  struct Case {
    std::string meta;
    bool readable;
  };
  // An unknown member is ignored, while a missing or repeated kind makes the whole note
  // unreadable.
  const std::vector<Case> cases{{R"({"kind":"voice_note","future":1,"recordingId":"r"})", true},
                                {R"({"recordingId":"r"})", false},
                                {R"({"kind":"meeting","kind":"meeting","recordingId":"r"})", false}};
  // Each folder has a part, so it is listed whether or not its note can be read. The ids end in 0,
  // 1 and 2 and sort in that order, which lets the loop below use one index for both lists.
  for (std::size_t i = 0; i < cases.size(); ++i)
    make_folder(scratch / "parts" / ("meeting-" + std::to_string(i)), cases[i].meta, {"00000000.part"});
  testing::internal::CaptureStderr();
  auto listed = list(scratch / "parts", kNothingHeld);
  auto said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ((*listed)[i].meta.has_value(), cases[i].readable) << i;
  EXPECT_NE(said.find("(missing field `kind`)"), std::string::npos) << said;
  EXPECT_NE(said.find("(duplicate field `kind`)"), std::string::npos) << said;
}

TEST(Spool, NamingTheMeetingOfAKeptRecordingKeepsTheRestOfItsNote) {
  Scratch scratch;
  fs::path root = scratch / "parts";
  Spool spool(root / "meeting-1-1");
  ASSERT_TRUE(spool.write_meta({.kind = Kind::meeting, .recording_id = {}, .cortel_id = {}, .account = "0123456789abcdef"}));
  ASSERT_TRUE(spool.write_part(chunk(0)));

  EXPECT_EQ(spool_name(root, holding({"meeting-1-1"}), "meeting-1-1", "rec-1", "cortel-1").error(),
            "The recording meeting-1-1 is held by Quillon now.");
  EXPECT_EQ(spool_name(root, kNothingHeld, "../x", "rec-1", "cortel-1").error(), R"("../x" is not a recording id.)");
  EXPECT_EQ(spool_name(std::nullopt, kNothingHeld, "meeting-1-1", "rec-1", "cortel-1").error(),
            "Quillon's recordings folder isn't available.");
  // The id is well formed but has no folder, and naming it must fail without creating one.
  EXPECT_FALSE(spool_name(root, kNothingHeld, "meeting-1-2", "rec-1", "cortel-1")) << "no note to name";
  EXPECT_FALSE(fs::exists(root / "meeting-1-2"));

  // The name arrives in two steps. The first gives only the cortel and leaves recordingId null,
  // the second fills it in, and the account from the first note has to survive both rewrites.
  ASSERT_TRUE(spool_name(root, kNothingHeld, "meeting-1-1", std::nullopt, "cortel-1"));
  EXPECT_EQ(read_file(spool.folder() / "meta.json"),
            R"({"kind":"meeting","recordingId":null,"cortelId":"cortel-1","account":"0123456789abcdef"})")
      << "given to the cortel before a meeting is opened for it";
  ASSERT_TRUE(spool_name(root, kNothingHeld, "meeting-1-1", "rec-1", "cortel-1"));
  EXPECT_EQ(read_file(spool.folder() / "meta.json"),
            R"({"kind":"meeting","recordingId":"rec-1","cortelId":"cortel-1","account":"0123456789abcdef"})");
  EXPECT_TRUE(fs::exists(spool.folder() / "00000000.part"));
}
