// The update cycle against a loopback download server (HTTPS, the helper build's throw-away
// test authority), with keys and signatures from the real minisign program, an installed
// program in a scratch folder, and notifications shown through the desktop's notification
// service on a private bus, whose recording server says what the user saw.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/app.hpp"
#include "app/process/child.hpp"
#include "app/shell/services.hpp"
#include "app/tray.hpp"
#include "app/updates/updates.hpp"
#include "app/updates/updater.hpp"
#include "common/files.hpp"
#include "tests/native/app/fake_desktop.hpp"
#include "tests/native/updates/rig.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = common::json;
using namespace hallmere;
using namespace std::chrono_literals;
using testing_support::FakeDesktop;
using testing_support::Scratch;
using testing_support::ScopedVariable;
using update_rig::Signer;

// Relative to the server's root this is where a description is stored, and it is also the path the
// updater asks for once options() has its target and arch filled in with linux and x86_64. The two
// must agree, or the updater finds no release at all.
constexpr std::string_view kDescription = "desktop/stable/linux/x86_64/latest.json";
using Note = std::pair<std::string, std::string>;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Only a line closed by a newline is returned, so "a\nb" gives just "a". The files read here are
// written by other processes while the tests poll them, and a record that is only half written
// must not be taken for a whole one.
std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::string text = testing_support::read_file(file), line;
  for (char c : text) {
    if (c != '\n') line += c;
    else lines.push_back(std::exchange(line, {}));
  }
  return lines;
}

class CycleTest : public ::testing::Test {
 protected:
  Scratch scratch;
  // Keeps the loopback requests away from a proxy set in the environment of the machine. Both
  // spellings are set because programs differ in which one they read.
  ScopedVariable no_proxy{"NO_PROXY", "127.0.0.1,localhost"};
  ScopedVariable no_proxy_lower{"no_proxy", "127.0.0.1,localhost"};
  fs::path prefix = scratch / "quillon";
  fs::path running = update_rig::installed(prefix, "1.4.0");
  fs::path root = scratch / "server";
  Signer signer{scratch / "keys"};
  std::optional<process::Child> server;
  std::string address;
  FakeDesktop desktop;
  shell::DesktopNotifier notifier;
  // Made in SetUp once the windows exist, and reset in TearDown so that it is gone before the
  // desktop, notifier and server declared above it.
  std::unique_ptr<App> app;

  void SetUp() override {
    ASSERT_FALSE(env("QV_NOTIFICATIONS").empty()) << "run through tests/support/with-notifications";
    testing_support::write_file(env("QV_NOTIFICATIONS"), "");  // what earlier tests were shown
    fs::create_directories(root / "packages");
    // Created before the server starts, so that requests() has a file to read even before the
    // first request.
    testing_support::write_file(root / "requests.log", "");
    auto started = process::Child::start(
        "node", {env("QV_SOURCE_DIR") + "/tests/native/updates/update_server.mjs", env("QV_BUILD_DIR") + "/helper/test-tls",
                 root.string()},
        {.pipe_input = true, .pipe_output = true});
    ASSERT_TRUE(started) << started.error();
    server.emplace(std::move(*started));
    // The server's first line of output is its port. Reading one byte at a time blocks until that
    // line is there and takes nothing after it from the pipe; a server that ends without printing
    // leaves the port empty, which the check below reports.
    std::string port;
    char c;
    while (::read(server->output().get(), &c, 1) == 1 && c != '\n') port += c;
    ASSERT_FALSE(port.empty()) << "the download server did not start";
    address = "https://127.0.0.1:" + port;

    desktop.add("main");
    desktop.add("pip");
    // The fake desktop fills every port but the notifications, which go through the real notifier.
    // What the user saw is therefore read with notes(), not from the fake.
    app = std::make_unique<App>(desktop::Ports{desktop, desktop, desktop, notifier, desktop, desktop, desktop, desktop});
    ASSERT_TRUE(tray::build(*app));
  }
  void TearDown() override { app.reset(); }

