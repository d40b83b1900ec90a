// Guarded reading: which files the page may read, and that the read is of the file checked.
#include "app/files/reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/sources/state.hpp"
#include "common/crypto.hpp"
#include "common/time.hpp"
#include "files_fixture.hpp"

namespace {

using namespace files_testing;
using files::WatchKind;
using files::Watched;
using testing_support::Scratch;
using testing_support::write_file;

// Tests the guard between the page and the disk: which paths are read, which sentence answers a
// refusal, and what is cut from a transcript on the way out. ReadGuardTest builds a tree with
// watched, paused, hidden and unwatched corners and reads through read_checked, or through check
// and read_bytes one after the other to change the disk in between. SourceOfTest asks the running
// app which place a path belongs to. HeldReadTest reads whole transcripts with a hold in the
// middle and compares the decoded bytes.
constexpr std::string_view kNotWatched = "That file is not in a watched folder";
constexpr std::string_view kHidden = "That file is hidden.";
constexpr std::string_view kPaused = "Saving from that folder is paused or off.";
constexpr std::string_view kNotAFile = "That isn’t a file.";
constexpr std::string_view kHello = "aGVsbG8=";  // "hello" in base64

// A scratch tree: a watched folder "Docs" with a paused vault "Docs/Inner" inside it, a marks
// folder, a Claude Code projects folder, and a folder "Outside" that nothing watches.
class ReadGuardTest : public ::testing::Test {
 protected:
  // Nearly every file lies where one rule decides about it, so a wrong answer points to that rule.
  // The state is set for all four places, the ended one included, which shows that being on does
  // not make a place of that kind readable.
  void SetUp() override {
    for (auto name : {"Docs/sub", "Docs/.obsidian", "Docs/Inner/.obsidian", "Outside", "ended", "claude/p"})
      fs::create_directories(scratch / name);
    write_file(docs / "a.txt", "hello");
    write_file(docs / "session.jsonl", "hello");
    write_file(docs / ".obsidian" / "app.json", "{}");
    write_file(docs / "sub" / "~$report.docx", "x");
    write_file(docs / "Inner" / "n.md", "hello");
    write_file(scratch / "Outside" / "secret.txt", "secret");
    write_file(scratch / "ended" / "m.json", "{}");
    write_file(scratch / "claude" / "p" / "s.jsonl", "{}");
    // The two links cross the border in opposite directions: this one sits in a watched folder and
    // leads out, the next sits outside and leads in. The place of the target decides, not that of
    // the link.
    fs::create_symlink(scratch / "Outside" / "secret.txt", docs / "link-out.txt");
    fs::create_symlink(docs / "a.txt", scratch / "Outside" / "link-in.txt");
    ::mkfifo((docs / "pipe").c_str(), 0644);
    settings.signed_in_account = std::string(kAccount);
    for (const auto& entry : set)
      settings.sources[sources::key(entry.path, entry.kind)].state =
          entry.kind == WatchKind::obsidian ? SourceState::paused : SourceState::on;
  }

  // Uses the settings as they are at the call, so a test can change a state between two reads and
  // see the new answer.
  std::expected<std::string, std::string> read(const fs::path& path) {
    return files::read_checked(settings, set, path.string());
  }

