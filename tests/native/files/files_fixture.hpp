// A program with the watched files' state and the settings, a home folder of its own in a
// scratch folder, someone signed in, and the "main" window's events at hand.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/files/commands.hpp"
#include "app/files/context.hpp"
#include "app/files/listing.hpp"
#include "app/files/watched.hpp"
#include "app/files/watcher.hpp"
#include "app/run.hpp"
#include "app/settings.hpp"
#include "common/json.hpp"
#include "common/time.hpp"
#include "tests/native/app/fake_desktop.hpp"
#include "tests/support/testing.hpp"

namespace files_testing {

namespace fs = std::filesystem;
namespace json = common::json;
using namespace hallmere;
using sources::SourceState;

inline constexpr std::string_view kAccount = "0123456789abcdef";
inline constexpr std::string_view kInstall = "0123456789abcdef0123456789abcdef";
// When the AI tools were turned on, in milliseconds since 1970.
inline constexpr std::int64_t kT = 1'750'000'000'000;

inline common::time::Time at(std::int64_t ms) { return common::time::from_millis(ms); }
inline std::string stamp(std::int64_t ms) { return common::time::rfc3339(at(ms)); }

// The settings of a person signed in who turned every AI tool on at kT, nothing left out.
inline settings::DesktopSettings tools_on() {
  settings::DesktopSettings s;
  s.signed_in_account = std::string(kAccount);
  for (auto key : {"claude_code", "codex", "cursor", "antigravity"}) {
    s.sources[key].state = SourceState::on;
    s.sources[key].agreed_at = at(kT);
  }
  s.left_out_now = settings::NothingLeftOut{};
  return s;
}

inline void set_modified(const std::string& path, std::int64_t ms) {
  timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = ms / 1000;
  times[1].tv_nsec = (ms % 1000) * 1000000;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

inline std::vector<std::string> paths_of(const std::vector<files::FileInfo>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.path);
  return out;
}

class FilesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    app.manage(std::make_shared<files::Watcher>());
    auto desktop_settings = std::make_shared<settings::Settings>();
    run::listen_to_settings(*desktop_settings);
    app.manage(desktop_settings);
    files::register_commands(app.commands());
    desktop.add("main");
    desktop.add("pip");
    sign_in();
  }
  // The watcher's thread hands its notifications to the program: it stops before the program
  // goes away.
  void TearDown() override {
    auto& state = app.state<files::Watcher>();
    std::lock_guard lock(state.lock);
    state.running.reset();
  }

  void sign_in() {
    (void)settings::update(app, [](settings::DesktopSettings& s) { s.signed_in_account = std::string(kAccount); });
  }
  void set_state(const std::string& key, SourceState state) {
    (void)settings::update(app, [&](settings::DesktopSettings& s) { s.sources[key].state = state; });
  }
  std::optional<sources::Source> source(const std::string& key) {
    auto all = settings::current(app).sources;
    auto it = all.find(key);
    if (it == all.end()) return std::nullopt;
    return it->second;
  }

  // A new folder under the scratch folder.
  std::string folder(const std::string& name) {
    auto path = scratch / name;
    fs::create_directories(path);
    return path.string();
  }
  std::string vault(const std::string& name) {
    auto path = folder(name);
    fs::create_directories(fs::path(path) / ".obsidian");
    return path;
  }
  // What the commands of the watched places use of this program.
  files::Context context() { return files::context_of(app, app.state<files::Watcher>()); }

  void add(const std::string& path, files::WatchKind kind = files::WatchKind::folder) {
    auto added = files::watch_add(context(), path, kind);
    ASSERT_TRUE(added) << added.error();
  }

  // The "file-changed" events delivered so far (the main loop's work run first).
  std::vector<files::FileEvent> events() {
    desktop.drain();
    std::vector<files::FileEvent> out;
    for (const auto& message : desktop.events("main")) {
      if (message["event"] != "file-changed") continue;
      EXPECT_EQ(message["mine"], true);
      out.push_back(json::decode<files::FileEvent>(message["payload"]).value());
    }
    return out;
  }
  // An event like `wanted`; its size is compared only when `wanted` names one.
  bool has_event(const files::FileEvent& wanted) {
    auto all = events();
    return std::any_of(all.begin(), all.end(), [&](files::FileEvent event) {
      if (!wanted.size) event.size.reset();
      return event == wanted;
    });
  }
  bool wait_event(const files::FileEvent& wanted, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!has_event(wanted)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Lets the watcher's thread catch up, for checks that nothing was sent.
  void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
  // Only the other window heard of nothing: "file-changed" goes to "main" alone.
  bool only_main_told() {
    desktop.drain();
    for (const auto& message : desktop.events("pip"))
      if (message["event"] == "file-changed" && message["mine"] == true) return false;
    return true;
  }

  std::vector<files::Watched> watched_set() {
    auto& state = app.state<files::Watcher>();
    std::lock_guard lock(state.lock);
    return state.set;
  }

  // Sends one page command through the bridge and waits for its answer.
  bridge::Answer call(const std::string& command, json::Value args) {
    json::Value message = {{"id", 1}, {"cmd", command}, {"args", std::move(args)}};
    auto inbound = bridge::parse_inbound(json::dump(message));
    EXPECT_TRUE(inbound);
    std::optional<bridge::Answer> answer;
    bridge::receive(app, "main", "hallmere://app/index.html", *inbound,
                    [&](bridge::Answer a) { desktop.post([&answer, a = std::move(a)] { answer = a; }); });
    EXPECT_TRUE(desktop.run_until([&] { return answer.has_value(); }));
    return answer.value_or(bridge::Answer::error("no answer"));
  }

  testing_support::Scratch scratch;
  testing_support::ScopedVariable home{"HOME", scratch.path().c_str()};
  testing_support::ScopedVariable claude{"CLAUDE_CONFIG_DIR", nullptr};
  testing_support::ScopedVariable codex{"CODEX_HOME", nullptr};
  testing_support::FakeDesktop desktop;
  App app{desktop.ports()};
};

}  // namespace files_testing