  // Publishes a release: its description, and its package signed as given.
  void publish(const std::string& version, const std::string& bytes, const std::string& signature) {
    // The package is written before the description that names it, so a check running at the same
    // moment cannot be sent to a package that is not there yet.
    auto package = fmt::format("packages/quillon-{}.tar.gz", version);
    testing_support::write_file(root / package, bytes);
    // The size is taken from the bytes actually published. A tampered package of unchanged length
    // therefore still agrees with its description and has to be caught by its signature.
    json::Value description = {
        {"version", version},
        {"notes", "## Better\n- Faster start"},
        {"pubDate", "2025-03-01T12:00:00Z"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", address + "/" + package}, {"signature", common::crypto::base64(signature)}, {"size", bytes.size()}}}}}};
    fs::create_directories((root / kDescription).parent_path());
    testing_support::write_file(root / kDescription, json::dump(description));
  }
  // The signed comment "version:1.5.0" ties the signature to one release: the updater compares it
  // with the version in the description, so both have to come from the same argument.
  void publish_signed(const std::string& version) {
    auto bytes = update_rig::package(update_rig::programs(version));
    publish(version, bytes, signer.sign(bytes, "version:" + version));
  }
  void describe_only(const std::string& text) {
    fs::create_directories((root / kDescription).parent_path());
    testing_support::write_file(root / kDescription, text);
  }

  // The running version and the running program both say 1.4.0, matching what the fixture
  // installed. A test that needs another setting changes the returned value before passing it to
  // start().
  updates::Options options() {
    updates::Options o;
    o.endpoints = {address + "/desktop/stable/{{target}}/{{arch}}/latest.json"};
    o.key = *updates::minisign::read_public_key(signer.public_file());
    o.running = *updates::parse_version("1.4.0");
    o.running_program = running;
    o.roots = *common::files::read_all(env("QV_BUILD_DIR") + "/helper/test-tls/ca.pem");
    return o;
  }
  void start(updates::Options o) { ASSERT_TRUE(updates::start_with(*app, std::move(o))); }
  void start() { start(options()); }
  // Only for use after start(): the result of the lookup is dereferenced without a check.
  updates::Updater& facility() { return *app->states().find<updates::Updater>(); }

  std::vector<std::string> requests() const { return lines_of(root / "requests.log"); }
  // Every line is parsed without a check for failure, which relies on lines_of() leaving out a
  // line still being written.
  std::vector<Note> notes() const {
    std::vector<Note> out;
    for (const auto& line : lines_of(env("QV_NOTIFICATIONS"))) {
      auto note = *json::parse(line);
      out.emplace_back(note["title"], note["body"]);
    }
    return out;
  }
  // Payloads stay in the order they were sent to the main window, so back() is the latest
  // announcement.
  std::vector<json::Value> announced() const {
    std::vector<json::Value> out;
    for (const auto& event : desktop.events("main"))
      if (event["event"] == "update-ready" && event["mine"] == true) out.push_back(event["payload"]);
    return out;
  }

  // The tray menu's update lines as "[id] text", "(off)" after a line that cannot be clicked.
  std::vector<std::string> update_lines() const {
    std::vector<std::string> out;
    // Only the menu set last counts. Lines of another kind than tray::Item give a null pointer
    // here and are passed over.
    for (const auto& line : desktop.menus.back()) {
      const auto* item = std::get_if<tray::Item>(&line);
      if (item && (item->id == "restart" || item->id == "check-updates" || item->id == "quit"))
        out.push_back("[" + item->id + "] " + item->text + (item->enabled ? "" : " (off)"));
    }
    return out;
  }

  // Runs the main loop until `done` holds; false when it did not within the limit.
  template <class Pred>
  bool eventually(Pred done, std::chrono::seconds limit = 20s) {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // Work posted to the main loop runs only when drained, so this has to happen on each turn
      // and before the condition is tested; a plain sleep would wait for results that never
      // arrive.
      desktop.drain();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(10ms);
    }
  }
  // Waits until `n` requests reached the server and no run is going on.
  void settle(std::size_t n) {
    // The count covers all requests since SetUp, not just new ones. It is not enough alone, since
    // the server logs a request while the run that sent it is still working on the answer.
    ASSERT_TRUE(eventually([&] { return requests().size() >= n && !facility().run_in_progress(); }))
        << requests().size() << " requests";
    // Delivers what the finished run may have posted last, so that a test expecting no
    // announcement looks after the point where one would have appeared.
    desktop.drain();
  }
  // Notifications are recorded by another process and reach the file some time after they are
  // sent. The wait is for at least `n`, so tests compare the full list afterwards to catch extra
  // ones.
  void wait_for_notes(std::size_t n) {
    ASSERT_TRUE(eventually([&] { return notes().size() >= n; })) << notes().size() << " notifications";
  }
  void wait_for_announcements(std::size_t n) {
    ASSERT_TRUE(eventually([&] { return announced().size() >= n; })) << announced().size() << " announcements";
  }
};

// The payload expected in an update-ready event. The notes must equal those in publish(), and
// `asked` is true only when the announcement answers a check the user requested.
json::Value ready(const char* version, bool asked) {
  return {{"version", version}, {"notes", "## Better\n- Faster start"}, {"asked", asked}, {"installed", true}};
}

TEST_F(CycleTest, with_nothing_newer_nothing_is_announced_and_a_requested_check_says_up_to_date) {
  // The same version as the running one is not newer, so the missing platform entry does not
  // matter and no package is fetched.
  describe_only(R"({"version":"1.4.0","platforms":{}})");
  start();
  settle(1);
  EXPECT_TRUE(announced().empty());
  EXPECT_TRUE(notes().empty());
  ASSERT_TRUE(tray::refresh(*app));
  EXPECT_EQ(update_lines(), (std::vector<std::string>{"[check-updates] Check for updates…", "[quit] Quit Quillon"}));

  describe_only("");  // the server answers 204: nothing to offer
  desktop.clicked("check-updates");
  wait_for_notes(1);
  EXPECT_EQ(notes(), (std::vector<Note>{{"Quillon is up to date", "You have the latest version, 1.4.0."}}));
  // One request from the background check at start and one from the click: neither went on to a
  // package.
  EXPECT_EQ(requests().size(), 2u);
  EXPECT_EQ(update_rig::starts_next(prefix), "1.4.0\n");
  EXPECT_FALSE(updates::update_state(*app).ready);
}

TEST_F(CycleTest, a_newer_release_is_installed_and_announced_at_start) {
  publish_signed("1.5.0");
  start();
  wait_for_announcements(1);

  EXPECT_EQ(announced(), std::vector<json::Value>{ready("1.5.0", false)});
  EXPECT_EQ(update_rig::starts_next(prefix), "1.5.0\n");
  // The new version is placed beside the running one, whose file must keep its content while the
  // process still uses it.
  EXPECT_EQ(testing_support::read_file(running), "#!/bin/sh\necho 1.4.0\n");
  EXPECT_EQ(requests(), (std::vector<std::string>{"/desktop/stable/linux/x86_64/latest.json", "/packages/quillon-1.5.0.tar.gz"}));
  EXPECT_TRUE(notes().empty()) << "the main window is visible: its page tells the user";
  auto state = updates::update_state(*app);
  EXPECT_EQ(state.version, "1.4.0");
  EXPECT_TRUE(state.enabled);
  EXPECT_EQ(json::encode(state.ready), ready("1.5.0", false));

  // The tray offers the restart; its line starts the installed version in this one's place.
  EXPECT_EQ(update_lines(), (std::vector<std::string>{"[restart] Restart to update to 1.5.0",
                                                      "[check-updates] Check for updates…", "[quit] Quit Quillon"}));
  desktop.clicked("restart");
  // The restart goes through `current`, which now leads to 1.5.0. The path of the running program
  // would start 1.4.0 again.
  EXPECT_EQ(desktop.restarts, std::vector<fs::path>{prefix / "current" / "hallmere"});
}

TEST_F(CycleTest, with_the_main_window_hidden_the_announcement_and_every_later_check_also_notify_without_a_request) {
  // Hidden before the start, because the background check decides by the window's state whether a
  // notification is needed.
  ASSERT_TRUE(desktop.apply("main", desktop::WindowOp::hide));
  publish_signed("1.5.0");
  start();
  wait_for_announcements(1);
  Note updated{"Quillon is updated", "Version 1.5.0 starts next time you open Quillon, or choose Restart in the menu bar."};
  wait_for_notes(1);
  EXPECT_EQ(notes(), std::vector<Note>{updated});

  publish_signed("1.6.0");  // published later: this process does not look again
  updates::check_now(*app);
  wait_for_announcements(2);
  wait_for_notes(2);
  // Still 1.5.0 although 1.6.0 is published; only `asked` has changed, since this time the user
  // requested the check.
  EXPECT_EQ(announced().back(), ready("1.5.0", true));
  EXPECT_EQ(notes(), (std::vector<Note>{updated, updated}));
  // The two are the description and the package of 1.5.0, both from the check at start.
  EXPECT_EQ(requests().size(), 2u) << "no network access once an update is ready";
}

TEST_F(CycleTest, a_requested_check_while_the_background_check_runs_sends_no_second_request) {
  publish_signed("1.5.0");
  // While this file exists the server keeps back its answer to the description, so the background
  // run is certain to be under way when the second check is asked for.
  testing_support::write_file(root / (std::string(kDescription) + ".hold"), "");
  start();
  ASSERT_TRUE(eventually([&] { return requests().size() == 1; }));
  updates::check_now(*app);
  // A request that must not come cannot be waited for, so the test gives it time to show up
  // instead.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(requests().size(), 1u);

  fs::remove(root / (std::string(kDescription) + ".hold"));
  wait_for_announcements(1);
  // The requested check joined the run already going on, and its announcement keeps `asked` false
  // as for a background check.
  EXPECT_EQ(announced(), std::vector<json::Value>{ready("1.5.0", false)});
  EXPECT_EQ(requests().size(), 2u);
  EXPECT_TRUE(notes().empty());
}

TEST_F(CycleTest, a_package_with_a_bad_signature_is_never_installed_and_only_a_requested_check_tells_the_user) {
  auto bytes = update_rig::package(update_rig::programs("1.5.0"));
  // A valid key pair, but not the one whose public key options() hands to the updater.
  Signer stranger{scratch / "stranger"};
  std::string tampered = bytes;
  // Flips one bit in the middle and keeps the length. The signature paired with these bytes below
  // is made over the untouched ones.
  tampered[tampered.size() / 2] ^= 1;
  struct Case {
    std::string bytes;
    std::string signature;
    const char* stderr_line;
  } cases[] = {
      {bytes, stranger.sign(bytes, "version:1.5.0"), "Quillon did not install version 1.5.0: it was signed with another key\n"},
      {tampered, signer.sign(bytes, "version:1.5.0"), "Quillon did not install version 1.5.0: its signature does not match its bytes\n"},
      // A validly signed package of another version cannot be offered as this one.
      {bytes, signer.sign(bytes, "version:1.4.9"), "Quillon did not install version 1.5.0: its signature is for version 1.4.9\n"},
      {bytes, signer.sign(bytes, "timestamp:1700000000\tfile:quillon.tar.gz"),
       "Quillon did not install version 1.5.0: its signature names no version\n"},
  };
  Note failed{"Couldn’t check for updates", "Check your internet connection and try again."};

  // The first in the background: silent for the user, one line on standard error.
  publish("1.5.0", cases[0].bytes, cases[0].signature);
  ::testing::internal::CaptureStderr();
  start();
  // Two requests, as the signature covers the package's bytes and can be checked only after the
  // download.
  settle(2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), cases[0].stderr_line);
  EXPECT_TRUE(notes().empty());
  EXPECT_TRUE(announced().empty());

