// The page's reader client and extraction in WebKitGTK, over the real bridge and the program's
// own reader commands: a stand-in for Claude Code answers from a scratch folder (what it does is
// switched by the page between steps), then the tested Claude Code of tests/ai-tools/reader,
// which, offline and without an account, cannot answer. Runs under a virtual display on a
// private session bus, in a throw-away HOME (tests/support/with-display).
#include <glib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/setup/env.hpp"
#include "app/shell/application.hpp"
#include "tests/native/shell/fixture_pages.hpp"
#include "tests/support/release_folder.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
namespace json = common::json;
namespace fs = std::filesystem;

// Two probes, one of them of the real program, and three readings of the stand-in.
constexpr int kLimitSeconds = 240;

const fs::path kStandIn = testing_support::source_dir() / "tests/native/reader/fake-claude.sh";
const fs::path kTestedPrograms = testing_support::source_dir() / "tests/ai-tools/reader/node_modules/.bin";

using Reports = std::map<std::string, json::Value>;

json::Value only(const Reports& reports, const std::string& name) {
  auto found = reports.find(name);
  return found == reports.end() ? json::Value("<not reported>") : found->second;
}

TEST(ReaderPage, ThePagesReaderClientReadsWithTheProgramsReader) {
  ASSERT_TRUE(fs::exists(kTestedPrograms / "claude")) << "Claude Code is missing from the tests' folder: run `make setup`";
  const fs::path home = std::getenv("HOME");
  testing_support::Scratch scratch;
  const fs::path bin = scratch / "bin";
  fs::create_directories(bin);
  fs::copy_file(kStandIn, bin / "claude");
  ::chmod((bin / "claude").c_str(), 0755);
  fs::create_directories(scratch / "tmp");
  fs::create_directories(home / "fake-claude");
  // The real program keeps its sockets in the temporary folder: the test's own.
  testing_support::ScopedVariable tmp("TMPDIR", (scratch / "tmp").c_str());

  setup::Env places;
  places.home = home;
  places.reading_dir = home / ".local/share/com.quillonhq.desktop/quillon-reading";
  places.path_dirs = std::vector<fs::path>{bin, "/usr/bin", "/bin"};
  auto registered = std::make_shared<setup::EnvOverride>(setup::EnvOverride{places});

  Reports reports;
  testing_support::use_release_folder();
  shell::Options options;
  options.pages = testing_support::fixture_pages("reader_page.html");
  options.ready = [&](App& app, shell::GtkDesktop&) {
    app.manage(registered);
    app.commands().main("report", {"name", "value"}, [&](const bridge::Call&, std::string name, std::string value) {
      reports.emplace(name, json::parse(value).value_or(json::Value(value)));
      if (name == "error") ADD_FAILURE() << "the page failed: " << value;
      if (name == "error" || name == "done") shell::quit();
    });
    app.commands().main("scenario", {"name"}, [&](const bridge::Call&, std::string name) {
      testing_support::write_file(home / "fake-claude/scenario", name + "\n");
    });
    // No reading runs while the page waits for this answer, so no run sees the change halfway.
    app.commands().main("use_tested_claude", {}, [&](const bridge::Call&) {
      registered->env.path_dirs = std::vector<fs::path>{kTestedPrograms, "/usr/bin", "/bin"};
    });
  };
  g_timeout_add_seconds(kLimitSeconds, [](gpointer) -> gboolean {
    ADD_FAILURE() << "the page did not finish in time";
    shell::quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  char name[] = "reader_page_test";
  char* argv[] = {name, nullptr};
  ASSERT_EQ(shell::run(1, argv, options), 0);

  auto check = only(reports, "check");
  EXPECT_EQ(check.value("kind", ""), "ready") << json::dump(check);
  EXPECT_EQ(check.value("agent", ""), "claude_code");

  // The person's text went to the stand-in under the reading's header; the tool's never did.
  auto said = testing_support::read_file(home / "fake-claude/stdin");
  EXPECT_TRUE(said.starts_with("Source: Ship it (chat)\nSaid on: 2026-12-01")) << said;
  EXPECT_NE(said.find("<document>\nWe ship on Friday.\n</document>"), std::string::npos) << said;
  EXPECT_EQ(said.find("ls -l"), std::string::npos);

  auto extract = only(reports, "extract");
  auto stated = extract["found"]["stated"];
  ASSERT_EQ(stated.size(), 2u) << json::dump(extract);
  EXPECT_EQ(stated[0]["text"], "Ship on Friday");
  EXPECT_EQ(stated[0]["action"], "add") << "the check fills the fixed fields";
  EXPECT_EQ(stated[1]["text"], "CI runs the tests");
  EXPECT_EQ(extract["found"]["guessed"].size(), 0u);
  ASSERT_EQ(extract["bad"].size(), 1u) << json::dump(extract);
  EXPECT_TRUE(extract["bad"][0].get<std::string>().starts_with("kind: ")) << json::dump(extract);

  for (auto [scenario, kind] : {std::pair{"extra-tool", "tools_not_off"}, std::pair{"silent-exit-1", "failed"}}) {
    auto failed = only(reports, scenario);
    EXPECT_EQ(failed.value("name", ""), "ReaderError") << scenario << ": " << json::dump(failed);
    EXPECT_EQ(failed.value("kind", ""), kind) << scenario;
    EXPECT_EQ(failed.value("agent", ""), "claude_code") << scenario;
  }

  // A reader is installed that cannot answer: the state in which the 30-day read waits.
  auto tested = only(reports, "tested");
  EXPECT_EQ(tested["status"].value("kind", ""), "none") << json::dump(tested);
  EXPECT_EQ(tested["noReaderInstalled"], false);
  EXPECT_EQ(tested["status"]["agents"][0].value("state", ""), "cannot_answer") << json::dump(tested);
}

}  // namespace
