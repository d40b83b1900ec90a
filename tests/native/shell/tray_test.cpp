// The tray as a desktop panel sees it: the program starts with its real windows and indicator, a
// stand-in panel (tests/support/sni-host, on the private session bus) takes the item, reads its
// menu over DBusMenu and clicks its lines, and the fixture page in each window reports what it
// heard. Runs under a virtual display (tests/support/with-display).
#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/pip/panel.hpp"
#include "app/window_text/window.hpp"
#include "app/settings.hpp"
#include "app/shell/application.hpp"
#include "app/shell/indicator_tray.hpp"
#include "app/sources/live.hpp"
#include "app/sources/status.hpp"
#include "app/tray.hpp"
#include "common/folders.hpp"
#include "tests/native/shell/fixture_pages.hpp"

namespace {

using namespace hallmere;
using namespace std::chrono_literals;
namespace json = common::json;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 60;

using testing_support::run_until;

// The stand-in panel, driven through its standard input and output.
class Panel {
 public:
  Panel() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      auto script = (testing_support::source_dir() / "tests/support/sni-host").string();
      ::execl("/usr/bin/python3", "python3", script.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    ::fcntl(from_, F_SETFL, O_NONBLOCK);
  }
  ~Panel() {
    ::close(to_);  // the panel ends at the end of its input
    ::close(from_);
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) < 0) ::kill(pid_, SIGKILL);
  }

  // The panel's next line. The program's own loop keeps running meanwhile: it answers the
  // panel's questions.
  json::Value next() {
    json::Value got = json::Value{{"error", "the panel said nothing in time"}};
    run_until([&] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(from_, buffer, sizeof buffer)) > 0) pending_.append(buffer, static_cast<std::size_t>(n));
      auto end = pending_.find('\n');
      if (end == std::string::npos) return false;
      got = json::parse(pending_.substr(0, end)).value_or(json::Value{{"error", pending_.substr(0, end)}});
      pending_.erase(0, end + 1);
      return true;
    });
    return got;
  }

  // The answer to a command; items registering meanwhile are not answers.
  json::Value ask(const std::string& command) {
    std::string line = command + "\n";
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return json::Value{{"error", "write"}};
    for (;;) {
      auto got = next();
      if (!got.contains("registered")) return got;
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string pending_;
};

// A menu line as the panel read it: "text <shortcut> (disabled)", "☑ text", "Pause ▸ a | b", "---".
std::vector<std::string> shown(const json::Value& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    EXPECT_EQ(line["visible"], true);
    if (line["type"] == "separator") {
      out.push_back("---");
      continue;
    }
    std::string text = line["label"].get<std::string>();
    if (line["toggle-type"] == "checkmark") text = (line["toggle-state"] == 1 ? "☑ " : "☐ ") + text;
    for (const auto& keys : line["shortcut"]) {
      std::string joined;
      for (const auto& key : keys) joined += (joined.empty() ? "" : "+") + key.get<std::string>();
      text += " <" + joined + ">";
    }
    if (line["enabled"] == false) text += " (disabled)";
    if (!line["children"].empty()) {
      text += " ▸";
      for (const auto& entry : shown(line["children"])) text += (text.ends_with("▸") ? " " : " | ") + entry;
    }
    out.push_back(text);
  }
  return out;
}

struct Scenario {
  explicit Scenario(Panel& p) : panel(p) {}

  Panel& panel;
  App* app = nullptr;
  shell::GtkDesktop* desktop = nullptr;
  std::vector<json::Value> heard;  // {window, event, payload}
  std::set<std::string> ready;     // the windows whose page listens
  bool finished = false;           // every step ran, up to the click on "Quit Quillon"

  bool main_visible() {
    return gtk_widget_get_visible(gtk_widget_get_toplevel(GTK_WIDGET(desktop->view("main"))));
  }

  json::Value layout() { return panel.ask("layout")["layout"]; }

  // Clicks a line and waits for the one event it should cause.
  json::Value click_and_hear(const std::string& label) {
    heard.clear();
    EXPECT_EQ(panel.ask("click " + label)["clicked"], label);
    EXPECT_TRUE(run_until([&] { return !heard.empty(); })) << label << " reached no window";
    return heard.empty() ? json::Value(nullptr) : heard.front();
  }