  // Each again on request: the user hears that the check failed.
  std::size_t seen = 0;
  // The first case is published again here: a refusal in the background does not stop a later
  // check from trying the same version. The notification file is not cleared between rounds, so
  // `seen` counts up from one to four.
  for (const auto& c : cases) {
    publish("1.5.0", c.bytes, c.signature);
    ::testing::internal::CaptureStderr();
    updates::check_now(*app);
    wait_for_notes(++seen);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderr_line);
    EXPECT_EQ(notes().back(), failed);
  }
  EXPECT_TRUE(announced().empty());
  EXPECT_EQ(update_rig::starts_next(prefix), "1.4.0\n");
  EXPECT_FALSE(fs::exists(prefix / "versions" / "1.5.0"));
  // Not even a partly unpacked folder is left, as a refused package never gets as far as
  // unpacking.
  EXPECT_FALSE(fs::exists(prefix / "versions" / "1.5.0.partial"));
}

TEST_F(CycleTest, a_program_outside_a_version_folder_does_not_download_what_it_cannot_install) {
  publish_signed("1.5.0");
  auto elsewhere = options();
  // This path has no versions/<version> folder around it, so there is no place to install beside
  // it. The one request expected below is the description; the package is not asked for.
  elsewhere.running_program = scratch / "build" / "hallmere";
  ::testing::internal::CaptureStderr();
  start(std::move(elsewhere));
  settle(1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Quillon cannot install version 1.5.0"), std::string::npos);
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_TRUE(announced().empty());
}

}  // namespace
