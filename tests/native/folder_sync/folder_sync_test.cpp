// A watched folder's files reaching the loopback service from the real program: the built page in
// the program's WebKitGTK window, the program's own watcher on inotify, its guarded reading and its
// settings files. A first start signs in and quits; the test then puts the folder into the
// watched list and turns it on for the account that start left behind, so the next start finds
// it newly on and reads it. Files are written, changed, renamed and deleted while it runs; then,
// with one upload held by the service, the program is killed outright, and a third start sends
// what was left waiting.
//
// Each start is this test program again, running only `FolderSyncRun.Program` (skipped unless the
// scenario starts it), so it can be killed without taking the test with it.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "app/process/child.hpp"
#include "app/shell/application.hpp"
#include "common/folders.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
namespace fs = std::filesystem;

constexpr const char* kPagesVariable = "QV_FOLDER_SYNC_PAGES";
constexpr const char* kTokenVariable = "QV_FOLDER_SYNC_TOKEN";
constexpr const char* kQuitVariable = "QV_FOLDER_SYNC_QUIT";
constexpr int kProgramSeconds = 240;

// One start of the program: signs the page in with the token when one is given, then runs until
// the quit file appears.
TEST(FolderSyncRun, Program) {
  const char* pages = std::getenv(kPagesVariable);
  if (!pages) GTEST_SKIP() << "a start of the folder sync scenario, run by it only";
  std::string token = std::getenv(kTokenVariable) ? std::getenv(kTokenVariable) : "";
  fs::path quit = std::getenv(kQuitVariable);
  PageScripts page;
  bool signed_in = token.empty();
  EXPECT_EQ(run_program(pages, page,
                        [&] {
                          if (!signed_in) {
                            page.run("localStorage.setItem('qv.desktop.session', '" + token + "'); location.reload(); 'signed'",
                                     [&](const std::string& answer) { signed_in = answer == "signed"; });
                            return;
                          }
                          if (fs::exists(quit)) shell::quit();
                        },
                        "the program was not told to quit in time", kProgramSeconds),
            0);
}

// Waits for a condition, asking again every 200 ms, at most `seconds`.
bool eventually(const std::function<bool()>& condition, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return condition();
}

std::string base64(const std::string& text) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string out = encoded;
  g_free(encoded);
  return out;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n += 1;
  return n;
}

// The capture-file id of the first upload of that name, or "".
std::string id_of(const std::string& capture_files, const std::string& name) {
  std::smatch found;
  std::regex upload("\"fileName\":\"" + std::regex_replace(name, std::regex(R"(\.)"), R"(\.)") +
                    R"re("[^}]*"captureFile":"([0-9a-f-]{36})")re");
  return std::regex_search(capture_files, found, upload) ? found[1].str() : "";
}

struct Scenario {
  LoopbackService& service;
  fs::path pages;
  fs::path quit;
  std::optional<process::Child> program;

  void start(const std::string& token = "") {
    fs::remove(quit);
    ::setenv(kPagesVariable, pages.c_str(), 1);
    ::setenv(kQuitVariable, quit.c_str(), 1);
    if (token.empty()) ::unsetenv(kTokenVariable);
    else ::setenv(kTokenVariable, token.c_str(), 1);
    auto started = process::Child::start(fs::read_symlink("/proc/self/exe").string(),
                                         {"--gtest_filter=FolderSyncRun.Program"}, {});
    ASSERT_TRUE(started) << started.error();
    program.emplace(std::move(*started));
  }

  void quit_program() {
    testing_support::write_file(quit, "");
    ASSERT_TRUE(program->wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(60)))
        << "the program did not quit";
    program.reset();
  }

  std::string files() const { return service.steer("capture-files", "", "GET"); }
  std::string requests() const { return service.steer("requests", "", "GET"); }

  // The routes the service was asked, in order, for a failure's message.
  std::string routes() const {
    std::string all;
    auto text = requests();
    std::regex route(R"re("route":"([A-Za-z]+)")re");
    for (std::sregex_iterator at(text.begin(), text.end(), route), end; at != end; ++at) all += (*at)[1].str() + " ";
    return all;
  }
};

