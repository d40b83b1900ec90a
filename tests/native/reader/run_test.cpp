// Readings with a stand-in for Claude Code: what each kind of output becomes, what the program
// is given (arguments, environment, folder, group, input), that whatever it started is stopped,
// that nothing it leaves behind stays, and that the scratch folder stays the user's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "app/process/run.hpp"
#include "app/reader/claude.hpp"
#include "app/reader/run.hpp"
#include "app/reader/sweep.hpp"
#include "tests/native/reader/fake_claude.hpp"

namespace reader = hallmere::reader;
namespace fs = std::filesystem;
using common::json::Value;
using reader::ErrorKind;
using reader_testing::FakeClaude;
using Clock = std::chrono::steady_clock;

namespace {

// A request that prepare() refuses would throw at value(), so the tests below start from one that
// has passed its checks.
reader::Prepared request(std::string text = "What was decided?", std::uint64_t seconds = 30) {
  return reader::prepare({std::move(text), "Find the decisions.", common::json::parse(R"({"type":"object"})").value(), seconds})
      .value();
}

// Replaces the whole environment of the test for its life, so the child's can be compared
// with what it was given. setenv copies, so nothing in the environment points into this object.
class ExactEnvironment {
 public:
  // The old entries are copied before set() clears them, since saved_ is initialised ahead of the
  // constructor's body.
  explicit ExactEnvironment(const std::vector<std::string>& entries) : saved_(hallmere::process::environment_with({})) {
    set(entries);
  }
  // Runs on the early return of a failed ASSERT as well, so the variables come back in that case
  // too.
  ~ExactEnvironment() { set(saved_); }

 private:
  // Changes the environment of the whole process, so no other thread may be using it meanwhile.
  // Clearing first removes the variables that the list does not name.
  static void set(const std::vector<std::string>& entries) {
    ::clearenv();
    for (const auto& entry : entries) {
      // Cuts at the first equals sign, so a value may hold more of them: in "PATH=/usr/bin:/bin"
      // it is at position 4 and the value starts at 5. An entry without one is left out.
      auto equals = entry.find('=');
      if (equals != std::string::npos) ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
    }
  }
  std::vector<std::string> saved_;
};

// Adds a piece at each separator and drops what follows the last one, which suits lists whose
// entries each end in a separator. Empty pieces stay: with a comma, "a,,b," gives "a", "" and "b".
// The check for empty arguments depends on that.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    if (c == separator) {
      out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return out;
}

class Reading : public FakeClaude {
 protected:
  // Goes straight to run_claude, with no probe, version check or choice in between.
  reader::Result<std::vector<Value>> read(const reader::Prepared& prepared = request()) {
    return reader::run_claude(env(), program, prepared, prepared.limit);
  }
};

}  // namespace

TEST_F(Reading, EachKindOfOutputGivesItsRecordsOrItsErrorAndLeavesTheScratchFolderEmpty) {
  struct Case {
    std::string scenario;
    std::optional<ErrorKind> kind;  // none: the two memories
    std::string message;            // its start when it ends in "…"
  };
  const std::vector<Case> cases = {
      {"good", std::nullopt, ""},
      {"blank-lines", std::nullopt, ""},
      {"two-results", std::nullopt, ""},
      {"input-closed", std::nullopt, ""},
      {"big-errors", std::nullopt, ""},
      {"extra-tool", ErrorKind::tools_not_off,
       R"(the assistant reported tools ["StructuredOutput","Bash"], servers [] and skills []; its output is not used)"},
      {"no-skills", ErrorKind::tools_not_off,
       R"(the assistant reported tools ["StructuredOutput"], servers [] and skills null; its output is not used)"},
      {"no-is-error", ErrorKind::failed, "the assistant failed: half an answer"},
      {"refused", ErrorKind::failed, "the assistant failed: Not logged in"},
      {"cut", ErrorKind::half_output, R"(the output stops in the middle of a line: {"type":"res)"},
      {"cut-exit-3", ErrorKind::failed, "the assistant stopped with exit code 3: lost the connection"},
      {"cut-line-feed", ErrorKind::not_json, "a line of the output is not JSON (…"},
      {"silent-exit-1", ErrorKind::failed, "the assistant stopped with exit code 1: boom"},
  };
  // Enough input that a child that does not read it fills the pipe.
  const auto big = request(std::string(1 << 20, 'x'));
  for (const auto& c : cases) {
    scenario(c.scenario);
    // The big text is 1,048,576 bytes, far above the usual 65,536 of a Linux pipe. Writing it to a
    // program that closed its input must neither block the reading nor turn a good answer into an
    // error.
    auto read = this->read(c.scenario == "input-closed" ? big : request());
    if (!c.kind) {
      ASSERT_TRUE(read) << c.scenario << ": " << read.error().message;
      EXPECT_EQ(Value(*read), common::json::parse(R"(["one",{"kind":"fact"}])").value()) << c.scenario;
    } else {
      ASSERT_FALSE(read) << c.scenario;
      EXPECT_EQ(read.error().kind, *c.kind) << c.scenario;
      // The mark at the end takes three bytes in UTF-8, hence the 3. What stands before it, up to
      // the opening bracket, is compared; the JSON parser's own words are not.
      if (c.message.ends_with("…"))
        EXPECT_TRUE(read.error().message.starts_with(c.message.substr(0, c.message.size() - 3)))
            << c.scenario << ": " << read.error().message;
      else
        EXPECT_EQ(read.error().message, c.message) << c.scenario;
      EXPECT_EQ(read.error().agent, std::nullopt) << "the caller names the agent";
    }
    // Checked after failures as well as answers: the instructions file lies in this folder during
    // a run and has to go either way.
    EXPECT_EQ(scratch_entries(), std::vector<std::string>{}) << c.scenario;
  }
}