  void run() {
    ASSERT_TRUE(run_until([&] { return ready.size() == 2; })) << "the pages did not start";

    auto registered = panel.next();
    ASSERT_TRUE(registered.contains("registered")) << json::dump(registered);
    auto item = panel.ask("item")["item"];
    EXPECT_EQ(item["Id"], "com.quillonhq.desktop");
    EXPECT_EQ(item["Status"], "Active");
    EXPECT_EQ(item["XAyatanaLabel"], "");
    auto icon = fs::path(item["IconThemePath"].get<std::string>()) / (item["IconName"].get<std::string>() + ".png");
    EXPECT_EQ(testing_support::read_file(icon), std::string(tray::icon()));

    // desktop.json's talk key is empty: the program started, and "Ask or save" has no key.
    std::string updates = context::config().updater ? "Check for updates…" : "Check for updates… (disabled)";
    std::vector<std::string> expected = {"Quillon is off (disabled)",
                                         "---",
                                         "Open Quillon",
                                         "Ask or save",
                                         "Record meeting",
                                         "---",
                                         "Watch a folder…",
                                         "Watch an Obsidian vault…",
                                         "---",
                                         "Settings… <Control+comma>",
                                         updates,
                                         "---",
                                         "Quit Quillon <Control+q>"};
    EXPECT_EQ(shown(layout()), expected);

    // A settings change draws the menu again: the new talk key stands beside "Ask or save".
    settings::Change change;
    change.talk_key = "Alt+Space";
    ASSERT_TRUE(settings::apply(*app, change));
    expected[3] = "Ask or save <Alt+space>";
    EXPECT_EQ(shown(layout()), expected);

    // Once the quick bar's page turns its bubble on, the menu offers to keep it on screen.
    pip::pip_avatar(*app, app->state<pip::PipState>(), true);
    auto with_pip = expected;
    with_pip.insert(with_pip.begin() + 6, "☐ Show Pip on screen");
    EXPECT_EQ(shown(layout()), with_pip);
    pip::pip_avatar(*app, app->state<pip::PipState>(), false);
    EXPECT_EQ(shown(layout()), expected);

    // Each line reaches its window; "main" comes to the front for the lines that need it.
    struct Line {
      std::string label, window, event;
      json::Value payload;
    };
    const std::vector<Line> lines = {
        {"Record meeting", "main", "tray", "record"},
        {"Watch a folder…", "main", "tray", "watch-folder"},
        {"Watch an Obsidian vault…", "main", "tray", "watch-vault"},
        {"Settings… <Control+comma>", "main", "navigate", "#/settings/desktop"},
        {"Ask or save", "pip", "pip-open", nullptr},
    };
    for (const auto& line : lines) {
      auto label = line.label.substr(0, line.label.find(" <"));
      if (line.window == "main") (void)app->windows().apply("main", desktop::WindowOp::hide);
      auto got = click_and_hear(label);
      EXPECT_EQ(json::dump(got), json::dump(json::Value{{"window", line.window}, {"event", line.event}, {"payload", line.payload}}))
          << label;
      if (line.window == "main") {
        EXPECT_TRUE(main_visible()) << label;
      }
    }
    (void)app->windows().apply("main", desktop::WindowOp::hide);
    EXPECT_EQ(panel.ask("click Open Quillon")["clicked"], "Open Quillon");
    EXPECT_TRUE(run_until([&] { return main_visible(); })) << "Open Quillon";

    // The recording time beside the icon, the status line changed in place, the status sentence
    // as the tooltip text.
    sources::Running meeting;
    meeting.clock.started_at_ms = 1'000'000;
    meeting.now_ms = 1'065'000;
    tray::show_time(*app, meeting);
    EXPECT_EQ(panel.ask("item")["item"]["XAyatanaLabel"], "● 1:05");
    ASSERT_TRUE(app->tray().set_text(tray::kStatusId, "Recording · 1:06"));
    EXPECT_EQ(shown(layout()).front(), "Recording · 1:06 (disabled)");
    tray::clear_time(*app);
    ASSERT_TRUE(tray::refresh(*app));
    item = panel.ask("item")["item"];
    EXPECT_EQ(item["XAyatanaLabel"], "");
    EXPECT_EQ(item["Title"], sources::current(*app).sentence);
    EXPECT_EQ(item["IconAccessibleDesc"], sources::current(*app).sentence);
    EXPECT_EQ(shown(layout()), expected);

    // Quit ends the program.
    EXPECT_EQ(panel.ask("click Quit Quillon")["clicked"], "Quit Quillon");
    finished = true;
  }
};