  // Must stay the first member: docs and set are built from it, and members are initialised in the
  // order they are declared.
  Scratch scratch;
  fs::path docs = scratch / "Docs";
  // Inner lies inside Docs, so a path in it falls under two places with different states.
  std::vector<Watched> set = {{docs.string(), WatchKind::folder},
                              {(docs / "Inner").string(), WatchKind::obsidian},
                              {(scratch / "ended").string(), WatchKind::ended},
                              {(scratch / "claude").string(), WatchKind::claude_code}};
  settings::DesktopSettings settings;
};

TEST_F(ReadGuardTest, OnlyFilesUnderAReadableRootThatAreNotHiddenAreRead) {
  // Stretched by truncate to one byte over the cap, so the size limit is tested without writing
  // that much data.
  write_file(docs / "big.bin", "");
  ::truncate((docs / "big.bin").c_str(), static_cast<off_t>(files::kReadCap + 1));
  struct Case {
    fs::path path;
    std::expected<std::string, std::string> answer;
  };
  auto refused = [](std::string_view sentence) { return std::unexpected(std::string(sentence)); };
  // Paths are judged after ".." and links are resolved. A deleted file gets the same sentence as
  // one outside, so the answer does not tell the page whether it exists. The pipe must be refused
  // without waiting: a plain open for reading would block until some program writes to it. The
  // Claude Code transcript lies in a watched place but has no dated line, so its start is unknown.
  const std::vector<Case> cases = {
      {docs / "a.txt", std::string(kHello)},
      {docs / "sub" / ".." / "a.txt", std::string(kHello)},
      {scratch / "Outside" / "link-in.txt", std::string(kHello)},  // reaches a watched folder through a link
      {scratch / "Outside" / "secret.txt", refused(kNotWatched)},
      {docs / ".." / "Outside" / "secret.txt", refused(kNotWatched)},
      {docs / "link-out.txt", refused(kNotWatched)},
      {docs / "deleted.txt", refused(kNotWatched)},
      {docs / "session.jsonl", refused(kNotWatched)},  // transcripts are looked for in the tools' folders only
      {docs / ".obsidian" / "app.json", refused(kHidden)},
      {docs / "sub" / "~$report.docx", refused(kHidden)},
      {docs / "Inner" / "n.md", refused(kPaused)},  // the deeper place decides
      {scratch / "ended" / "m.json", refused(kNotWatched)},
      {docs / "pipe", refused(kNotAFile)},
      {docs / "sub", refused(kNotAFile)},
      {docs / "big.bin", refused("That file is larger than 64 MB, so Quillon doesn’t send it.")},
      {scratch / "claude" / "p" / "s.jsonl",
       refused("That AI tool session isn’t saved: it started before the tool was turned on, it started or ran "
               "while no one was signed in or “Keep reading these?” waited, or Quillon can’t tell when it "
               "started.")},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.path), c.answer) << c.path;

  // The earlier refusal came from the .jsonl ending, not from the content.
  fs::rename(docs / "session.jsonl", docs / "session.txt");
  EXPECT_EQ(read(docs / "session.txt"), std::string(kHello)) << "the same file renamed is read";
  settings.sources["folder:" + docs.string()].state = SourceState::paused;
  EXPECT_EQ(read(docs / "a.txt"), refused(kPaused));
}

TEST_F(ReadGuardTest, ALinkSwappedInAfterTheCheckLeadsNowhere) {
  // Checking and reading are called apart here so that the disk can change between them, as
  // another program could change it during a real read.
  auto checked = files::check(set, (docs / "a.txt").string());
  ASSERT_TRUE(checked) << checked.error();
  fs::remove(docs / "a.txt");
  // Opening the checked path again by name would now follow the link and return "secret".
  fs::create_symlink(scratch / "Outside" / "secret.txt", docs / "a.txt");
  EXPECT_EQ(files::read_bytes(*checked), std::unexpected(std::string(kNotWatched)));

  write_file(docs / "sub" / "b.txt", "hello");
  checked = files::check(set, (docs / "sub" / "b.txt").string());
  ASSERT_TRUE(checked) << checked.error();
  fs::rename(docs / "sub", scratch / "sub-moved");
  write_file(scratch / "Outside" / "b.txt", "secret");
  // The last name is now an ordinary file, Outside/b.txt, so looking for a link at the end of the
  // path is not enough; the folders on the way must be held to what was checked as well.
  fs::create_directory_symlink(scratch / "Outside", docs / "sub");
  EXPECT_EQ(files::read_bytes(*checked), std::unexpected(std::string(kNotWatched))) << "a folder on the way too";
}

