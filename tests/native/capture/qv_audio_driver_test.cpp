// The qv-audio driver against small stand-in programs that behave like qv-audio, or fail the
// ways a real child can: crash in the middle of a line, hang when told to stop, print garbage.
#include "app/audio/helper.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "tests/native/capture/rig.hpp"
#include "tests/support/no_new_threads.hpp"

namespace fs = std::filesystem;
using namespace capture_rig;
using audio::Kind;
using namespace std::chrono_literals;

namespace {

// The slash is written as \/ here, one of the two spellings JSON allows, while the events expected
// by the tests have a plain slash: an event is parsed and written anew, not passed on as text.
const std::string kChunk0 =
    R"({"event":"chunk","data":{"index":0,"startMs":0,"endMs":30000,"mediaType":"audio\/aac","base64":"AA==","last":false}})";
const std::string kLastChunk =
    R"({"event":"chunk","data":{"index":1,"startMs":30000,"endMs":31000,"mediaType":"audio\/aac","base64":"AQ==","last":true}})";
const std::string kLastChunkForPage =
    R"({"event":"chunk","data":{"index":1,"startMs":30000,"endMs":31000,"mediaType":"audio/aac","base64":"AQ==","last":true}})";

// Events as the sink saw them, written as the page would get them.
struct Seen {
  // Guards events, which the driver's reading thread fills while the test's thread polls all().
  std::mutex lock;
  std::vector<std::string> events;
  // The returned function holds a bare pointer to this Seen, so a Seen has to be declared before
  // the source that uses it, and so outlive it.
  audio::Sink sink() {
    return [this](const audio::CaptureEvent& event) {
      std::lock_guard guard(lock);
      events.push_back(common::json::dump(audio::to_json(event)));
    };
  }
  std::vector<std::string> all() {
    std::lock_guard guard(lock);
    return events;
  }
};

const std::string kEndedEarly =
    R"({"event":"failed","data":{"message":"The recorder stopped unexpectedly, so the end of this recording is lost."}})";

// A stand-in for qv-audio in a scratch folder, chosen through QV_AUDIO_HELPER; it can leave
// notes in the folder named by QV_FAKE_DIR.
class FakeHelper {
 public:
  // The variables belong to the whole process, so only one FakeHelper can live at a time: a second
  // would redirect the first, and either destructor clears them for both.
  explicit FakeHelper(const std::string& body) {
    auto path = scratch_ / "qv-audio";
    // The unnamed stream closes at the end of this statement, so the script is fully written
    // before anything can run it. The chmod that follows is needed because a new file gets no
    // execute bit.
    std::ofstream(path) << "#!/bin/bash\n" << body;
    ::chmod(path.c_str(), 0755);
    ::setenv("QV_AUDIO_HELPER", path.c_str(), 1);
    ::setenv("QV_FAKE_DIR", scratch_.path().c_str(), 1);
  }
  ~FakeHelper() {
    ::unsetenv("QV_AUDIO_HELPER");
    ::unsetenv("QV_FAKE_DIR");
  }
  std::string note(const std::string& name) { return testing_support::read_file(scratch_ / name); }