TEST(Tray, APanelSeesTheItemReadsItsMenuAndEveryLineReachesItsWindow) {
  Panel panel;
  ASSERT_EQ(panel.next()["ready"], true) << "the stand-in panel did not start";

  auto config = common::folders::config_dir();
  ASSERT_TRUE(config);
  fs::create_directories(*config);
  testing_support::write_file(*config / "desktop.json", R"({"talkKey": ""})");

  Scenario scenario(panel);
  shell::Options options;
  options.pages = testing_support::fixture_pages("tray_fixture.html");
  auto ended = testing_support::run_scenario(
      options,
      [&scenario](App& app, shell::GtkDesktop& desktop) {
        scenario.app = &app;
        scenario.desktop = &desktop;
        testing_support::on_reports(app, [&scenario](const std::string& name, const json::Value& value) {
          if (name == "ready") scenario.ready.insert(value.get<std::string>());
          if (name == "heard") scenario.heard.push_back(value);
        });
      },
      [&scenario] {
        scenario.run();
        return !scenario.finished;  // "Quit Quillon" ends the program when every step ran
      },
      kLimitSeconds);
  EXPECT_EQ(ended.status, 0);
  EXPECT_FALSE(ended.timed_out) << "Quit Quillon did not end the program";
  EXPECT_TRUE(scenario.finished);
}

// The indicator alone, with a line of every kind: what the panel shows, and the id each click
// hands back, a tick that the click flipped included.
TEST(Tray, EveryKindOfLineIsShownAndClickedAsAPanelSeesIt) {
  Panel panel;
  ASSERT_EQ(panel.next()["ready"], true) << "the stand-in panel did not start";
  gtk_init(nullptr, nullptr);
  testing_support::Scratch icons;
  std::vector<std::string> clicks;
  shell::IndicatorTray indicator(icons.path(), "com.quillonhq.desktop.lines");
  ASSERT_TRUE(indicator.create(tray::icon(), "Quillon", [&clicks](const std::string& id) { clicks.push_back(id); }));
  ASSERT_TRUE(indicator.set_menu({
      tray::Item{.text = "Recording · 0:01", .accelerator = std::nullopt, .id = "status", .enabled = false},
      tray::CheckItem{.id = "show-pip", .text = "Show Pip on screen", .checked = true},
      tray::SubMenu{.text = "Pause", .entries = {{"pause-15", "For 15 minutes"}, {"pause-open", "Until I resume"}}},
      tray::Separator{},
      tray::Item{.text = "Quit Quillon", .accelerator = "CmdOrCtrl+Q", .id = "quit", .enabled = true},
      tray::Item{.text = "Ask or save", .accelerator = "Hyper+Space", .id = "ask", .enabled = true},
  }));
  auto registered = panel.next();
  ASSERT_TRUE(registered.contains("registered")) << json::dump(registered);
  EXPECT_EQ(shown(panel.ask("layout")["layout"]),
            (std::vector<std::string>{"Recording · 0:01 (disabled)", "☑ Show Pip on screen",
                                      "Pause ▸ For 15 minutes | Until I resume", "---", "Quit Quillon <Control+q>",
                                      "Ask or save"}));

  for (std::string label : {"Show Pip on screen", "Pause/For 15 minutes", "Quit Quillon"})
    EXPECT_EQ(panel.ask("click " + label)["clicked"], label);
  EXPECT_TRUE(run_until([&] { return clicks.size() == 3; }));
  EXPECT_EQ(clicks, (std::vector<std::string>{"show-pip", "pause-15", "quit"}));
  EXPECT_EQ(shown(panel.ask("layout")["layout"])[1], "☐ Show Pip on screen")
      << "the desktop flips the tick on the click; the program's next menu puts the stored value back";

  ASSERT_TRUE(indicator.set_text("status", "Recording · 0:02"));
  EXPECT_EQ(shown(panel.ask("layout")["layout"]).front(), "Recording · 0:02 (disabled)");
  EXPECT_EQ(indicator.set_text("elsewhere", "x"), std::unexpected(std::string("the tray menu has no line elsewhere")));
  ASSERT_TRUE(indicator.set_title("● 0:02"));
  EXPECT_EQ(panel.ask("item")["item"]["XAyatanaLabel"], "● 0:02");
}

}  // namespace