TEST_F(Reading, TheProgramGetsTheCommandLineAnAllowedEnvironmentItsOwnGroupAndTheText) {
  const std::string path = "/usr/bin:/bin";
  std::vector<std::string> given;
  {
    // Mixes entries that pass with ones that do not: hOmE passes in its odd spelling, while the
    // shell, the configuration folder, the key and a LOGNAME that is not UTF-8 stay out of the
    // program's environment.
    ExactEnvironment exact({"HOME=" + home.native(), "hOmE=/elsewhere", "LANG=C.UTF-8", "SHELL=/bin/zsh",
                            "PATH=" + path, "CLAUDE_CONFIG_DIR=/c", "ANTHROPIC_API_KEY=sk-secret", "LOGNAME=\xff"});
    scenario("good");
    auto read = this->read(request("What was decided?\nThe blue one."));
    ASSERT_TRUE(read) << read.error().message;
  }
  // This is the reader's folder deep inside home, not the fixture's own `scratch`, which holds
  // home itself.
  auto scratch_folder = env().scratch;
  auto args = split(note("args"), '\0');
  EXPECT_EQ(args, reader::claude_args(scratch_folder / "instructions.txt", R"({"type":"object"})"));
  // Stops the test before fixed positions are read from a list that may be too short.
  ASSERT_EQ(args.size(), 20u);
  EXPECT_EQ(args[11], "");
  EXPECT_EQ(args[16], "");

  auto environment = split(note("env"), '\0');
  // The order counts too. PATH is the program folders joined with colons instead of the caller's
  // value, and QUILLON_READING is not among the caller's variables: the reader adds it.
  const std::vector<std::string> expected = {"HOME=" + home.native(), "hOmE=/elsewhere", "LANG=C.UTF-8",
                                             "PATH=" + bin.native() + ":/usr/bin:/bin", "QUILLON_READING=1"};
  EXPECT_EQ(environment, expected);

  EXPECT_EQ(note("cwd"), scratch_folder.native() + "\n");
  EXPECT_EQ(note("pgid"), note("pid")) << "the program leads a group of its own";
  EXPECT_EQ(note("stdin"), "What was decided?\nThe blue one.");
  EXPECT_EQ(note("instructions"), "Find the decisions.");
  EXPECT_EQ(note("instructions-mode"), "600\n");
  EXPECT_EQ(testing_support::mode_of(scratch_folder), 0700u);
}

TEST_F(Reading, AProgramPastItsLimitIsStoppedWithEverythingItStarted) {
  scenario("hang");
  auto started = Clock::now();
  // Three seconds, so that a busy machine still lets the program start its grandchild first.
  auto read = this->read(request("x", 3));
  auto took = Clock::now() - started;
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), (reader::ReaderError{
                              ErrorKind::timeout,
                              "the assistant did not finish in 3 seconds and was stopped, with everything it had started",
                              std::nullopt}));
  EXPECT_LT(took, std::chrono::seconds(20));
  // The note must exist before it is read as a number, because std::stoi throws on an empty text.
  ASSERT_TRUE(noted("grandchild"));
  EXPECT_FALSE(reader_testing::still_running(std::stoi(note("grandchild"))));
  ASSERT_TRUE(noted("escaped"));
  // A signal sent to the group does not reach a process that has called setsid, so this shows that
  // the stopping goes beyond the group.
  EXPECT_FALSE(reader_testing::still_running(std::stoi(note("escaped")))) << "it left the group with setsid";
  EXPECT_FALSE(reader_testing::still_running(std::stoi(note("pid"))));
  EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
}