TEST(FolderSync, AWatchedFolderReachesTheServiceAndCarriesOnAfterAKill) {
  testing_support::Scratch scratch;
  LoopbackService service;
  ASSERT_NO_FATAL_FAILURE(service.start());
  ASSERT_NO_FATAL_FAILURE(build_page(service, scratch / "page", scratch.path()));
  // Files go in one call each, whose bodies the service keeps for the test to read.
  service.steer("settings", R"({"flags": {"folder_direct_uploads": false}})", "PATCH");
  auto session = service.steer("sessions", R"({"email": "maya@example.com"})");
  auto from = session.find("\"token\":\"");
  ASSERT_NE(from, std::string::npos) << session;
  from += 9;
  auto token = session.substr(from, session.find('"', from) - from);

  auto config = common::folders::config_dir();
  ASSERT_TRUE(config) << config.error();
  auto desktop = *config / "desktop.json";
  Scenario scenario{service, scratch / "page", scratch / "quit", std::nullopt};

  // A first start signs in; the program writes down the account it saw.
  ASSERT_NO_FATAL_FAILURE(scenario.start(token));
  std::string account;
  ASSERT_TRUE(eventually([&] {
    std::smatch found;
    auto text = testing_support::read_file(desktop);
    if (!std::regex_search(text, found, std::regex(R"re("accountsSeen":\s*\[\s*"([^"]+)")re"))) return false;
    account = found[1].str();
    return true;
  }, 90)) << "no account reached desktop.json";
  ASSERT_NO_FATAL_FAILURE(scenario.quit_program());

  // The folder, as a person would have picked it, turned on for that account.
  auto notes = scratch / "Notes";
  fs::create_directories(notes);
  const std::string secret = "db_password: \"hunterxy\"\n";
  testing_support::write_file(notes / "a.md", "# Plans\n" + secret);
  testing_support::write_file(notes / "b.txt", "first words");
  testing_support::write_file(notes / "photo.png", "not sent");
  testing_support::write_file(*config / "watched.json",
                              R"([{"path": ")" + notes.string() + R"(", "kind": "folder"}])");
  auto edit = testing_support::run(
      "node -e 'const fs = require(\"fs\"); const [file, key, account] = process.argv.slice(1);"
      " const d = JSON.parse(fs.readFileSync(file, \"utf8\"));"
      " d.sources = {...d.sources, [key]: {state: \"on\", agreedAt: new Date().toISOString(), account}};"
      " fs.writeFileSync(file, JSON.stringify(d, null, 2))' " +
      testing_support::quoted(desktop.string()) + " " + testing_support::quoted("folder:" + notes.string()) + " " +
      testing_support::quoted(account));
  ASSERT_EQ(edit.status, 0) << edit.out;

  // The next start reads the folder: one upload per file, the secret taken out.
  ASSERT_NO_FATAL_FAILURE(scenario.start());
  ASSERT_TRUE(eventually([&] { return count(scenario.files(), "\"fileName\":") >= 2; }, 90))
      << "the folder was not sent: " << scenario.files() << "\nasked: " << scenario.routes() << "\n"
      << testing_support::read_file(desktop) << "\n" << testing_support::read_file(*config / "watched.json");
  auto files = scenario.files();
  EXPECT_NE(files.find(base64("# Plans\ndb_password: \"[removed: secret]\"\n")), std::string::npos) << files;
  EXPECT_EQ(files.find(base64("# Plans\n" + secret)), std::string::npos) << files;
  EXPECT_NE(files.find(base64("first words")), std::string::npos) << files;
  EXPECT_EQ(files.find("photo.png"), std::string::npos) << files;
  auto a = id_of(files, "a.md");
  auto b = id_of(files, "b.txt");
  ASSERT_FALSE(a.empty() || b.empty()) << files;

  // A change goes again; a rename is told, not sent; a deletion is told.
  testing_support::write_file(notes / "b.txt", "second words");
  ASSERT_TRUE(eventually([&] { return scenario.files().find(base64("second words")) != std::string::npos; }, 60))
      << scenario.files();
  fs::rename(notes / "a.md", notes / "c.md");
  ASSERT_TRUE(eventually([&] { return scenario.files().find(R"({"file":")" + a + R"(","name":"c.md"})") != std::string::npos; }, 60))
      << scenario.files();
  fs::remove(notes / "b.txt");
  ASSERT_TRUE(eventually([&] {
    auto now = scenario.files();
    return now.find(R"("removed":[")" + b + "\"") != std::string::npos;
  }, 60)) << scenario.files();
  files = scenario.files();
  EXPECT_EQ(count(files, "\"fileName\":"), 3u) << files;
  EXPECT_EQ(files.find("c.md\",\"mimeType"), std::string::npos) << "the renamed file was sent again: " << files;

  // An upload the service holds when the program is killed goes after the next start.
  service.steer("script", R"({"route": "uploadSource", "status": 503, "delayMs": 30000})");
  testing_support::write_file(notes / "d.md", "held words");
  ASSERT_TRUE(eventually([&] { return scenario.requests().find(R"("fileName":"d.md")") != std::string::npos; }, 60))
      << "d.md was never offered";
  // The page's storage reaches the disk in batches; give it time to write what waits.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(scenario.program->kill());
  scenario.program.reset();
  ASSERT_NO_FATAL_FAILURE(scenario.start());
  ASSERT_TRUE(eventually([&] { return scenario.files().find(base64("held words")) != std::string::npos; }, 120))
      << "what waited was not sent after the restart: " << scenario.files();
  ASSERT_NO_FATAL_FAILURE(scenario.quit_program());
  files = scenario.files();
  EXPECT_EQ(count(files, "\"fileName\":"), 4u) << files;
}

}  // namespace