 private:
  testing_support::Scratch scratch_;
};

// Makes one shell command that prints the event as a whole line. %s leaves backslashes such as \/
// as they are; the JSON sits in single quotes, so it must not contain one itself.
std::string line(const std::string& json) { return "printf '%s\\n' '" + json + "'\n"; }

// A killed process that its parent has not reaped yet still answers kill(pid, 0), so state Z
// counts as gone too. The state letter is found from the last ')', because the program's name in
// brackets may hold one itself: in "42 (sleep) Z 1" that is position 9, and the letter is at 11. A
// text without ')' gives false, and the caller's loop asks again.
bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::string stat = testing_support::read_file("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

}  // namespace

TEST(QvAudioDriver, ARecordingRunsWithItsArgumentsAndControlWordsAndStopWaitsForTheLastChunk) {
  // The script notes its arguments, sends a level and a chunk, then notes each control word up to
  // stop. The 0.3 s pause before the last chunk is what shows that stop() waits: had it returned
  // at once, kLastChunk would be missing from the list, which is read right after it without
  // polling.
  FakeHelper fake("echo \"$@\" > \"$QV_FAKE_DIR/args\"\n" +
                  line(R"({"event":"level","data":{"mic":0.25,"system":0}})") + line(kChunk0) +
                  "while IFS= read -r word; do echo \"$word\" >> \"$QV_FAKE_DIR/words\"; [ \"$word\" = stop ] && break; done\n"
                  "sleep 0.3\n" +
                  line(kLastChunk));
  Seen seen;
  auto source = audio::helper::start(Kind::meeting, 30000, true, seen.sink());
  ASSERT_TRUE(source) << source.error().message;
  (*source)->pause();
  (*source)->resume();
  (*source)->stop();
  EXPECT_EQ(seen.all(), (std::vector<std::string>{R"({"event":"level","data":{"mic":0.25,"system":0.0}})",
                                                  R"({"event":"chunk","data":{"index":0,"startMs":0,"endMs":30000,"mediaType":"audio/aac","base64":"AA==","last":false}})",
                                                  kLastChunkForPage}));
  EXPECT_EQ(fake.note("args"), "record --kind meeting --chunk-ms 30000 --live\n");
  EXPECT_EQ(fake.note("words"), "pause\nresume\nstop\n");

  // The same script runs a second time. It writes its args note with >, so the note holds this
  // run's arguments alone, and without live there is no --live among them.
  auto dictation = audio::helper::start(Kind::dictation, 100, false, seen.sink());
  ASSERT_TRUE(dictation);
  (*dictation)->stop();
  EXPECT_EQ(fake.note("args"), "record --kind dictation --chunk-ms 100\n");
}

TEST(QvAudioDriver, AChildThatDiesMidChunkEndsItsRecordingWithAFailure) {
  // The second event has no end and no newline: the script kills itself with SIGKILL after 50
  // bytes of it, which is the length the message on stderr names.
  FakeHelper fake(line(kChunk0) + "printf '%s' '{\"event\":\"chunk\",\"data\":{\"index\":1,\"startMs\":30000'\nkill -9 $$\n");
  Seen seen;
  testing::internal::CaptureStderr();
  auto source = audio::helper::start(Kind::voice_note, 30000, false, seen.sink());
  ASSERT_TRUE(source);
  for (int i = 0; i < 500 && seen.all().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  (*source)->stop();
  auto said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(seen.all().size(), 2u);
  EXPECT_EQ(seen.all()[1], kEndedEarly);
  EXPECT_EQ(said, "Quillon could not read a line of 50 bytes from the recorder, and dropped it.\n");
}

TEST(QvAudioDriver, ACrashTakesTheRecordingOutAndTellsTheWindow) {
  FakeHelper fake(line(kChunk0) + "sleep 0.2\nkill -9 $$\n");
  Rig rig;
  auto context = rig.context();
  // Replaces the rig's own source with the real driver, at a fixed chunk length of 30000 ms, so
  // that the child's crash travels through the recorder to the window.
  context.start = [](Kind kind, bool live, audio::Sink sink) {
    return audio::helper::start(kind, 30000, live, std::move(sink));
  };
  auto window = std::make_shared<Window>();
  auto started = audio::capture_start(context, "main", Kind::meeting, false, channel_to(window));
  ASSERT_TRUE(started);
  for (int i = 0; i < 500 && window->messages_of("failed").empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(window->events(), (std::vector<std::string>{"chunk", "failed"}));
  EXPECT_EQ(rig.state(started->id), sources::CaptureState::stopped) << "the tray no longer shows it recording";
  EXPECT_TRUE(rig.recorder.claim()) << "a new recording may start";
  EXPECT_EQ(rig.recorder.kept_ids(), std::vector<std::string>{started->id}) << "its chunks stay until handed over";
  // A part is named by its chunk's index, padded to eight digits.
  EXPECT_TRUE(fs::exists(rig.spool_root() / started->id / "00000000.part"));
  audio::capture_stop(context, started->id);
}

TEST(QvAudioDriver, AChildThatHangsOnStopIsKilledWithWhatItStarted) {
  // The script ignores the words it is sent and, once its input ends, waits for a sleep of 1000 s,
  // so it does not leave by itself in time. The sleep also inherits the script's output: if bash
  // alone were killed, the pipe would stay open and its reader would see no end.
  FakeHelper fake(line(kChunk0) +
                  "sleep 1000 &\necho $! > \"$QV_FAKE_DIR/sleeper\"\n"
                  "while read -r word; do :; done\nwait\n");
  Seen seen;
  auto source = audio::helper::start(Kind::meeting, 30000, false, seen.sink());
  ASSERT_TRUE(source);
  for (int i = 0; i < 500 && fake.note("sleeper").empty(); ++i) std::this_thread::sleep_for(10ms);
  pid_t sleeper = std::stoi(fake.note("sleeper"));
  auto began = std::chrono::steady_clock::now();
  (*source)->stop();
  auto took = std::chrono::steady_clock::now() - began;
  // The lower bound shows that the child gets its time to finish before it is killed; the upper
  // one leaves 10 s for a busy machine.
  EXPECT_GE(took, audio::helper::kStopLimit - 100ms);
  EXPECT_LT(took, audio::helper::kStopLimit + 10s) << "killed, not waited for";
  EXPECT_EQ(seen.all().back(), kEndedEarly) << "the page's stop does not wait for a last chunk forever";
  // The sleeper is the script's child, not this process's, so it cannot be waited for; its end is
  // polled for up to 2 s.
  for (int i = 0; i < 200 && !process_gone(sleeper); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(process_gone(sleeper));
}

TEST(QvAudioDriver, GarbageLinesAreDroppedAndBytesThatAreNotTextEndTheReading) {
  // Three bad lines come first: text that is not JSON (8 bytes), an event of an unknown name (26)
  // and an empty line (0). The warning and the chunk with its keys in the other order are still
  // read. The byte 0xff cannot occur in UTF-8, so its line ends the reading, and kLastChunk behind
  // it must not show up.
  FakeHelper fake("printf '%s\\n' 'not json'\n" + line(R"({"event":"tick","data":{}})") + "printf '\\n'\n" +
                  line(R"({"event":"warning","data":{"message":"heads up"}})") +
                  line(R"({"data":{"index":0,"startMs":0,"endMs":1,"mediaType":"audio\/aac","base64":"","last":false},"event":"chunk"})") +
                  "printf 'bad \\xff byte\\n'\n" + line(kLastChunk) + "while read -r word; do :; done\n");
  Seen seen;
  testing::internal::CaptureStderr();
  auto source = audio::helper::start(Kind::meeting, 30000, false, seen.sink());
  ASSERT_TRUE(source);
  for (int i = 0; i < 500 && seen.all().size() < 3; ++i) std::this_thread::sleep_for(10ms);
  (*source)->stop();
  auto said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(seen.all(), (std::vector<std::string>{
                            R"({"event":"warning","data":{"message":"heads up"}})",
                            R"({"event":"chunk","data":{"index":0,"startMs":0,"endMs":1,"mediaType":"audio/aac","base64":"","last":false}})",
                            kEndedEarly}));
  EXPECT_EQ(said,
            "Quillon could not read a line of 8 bytes from the recorder, and dropped it.\n"
            "Quillon could not read a line of 26 bytes from the recorder, and dropped it.\n"
            "Quillon could not read a line of 0 bytes from the recorder, and dropped it.\n");
}

// A line longer than the reader keeps (1 MiB) is dropped like any bad line, even when it would
// read as an event, and the lines after it are read as usual.
TEST(QvAudioDriver, ALineOverTheLimitIsDroppedAndTheNextLinesAreRead) {
  const std::string head = R"({"event":"chunk","data":{"index":0,"startMs":0,"endMs":30000,"mediaType":"audio/aac","base64":")";
  const std::string tail = R"(","last":false}})";
  // Base64 turns 3 bytes into 4 characters: 1572864 / 3 * 4 = 2097152, with nothing left over and
  // so no padding.
  const std::size_t encoded = 2 * 1024 * 1024;  // the base64 of 1.5 MiB
  FakeHelper fake("printf '%s' '" + head + "'\nhead -c 1572864 /dev/zero | base64 -w0\nprintf '%s\\n' '" + tail + "'\n" +
                  line(kLastChunk) + "while read -r word; do :; done\n");
  Seen seen;
  testing::internal::CaptureStderr();
  auto source = audio::helper::start(Kind::meeting, 30000, false, seen.sink());
  ASSERT_TRUE(source);
  for (int i = 0; i < 500 && seen.all().empty(); ++i) std::this_thread::sleep_for(10ms);
  (*source)->stop();
  auto said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(seen.all(), std::vector<std::string>{kLastChunkForPage});
  EXPECT_EQ(said, fmt::format("Quillon could not read a line of {} bytes from the recorder, and dropped it.\n",
                              head.size() + encoded + tail.size()));
}