TEST_F(Reading, AProcessThatLeftTheGroupEndsWithTheReading) {
  scenario("escape");
  auto started = Clock::now();
  auto read = this->read();
  auto took = Clock::now() - started;
  ASSERT_TRUE(noted("escaped"));
  pid_t escaped = std::stoi(note("escaped"));
  EXPECT_TRUE(read) << read.error().message;
  // A process that kept the output pipe open could leave the reading waiting for its end up to the
  // limit of 30 seconds, so a time under 5 shows that it did not.
  EXPECT_LT(took, std::chrono::seconds(5)) << "nothing holds the output pipe open";
  EXPECT_FALSE(reader_testing::still_running(escaped)) << "it left the group with setsid, and still ended";
  // The next reading is not held up either.
  scenario("good");
  EXPECT_TRUE(this->read());
}

TEST_F(Reading, WhatARunLeavesInTheScratchAndTranscriptsFoldersIsSwept) {
  scenario("litter");
  ASSERT_TRUE(read());
  EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
  // The sweep takes the one subfolder whose name is derived from the scratch path and leaves its
  // parent in place.
  EXPECT_TRUE(fs::exists(env().transcripts)) << "only the scratch folder's own transcripts go";
  EXPECT_FALSE(fs::exists(env().transcripts / reader::transcript_folder_name(env().scratch.native())));
}

TEST_F(Reading, StandardErrorIsCutToItsFirstFourThousandBytesWithoutBlockingTheProgram) {
  scenario("big-errors");
  auto ran = reader::run_program(env(), program, {"-p"}, std::string("text"), std::chrono::seconds(30));
  ASSERT_TRUE(ran) << ran.error().message;
  // Compared as a truth value so that a failure prints the size and the first 200 bytes instead of
  // the whole text.
  EXPECT_TRUE(ran->errors == std::string(4000, 'e')) << ran->errors.size() << " bytes: " << ran->errors.substr(0, 200);
  EXPECT_EQ(ran->exit_code, 0);
  EXPECT_FALSE(ran->timed_out);
}

TEST_F(Reading, AProgramThatCannotStartIsASpawnError) {
  auto missing = bin / "nothing-here";
  auto ran = reader::run_program(env(), missing, {}, std::nullopt, std::chrono::seconds(5));
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), (reader::ReaderError{ErrorKind::spawn, "could not start " + missing.native() + ": No such file or directory",
                                              std::nullopt}));
  auto env = this->env();
  // Joined into PATH, "/opt/odd:folder" would read as two folders, "/opt/odd" and "folder". The
  // run is therefore refused, although the program itself exists.
  env.program_dirs.push_back("/opt/odd:folder");
  ran = reader::run_program(env, program, {}, std::nullopt, std::chrono::seconds(5));
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message, "could not join PATH: path segment contains separator `:`");
}

TEST_F(Reading, AScratchFolderThatIsALinkIsNeitherUsedNorEmptied) {
  auto elsewhere = scratch / "someone else's";
  fs::create_directories(elsewhere);
  testing_support::write_file(elsewhere / "keep.txt", "mine");
  fs::create_directories(env().scratch.parent_path());
  fs::create_directory_symlink(elsewhere, env().scratch);

  scenario("good");
  auto read = this->read();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), (reader::ReaderError{ErrorKind::spawn,
                                               "could not make " + env().scratch.native() + ": it is a link, not a folder",
                                               std::nullopt}));
  // The sweep makes the same check on its own: emptying the folder through the link would delete
  // keep.txt from a place that is not the reader's.
  auto swept = reader::sweep(env());
  ASSERT_FALSE(swept);
  EXPECT_EQ(swept.error().message, "could not list " + env().scratch.native() + ": it is a link, not a folder");
  EXPECT_TRUE(fs::exists(elsewhere / "keep.txt"));
  EXPECT_FALSE(noted("args")) << "nothing was started";
}

TEST_F(Reading, AnOpenScratchFolderIsClosedToOthers) {
  fs::create_directories(env().scratch);
  ::chmod(env().scratch.c_str(), 0777);
  // The folder exists already, so making it if missing would not be enough: its mode has to be
  // tightened from 0777 to 0700.
  ASSERT_TRUE(reader::ensure_scratch(env().scratch));
  EXPECT_EQ(testing_support::mode_of(env().scratch), 0700u);
}
