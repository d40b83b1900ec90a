// The real Claude Code (installed for the tests by `make setup`, never on the user's PATH),
// offline and with no account: the tested version passes the version check, and its answer to
// the probe's locked-down command line is its own refusal to work without a login, which shows
// that every argument was accepted and that its start line passes the lock-down check. A newer
// version is refused. Nothing of either run stays behind.
#include <gtest/gtest.h>

#include "app/reader/reader.hpp"
#include "app/reader/sweep.hpp"
#include "tests/native/reader/fake_claude.hpp"

namespace reader = hallmere::reader;
namespace fs = std::filesystem;
using reader::AgentState;

namespace {

const fs::path kTestedPrograms = fs::path(QV_TEST_SOURCE_DIR) / "tests/ai-tools/reader/node_modules/.bin";
const fs::path kNewerPrograms = fs::path(QV_TEST_SOURCE_DIR) / "tests/ai-tools/node_modules/.bin";

// The processes running the program file `exe`.
std::vector<pid_t> running(const fs::path& exe) {
  std::vector<pid_t> out;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    auto name = entry.path().filename().native();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto target = fs::read_symlink(entry.path() / "exe", error);
    if (!error && target == exe && reader_testing::still_running(std::stoi(name))) out.push_back(std::stoi(name));
  }
  return out;
}

class RealClaude : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kTestedPrograms / "claude") && fs::exists(kNewerPrograms / "claude"))
        << "Claude Code is missing from the tests' folders: run `make setup`";
    fs::create_directories(home);
    fs::create_directories(scratch / "tmp");
  }

  reader::Env env(const fs::path& programs) const {
    reader::Env out;
    out.home = home;
    out.scratch = home / ".local/share/com.quillonhq.desktop/quillon-reading";
    out.program_dirs = {programs, "/usr/bin", "/bin"};
    out.transcripts = home / ".claude/projects";
    return out;
  }

  testing_support::Scratch scratch;
  fs::path home = scratch / "home";
  testing_support::ScopedVariable home_variable{"HOME", home.c_str()};
  // The program keeps its sockets in the temporary folder: the test's own.
  testing_support::ScopedVariable tmp_variable{"TMPDIR", (scratch / "tmp").c_str()};
  reader::Inner inner;
};

}  // namespace

TEST_F(RealClaude, TheTestedVersionTakesTheCommandLineAndRefusesOnlyForWantOfALogin) {
  auto places = env(kTestedPrograms);
  auto version = reader::check_version(places, reader::kTested, reader::Agent::claude_code, kTestedPrograms / "claude");
  ASSERT_TRUE(version) << version.error().message;
  EXPECT_EQ(*version, "2.1.332");

  auto started = std::chrono::steady_clock::now();
  auto status = inner.probe_with(places, reader::kTested, reader::ask_real);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_LT(took, std::chrono::seconds(125));
  ASSERT_FALSE(status->ready);
  ASSERT_EQ(status->agents.size(), 3u);
  const auto& claude = status->agents.front();
  EXPECT_EQ(claude.state, AgentState::cannot_answer);
  // Past the lock-down check (no tools_not_off) and the argument parser, to the answer line.
  EXPECT_TRUE(claude.detail.starts_with("Claude Code did not answer: the assistant failed: ")) << claude.detail;
  EXPECT_EQ(claude.detail.find("unknown option"), std::string::npos) << claude.detail;
  EXPECT_EQ(status->reason, claude.detail);

  auto exe = fs::canonical(kTestedPrograms / "claude");
  EXPECT_EQ(running(exe), std::vector<pid_t>{});
  std::error_code ignored;
  EXPECT_TRUE(fs::is_empty(places.scratch, ignored));
  EXPECT_FALSE(fs::exists(places.transcripts / reader::transcript_folder_name(places.scratch.native())));
}

TEST_F(RealClaude, ANewerVersionIsRefusedWithTheVersionItSaid) {
  auto status = inner.probe_with(env(kNewerPrograms), reader::kTested, reader::ask_real);
  ASSERT_TRUE(status) << status.error().message;
  ASSERT_FALSE(status->ready);
  EXPECT_EQ(status->agents.front().state, AgentState::refused_version);
  EXPECT_EQ(status->reason, "Claude Code is at version 2.1.348, and only 2.1.332 has been tested as a reader");
}