TEST(QvAudioDriver, ARecorderMissingFromTheInstallIsSaidAsThatNeverAsAPermission) {
  testing_support::Scratch scratch;
  struct Case {
    std::string name;
    fs::path program;
    std::string why;
  };
  // Running a file without the execute bit and running a folder both fail with EACCES, whose text
  // is "Permission denied". Here that is about the program, and it must not be taken for a refused
  // microphone.
  const std::vector<Case> cases{{"no file", scratch / "gone/qv-audio", "No such file or directory"},
                                {"not executable", scratch / "plain", "Permission denied"},
                                {"a folder", scratch / "folder", "Permission denied"}};
  testing_support::write_file(scratch / "plain", "#!/bin/sh\necho granted\n");
  fs::create_directories(scratch / "folder");
  for (const auto& c : cases) {
    testing_support::ScopedVariable helper("QV_AUDIO_HELPER", c.program.c_str());
    const std::string missing = "Quillon’s recorder isn’t in this install (" + c.program.string() + "): " + c.why;
    Seen seen;
    auto source = audio::helper::start(Kind::meeting, 30000, false, seen.sink());
    ASSERT_FALSE(source) << c.name;
    EXPECT_EQ(common::json::write(source.error()),
              R"({"code":"failed","message":")" + missing + R"(","device":null,"settingsUrl":null})") << c.name;
    EXPECT_EQ(audio::helper::HelperPrompter().status(permissions::Device::microphone), std::unexpected(missing)) << c.name;

    // "Record meeting" fails with that sentence before anyone is asked for a permission.
    Rig rig;
    auto context = rig.context();
    context.prompter = [] { return std::make_unique<audio::helper::HelperPrompter>(); };
    auto started = audio::capture_start(context, "main", Kind::meeting, false, channel_to(std::make_shared<Window>()));
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(started.error().code, audio::ErrorCode::failed) << c.name;
    EXPECT_EQ(started.error().message, missing) << c.name;
    EXPECT_EQ(started.error().device, std::nullopt) << c.name;
    EXPECT_TRUE(rig.recorder.claim()) << c.name;
  }
  // The loop's variable is out of scope by now, so helper_path() gives its default: a qv-audio in
  // the folder of the running program, which /proc/self/exe links to.
  auto beside = fs::path(audio::helper::helper_path());
  EXPECT_EQ(beside.filename(), "qv-audio");
  EXPECT_EQ(beside.parent_path(), fs::read_symlink("/proc/self/exe").parent_path());
}