TEST_F(ReadGuardTest, AFileThatCannotBeReadAnswersTheSystemsReason) {
  // With mode 0 nobody but root may open the file. The scratch folder is opened to others, so that
  // the refusal comes from the file and not from a folder above it.
  write_file(docs / "private.txt", "hello");
  ::chmod((docs / "private.txt").c_str(), 0);
  ::chmod(scratch.path().c_str(), 0755);
  // This machine's tests run as root, who reads anything: the read runs as "nobody".
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  // Giving up root holds for the whole process and cannot be taken back, so a child does it and
  // sends its answer through the pipe. It ends with _exit, which keeps the test program's own
  // clean-up from running a second time.
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    // The group has to change first: once the user is no longer root, the process may not change
    // its group.
    bool dropped = ::getuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
    auto answer = dropped ? read(docs / "private.txt") : std::unexpected(std::string("could not become nobody"));
    std::string text = answer ? "read" : answer.error();
    (void)!::write(channel[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[256];
  // Ends when read returns 0, which happens only after all writing ends are closed. The parent
  // therefore had to close its own before this loop.
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(text, "Permission denied");
}

class SourceOfTest : public FilesFixture {};

TEST_F(SourceOfTest, TheFirstListedPlaceHoldingAPathAnswersWithItsStateNow) {
  auto docs = folder("Docs");
  auto inner = vault("Docs/Inner");
  add(docs);
  add(inner, WatchKind::obsidian);
  set_state("vault:" + inner, SourceState::paused);
  struct Case {
    std::string path;
    std::optional<files::SourceOf> answer;
  };
  // Inner is paused and lies deeper, yet Docs answers with its state on, because it was added
  // first; the reading guard instead goes by the deeper place. "Docsx" begins with the same text
  // as "Docs" but is another folder, so a match must end at a slash or at the end of the path.
  const std::vector<Case> cases = {
      {inner + "/n.md", files::SourceOf{"folder:" + docs, SourceState::on}},
      {docs, files::SourceOf{"folder:" + docs, SourceState::on}},
      {docs + "x/n.md", std::nullopt},
      {(scratch / "Other" / "n.md").string(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(files::source_of(context(), c.path), c.answer) << c.path;
  (void)settings::update(app, [](settings::DesktopSettings& s) { s.signed_in_account.reset(); });
  // The stored state is still on. With no one signed in the place answers as paused, so the state
  // given is the one in effect.
  EXPECT_EQ(files::source_of(context(), inner + "/n.md"), (files::SourceOf{"folder:" + docs, SourceState::paused}));
}

TEST_F(SourceOfTest, ReadFileGoesThroughTheBridgeWithTheWatchSetOfTheMoment) {
  auto docs = folder("Docs");
  write_file(docs + "/a.txt", "hello");
  // The same call is made before and after the folder is added. Its answer must change without a
  // restart, which fails if the watch set is kept from an earlier moment.
  auto before = call("read_file", {{"path", docs + "/a.txt"}});
  EXPECT_FALSE(before.ok);
  EXPECT_EQ(before.value, std::string(kNotWatched));
  add(docs);
  auto after = call("read_file", {{"path", docs + "/a.txt"}});
  EXPECT_TRUE(after.ok);
  EXPECT_EQ(after.value, std::string(kHello));
}

TEST(DatedAtTest, ATranscriptLineIsDatedByItsTimestampInWholeMilliseconds) {
  struct Case {
    std::string line;
    std::optional<std::uint64_t> ms;
  };
  // 05:06:07 at +02:00 is 03:06:07 UTC, and .123456 is cut to 123 milliseconds. The epoch itself
  // is a valid 0, but a moment before it has no value in an unsigned number and counts as undated.
  const std::vector<Case> cases = {
      {R"({"type":"user","timestamp":"2025-03-04T05:06:07.123456+02:00"})", 1741057567123},
      {R"({"timestamp":"1970-01-01T00:00:00Z"})", 0},
      {R"({"timestamp":"1969-12-31T23:59:59.999Z"})", std::nullopt},
      {R"({"timestamp":"yesterday"})", std::nullopt},
      {R"({"timestamp":17})", std::nullopt},
      {R"({"type":"user"})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(files::dated_at(c.line), c.ms) << c.line;
}

// Transcripts of Claude Code, Codex and Antigravity whose second prompt and its answers were
// written during a hold of their tool, read through the guard.
class HeldReadTest : public ::testing::Test {
 protected:
  // All three tools are agreed to at kT and held from kT + 100 to kT + 200. Nothing is left out,
  // so transcripts that name no working folder are still read.
  void SetUp() override {
    settings.signed_in_account = std::string(kAccount);
    settings.left_out_now = settings::NothingLeftOut{};
    for (const auto& entry : set) {
      fs::create_directories(entry.path);
      auto& source = settings.sources[sources::key(entry.path, entry.kind)];
      source.state = SourceState::on;
      source.agreed_at = common::time::from_millis(kT);
      settings.held[sources::key(entry.path, entry.kind)] = {
          {common::time::from_millis(kT + 100), common::time::from_millis(kT + 200)}};
    }
  }
  std::string lines(const std::vector<std::string>& each) {
    std::string out;
    for (const auto& line : each) out += line + "\n";
    return out;
  }
  std::string claude(std::int64_t ms, std::string_view type, std::string_view text) {
    return json::dump({{"type", type}, {"cwd", "/w"}, {"timestamp", stamp(ms)}, {"message", {{"content", text}}}});
  }
  std::string codex(std::int64_t ms, std::string_view role, std::string_view text) {
    return json::dump({{"timestamp", stamp(ms)}, {"type", "response_item"},
                       {"payload", {{"type", "message"}, {"role", role}, {"content", {{{"text", text}}}}}}});
  }
  std::string antigravity(std::int64_t ms, std::string_view type, std::string_view text) {
    return json::dump({{"type", type}, {"timestamp", stamp(ms)}, {"content", text}});
  }
  // Puts the reason of a refusal into the compared text, so that a refused read cannot pass for an
  // empty one and a failing test shows why.
  std::string decoded(const std::expected<std::string, std::string>& read) {
    if (!read) return "refused: " + read.error();
    auto bytes = common::crypto::from_base64(*read);
    return bytes.value_or("not base64");
  }

  Scratch scratch;
  std::vector<Watched> set = {{(scratch / "claude").string(), WatchKind::claude_code},
                              {(scratch / "codex").string(), WatchKind::codex},
                              {(scratch / "ag").string(), WatchKind::antigravity}};
  settings::DesktopSettings settings;
};

TEST_F(HeldReadTest, AHeldLineNeverLeaves) {
  struct Case {
    fs::path path;
    std::vector<std::string> kept;
    std::vector<std::string> held;
  };
  // The last held answers are dated kT + 250, after the hold has ended, and the tool call has no
  // date. They must go because they follow a held prompt; comparing dates alone would let them
  // out.
  const std::vector<Case> cases = {
      {scratch / "claude" / "p" / "s.jsonl",
       {claude(kT + 10, "user", "first prompt"), claude(kT + 20, "assistant", "first answer")},
       {claude(kT + 150, "user", "HELD-PROMPT"), claude(kT + 160, "assistant", "HELD-ANSWER"),
        claude(kT + 250, "assistant", "HELD-LATE-ANSWER")}},
      {scratch / "codex" / "2025" / "r.jsonl",
       {json::dump({{"timestamp", stamp(kT + 5)}, {"type", "session_meta"}, {"payload", {{"cwd", "/w"}}}}),
        codex(kT + 10, "user", "first prompt")},
       {codex(kT + 150, "user", "HELD-PROMPT"), codex(kT + 250, "assistant", "HELD-ANSWER")}},
      {scratch / "ag" / "c" / ".system_generated" / "logs" / "transcript.jsonl",
       {antigravity(kT + 10, "user", "first prompt")},
       {antigravity(kT + 150, "user", "HELD-PROMPT"), R"({"type":"tool_call","name":"HELD-TOOL"})",
        antigravity(kT + 250, "assistant", "HELD-ANSWER")}},
  };
  for (const auto& c : cases) {
    // A typed prompt in the tool's own shape, dated 100 milliseconds after the hold's end. It ends
    // the cut, so it must be kept.
    auto after = c.path.string().find("claude") != std::string::npos ? claude(kT + 300, "user", "prompt after")
                 : c.path.string().find("codex") != std::string::npos ? codex(kT + 300, "user", "prompt after")
                                                                       : antigravity(kT + 300, "user", "prompt after");
    std::vector<std::string> all = c.kept;
    all.insert(all.end(), c.held.begin(), c.held.end());
    all.push_back(after);
    fs::create_directories(c.path.parent_path());
    write_file(c.path, lines(all));
    auto kept = c.kept;
    kept.push_back(after);
    auto read = decoded(files::read_checked(settings, set, c.path.string()));
    EXPECT_EQ(read, lines(kept)) << c.path;
    // Looks for the marker apart from the exact comparison, so a failure tells whether held text
    // got out or the kept lines merely differ.
    EXPECT_EQ(read.find("HELD-"), std::string::npos) << c.path;

    // The session began before the hold; its only prompt came during it.
    std::vector<std::string> opened = {json::dump({{"type", "system"}, {"timestamp", stamp(kT + 5)}})};
    // The system line at kT + 5 gives the session a start before the hold, so it is not refused as
    // a whole. No typed prompt comes before or after the held one.
    opened.insert(opened.end(), c.held.begin(), c.held.end());
    write_file(c.path, lines(opened));
    // The read succeeds with no content instead of being refused. Even the system line from before
    // the hold is dropped, since no prompt outside the hold is left for it to belong to.
    EXPECT_EQ(decoded(files::read_checked(settings, set, c.path.string())), "") << "only a held prompt: " << c.path;
  }
}

}  // namespace