TEST(QvAudioDriver, APermissionRunAnswersTheWordItPrintsWithinItsTimeLimit) {
  struct Case {
    std::string prints;
    permissions::Status answer;
  };
  using permissions::Status;
  // Only the exact lower-case word counts, and white space after it is ignored. Other output gives
  // not_determined, as does a usage error with exit code 64. The last case prints granted but does
  // not end, and running out of time gives denied; exec makes the sleep the script's own process.
  const std::vector<Case> cases{{"printf 'granted\\n   '", Status::granted},
                                {"echo denied", Status::denied},
                                {"echo not_determined", Status::not_determined},
                                {"echo Granted", Status::not_determined},
                                {"echo 'usage: qv-audio' >&2; exit 64", Status::not_determined},
                                {"printf 'gr\\xffanted'", Status::not_determined},
                                {"echo granted; exec sleep 1000", Status::denied}};
  for (const auto& c : cases) {
    FakeHelper fake("echo \"$@\" > \"$QV_FAKE_DIR/args\"\n" + c.prints + "\n");
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(audio::helper::HelperPrompter().request(permissions::Device::system_audio), c.answer) << c.prints;
    EXPECT_LT(std::chrono::steady_clock::now() - began, audio::helper::kPermissionLimit + 10s);
    EXPECT_EQ(fake.note("args"), "request system-audio\n");
  }
}

TEST(QvAudioDriver, OneChildNeverKeepsAnotherChildsPipesOpen) {
  // This child stops only at the end of its input; a second child that inherited the write end
  // of its input (or of its output) would keep the first one's stop waiting.
  FakeHelper fake("while read -r word; do :; done\n" + line(kLastChunk));
  Seen first, second;
  auto one = audio::helper::start(Kind::meeting, 30000, false, first.sink());
  auto two = audio::helper::start(Kind::voice_note, 30000, false, second.sink());
  ASSERT_TRUE(one && two);
  auto began = std::chrono::steady_clock::now();
  (*one)->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - began, audio::helper::kStopLimit - 1s) << "it ended, it was not killed";
  EXPECT_EQ(first.all(), std::vector<std::string>{kLastChunkForPage});
  (*two)->stop();
}

// The child's output is read on a thread of its own: when the system has none to give, the start
// is refused with the recorder's sentence, nothing reaches the sink, and the child is not left
// running.
TEST(QvAudioDriver, AReaderThatCannotStartRefusesTheRecordingAndEndsItsChild) {
  FakeHelper fake(line(kChunk0) + "while read -r word; do :; done\n");
  Seen seen;
  // Declared outside the block so that threads are allowed again before the checks run. A default
  // std::expected holds a value, so ASSERT_FALSE also shows that start() put an error in it.
  std::expected<std::unique_ptr<audio::Source>, audio::CaptureError> source;
  {
    testing_support::NoNewThreads none;
    source = audio::helper::start(Kind::meeting, 30000, false, seen.sink());
  }
  ASSERT_FALSE(source);
  EXPECT_TRUE(source.error().message.starts_with("Could not start the recorder: ")) << source.error().message;
  EXPECT_TRUE(seen.all().empty());
  errno = 0;
  // With WNOHANG, waitpid gives 0 for a child that still runs and the pid of one that ended
  // unreaped. -1 with ECHILD means this process has no child at all, so the tests before this one
  // must not leave any either.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child is left to reap";
  EXPECT_EQ(errno, ECHILD);
}
