// The shell with the real engine: real GTK windows and WebKitGTK views built by the program's own
// start-up, serving a fixture page that runs the page's real transport. Runs under a virtual
// display on a private session bus (tests/support/with-display).
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "app/app.hpp"
#include "app/assets.hpp"
#include "app/bridge/bridge.hpp"
#include "app/shell/application.hpp"
#include "tests/native/shell/fixture_pages.hpp"
#include "tests/support/desktop_entries.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
namespace json = common::json;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 40;

using testing_support::build_dir;
using testing_support::source_dir;

class RecordingOpener final : public desktop::Opener {
 public:
  std::expected<void, std::string> open(std::string_view address) override {
    opened.emplace_back(address);
    return {};
  }
  std::expected<void, std::string> launch(const desktop::Launch&) override { return {}; }
  std::vector<std::string> opened;
};

class QuietNotifier final : public desktop::Notifier {
 public:
  std::expected<void, std::string> notify(std::string_view, std::string_view) override { return {}; }
};

// What the pages reported, by name (several values for "link").
using Reports = std::multimap<std::string, json::Value>;

void spawn(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
    ADD_FAILURE() << "could not start " << argv[0] << ": " << error->message;
    g_error_free(error);
  }
}

struct Scenario {
  Reports reports;
  RecordingOpener opener;
  QuietNotifier notifier;
  int secret_calls = 0;
  bool links_sent = false;
  bool guard_tried = false;
  std::string token = "kept-" + std::to_string(::getpid());

  bool has(const std::string& name) const { return reports.contains(name); }

  void register_commands(App& app, bool restart) {
    auto& commands = app.commands();
    commands.main("report", {"name", "value"}, [this, restart, &app](const bridge::Call&, std::string name, std::string value) {
      reports.emplace(name, json::parse(value).value_or(json::Value(value)));
      if (restart) {
        if (name == "before") shell::quit();
        return;
      }
      step(app);
    });
    commands.main("echo", {"text"}, [](const bridge::Call& call, std::string text) {
      return json::Value{{"text", text}, {"window", call.window}};
    });
    commands.pool("fail_record", {}, [](const bridge::Call&) -> std::expected<void, json::Value> {
      return std::unexpected(json::Value{{"code", "permission_denied"}, {"message", "No microphone."}});
    });
    commands.main("token", {}, [this](const bridge::Call&) { return token; });
    commands.main("secret", {}, [this](const bridge::Call&) { ++secret_calls; });
    // Values 0..3 arrive as 0, 2, end marker (4), 1, 3: the page must put them in order.
    commands.main("stream", {"onEvent"}, [&app](const bridge::Call& call, bridge::Channel channel) {
      auto raw = [&](std::uint64_t index, std::optional<std::string> value) {
        json::Value message{{"kind", "channel"}, {"channel", channel.id()}, {"index", index}};
        if (value) message["value"] = *value;
        else message["end"] = true;
        app.deliver(call.window, json::dump(message));
      };
      raw(0, "a");
      raw(2, "c");
      raw(4, std::nullopt);
      raw(1, "b");
      raw(3, "d");
    });
    commands.main("emit_events", {}, [&app](const bridge::Call&) {
      app.emit_to("pip", "window-event", "to-pip");
      app.emit_to("main", "window-event", "to-main");
      app.emit_all("page-event", "all");
      app.emit_to("pip", "page-event", "pip-only");
    });
  }

  // Moves the scenario on as the reports come in.
  void step(App& app) {
    if (has("ready") && !links_sent) {
      links_sent = true;
      testing_support::register_link_handler(source_dir(), testing_support::release_folder() / "hallmere");
      spawn({(testing_support::release_folder() / "hallmere").string(), "quillon://auth/callback?code=a&state=b"});
      spawn({"gio", "open", "quillon://auth/callback?code=g%20h&state=i"});
    }
    if (reports.count("link") == 2 && has("frame") && has("pip-storage") && !guard_tried) {
      guard_tried = true;
      app.emit_to("main", "go-away", nullptr);
      g_timeout_add(1500, [](gpointer data) -> gboolean {
        static_cast<App*>(data)->emit_to("main", "ping", nullptr);
        return G_SOURCE_REMOVE;
      }, &app);
    }
    if (has("still-here")) shell::quit();
  }
};

int run_program(Scenario& scenario, bool restart) {
  testing_support::use_release_folder();
  shell::Options options;
  options.app_id = restart ? "com.quillonhq.desktop.restarted" : "com.quillonhq.desktop";
  options.pages = testing_support::fixture_pages("fixture.html");
  options.opener = &scenario.opener;
  options.notifier = &scenario.notifier;
  options.ready = [&scenario, restart](App& app, shell::GtkDesktop&) { scenario.register_commands(app, restart); };
  guint limit = g_timeout_add_seconds(kLimitSeconds, [](gpointer) -> gboolean {
    ADD_FAILURE() << "the scenario did not finish in time";
    shell::quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  char name[] = "engine_test";
  char* argv[] = {name, nullptr};
  int status = shell::run(1, argv, options);
  // A limit left behind would end the next test's program.
  if (g_main_context_find_source_by_id(nullptr, limit)) g_source_remove(limit);
  return status;
}

json::Value only(const Reports& reports, const std::string& name) {
  auto it = reports.find(name);
  return it == reports.end() ? json::Value("<not reported>") : it->second;
}

TEST(Engine, ThePageReachesTheProgramThroughTheRealWindows) {
  if (std::getenv("QV_ENGINE_RESTART")) GTEST_SKIP() << "the restarted program's run";
  Scenario scenario;
  EXPECT_EQ(run_program(scenario, false), 0);
  const auto& r = scenario.reports;

  EXPECT_EQ(only(r, "before"), json::Value(nullptr));
  EXPECT_EQ(json::dump(only(r, "echo")), R"({"text":"hé \"quoted\" \\ line","window":"main"})");
  EXPECT_EQ(json::dump(only(r, "error")), R"({"code":"permission_denied","message":"No microphone."})");
  EXPECT_EQ(json::dump(only(r, "channel")), R"(["a","b","c","d"])");
  EXPECT_EQ(json::dump(only(r, "events")), R"({"page":["all","pip-only"],"window":["to-main"]})");
  auto secure = only(r, "secure");
  EXPECT_EQ(secure["secure"], true);
  EXPECT_EQ(secure["origin"], "hallmere://app");
  EXPECT_EQ(secure["hex"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(only(r, "pip-storage"), json::Value(scenario.token));
  EXPECT_EQ(only(r, "webgl"), json::Value(true));  // the maps draw with WebGL

  // A frame of another origin finds no handler and cannot touch the top document.
  EXPECT_EQ(json::dump(only(r, "frame")), R"({"handler":false,"dispatched":false})");
  EXPECT_EQ(scenario.secret_calls, 0);

  // Both a second launch and `gio open` hand the link over with its exact text.
  std::vector<std::string> links;
  for (auto [it, end] = r.equal_range("link"); it != end; ++it) links.push_back(it->second.get<std::string>());
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::string>{"quillon://auth/callback?code=a&state=b",
                                             "quillon://auth/callback?code=g%20h&state=i"}));

  // The guard kept the page and handed the foreign address to the browser; window.open opened
  // no window and handed only the web address over.
  EXPECT_EQ(only(r, "still-here"), json::Value("hallmere://app/index.html"));
  EXPECT_EQ(json::dump(only(r, "popups")), "[true,true]");
  EXPECT_EQ(scenario.opener.opened,
            (std::vector<std::string>{"https://example.com/popup", "https://example.invalid/guarded"}));

  // localStorage is kept across a restart.
  auto self = fs::read_symlink("/proc/self/exe").string();
  auto restarted = testing_support::run("QV_ENGINE_RESTART=" + scenario.token + " " + testing_support::quoted(self) +
                                        " --gtest_filter=Engine.StorageSurvivesARestart 2>&1");
  EXPECT_EQ(restarted.status, 0) << restarted.out;
}

TEST(Engine, StorageSurvivesARestart) {
  const char* token = std::getenv("QV_ENGINE_RESTART");
  if (!token) GTEST_SKIP() << "run by the scenario, as a new process";
  Scenario scenario;
  EXPECT_EQ(run_program(scenario, true), 0);
  EXPECT_EQ(only(scenario.reports, "before"), json::Value(token));
}

TEST(Engine, TheDesktopEntryIsValid) {
  auto checked = testing_support::run("desktop-file-validate " +
                                      testing_support::quoted((source_dir() / "packaging/com.quillonhq.desktop.desktop").string()) + " 2>&1");
  EXPECT_EQ(checked.status, 0) << checked.out;
}

}  // namespace

namespace {

// Every file that the built page's HTML names is in the program, byte for byte as built.
TEST(Engine, TheEmbeddedPageHasEveryFileItsHtmlNames) {
  auto table = hallmere::assets::page();
  auto index = hallmere::assets::serve(table, "/");
  ASSERT_TRUE(index);
  ASSERT_EQ(index->path, "/index.html");
  const std::string& html = index->bytes;
  int named = 0;
  for (std::string attribute : {"src=\"", "href=\""}) {
    for (auto at = html.find(attribute); at != std::string::npos; at = html.find(attribute, at + 1)) {
      auto start = at + attribute.size();
      std::string path = html.substr(start, html.find('"', start) - start);
      if (path.starts_with("./")) path.erase(0, 1);
      if (!path.starts_with("/")) continue;
      ++named;
      auto file = hallmere::assets::serve(table, path);
      ASSERT_TRUE(file) << path;
      EXPECT_EQ(file->path, path);
      EXPECT_EQ(file->bytes, testing_support::read_file(source_dir() / "page/dist" / path.substr(1))) << path;
    }
  }
  EXPECT_GT(named, 0);
}

}  // namespace

namespace {

// Runs the program with the built page until the test quits it, or kLimitSeconds at most.
void run_within_limit(const shell::Options& options) {
  testing_support::use_release_folder();
  guint limit = g_timeout_add_seconds(kLimitSeconds, [](gpointer) -> gboolean {
    shell::quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  char name[] = "hallmere";
  char* argv[] = {name, nullptr};
  shell::run(1, argv, options);
  if (g_main_context_find_source_by_id(nullptr, limit)) g_source_remove(limit);
}

// The quick bar's window loads its own small root and none of the main window's app: once both
// windows show their page (the built page, as the program embeds it), the main window has loaded
// scripts that the quick bar did not.
TEST(Engine, TheQuickBarLoadsNoneOfTheMainWindowsCode) {
  // Answers the scripts the window's page asked for (its own and the modules it loaded, each of
  // which the page preloads) once the app itself drew in the window (not only the document's own
  // opening view, which comes before any script), else "".
  const std::string scripts_when_shown = R"((() => {
    const shown = document.documentElement.classList.contains('pip') ? document.querySelector('svg.pip')
                                                                     : document.querySelector('#root > :not([data-first-paint])');
    if (!shown) return '';
    const asked = [...document.querySelectorAll('script[src], link[rel=modulepreload]')].map((element) => element.src || element.href);
    return JSON.stringify([...new Set(asked)].map((src) => new URL(src).pathname).sort());
  })())";
  std::map<std::string, std::vector<std::string>> scripts;
  std::map<std::string, bool> asking;
  shell::GtkDesktop* shown = nullptr;
  shell::Options options;
  options.app_id = "com.quillonhq.desktop.engine.split";
  options.ready = [&](App&, shell::GtkDesktop& desktop) { shown = &desktop; };
  auto poll = [&] {
    for (const char* label : {"main", "pip"}) {
      if (!shown || scripts.contains(label) || asking[label]) continue;
      asking[label] = true;
      testing_support::real_page::evaluate(shown->view(label), scripts_when_shown, [&, label](std::string answer) {
        asking[label] = false;
        auto list = json::parse(answer);
        if (!list || !list->is_array()) return;
        for (const auto& item : *list) scripts[label].push_back(item.get<std::string>());
        if (scripts.size() == 2) shell::quit();
      });
    }
  };
  auto* held = &poll;
  guint polling = g_timeout_add(200, [](gpointer data) -> gboolean {
    (*static_cast<decltype(held)>(data))();
    return G_SOURCE_CONTINUE;
  }, held);
  run_within_limit(options);
  g_source_remove(polling);

  ASSERT_EQ(scripts.size(), 2u) << "both windows should show their page within " << kLimitSeconds << " s";
  const auto& main = scripts["main"];
  const auto& pip = scripts["pip"];
  ASSERT_FALSE(pip.empty());
  std::vector<std::string> main_only;
  std::ranges::set_difference(main, pip, std::back_inserter(main_only));
  EXPECT_FALSE(main_only.empty()) << "the quick bar loaded every script of the main window: " << json::dump(json::Value(pip));
}

// Once both windows have loaded and gone quiet, the program asks the web process, through its
// library, to give back what start-up left; the web process answers that it did, and the main
// window still shows its page and runs its code afterwards.
TEST(Engine, OnceStartUpIsQuietTheWebProcessGivesBackItsMemory) {
  std::optional<bool> released;
  std::string after;
  // On a busy machine the page may still be drawing its first view when the release comes: it is
  // asked again until it shows one.
  std::function<void()> ask_page;
  shell::Options options;
  options.app_id = "com.quillonhq.desktop.engine.settle";
  options.ready = [&](App&, shell::GtkDesktop& desktop) {
    ask_page = [&, view = desktop.view("main")] {
      testing_support::real_page::evaluate(view, "document.querySelector('#root > :not([data-first-paint])') === null ? 'waiting' : [3, 1, 2].sort().join()",
                                           [&](std::string answer) {
                                             if (answer != "waiting") {
                                               after = answer;
                                               shell::quit();
                                               return;
                                             }
                                             g_timeout_add(200, [](gpointer ask) -> gboolean {
                                               (*static_cast<std::function<void()>*>(ask))();
                                               return G_SOURCE_REMOVE;
                                             }, &ask_page);
                                           });
    };
    desktop.on_released([&](bool done) {
      released = done;
      ask_page();
    });
  };
  run_within_limit(options);

  ASSERT_TRUE(released.has_value()) << "the release should be asked within " << kLimitSeconds << " s";
  EXPECT_TRUE(*released) << "the web process did not release its memory (library not loaded, or WebKit's routine not found)";
  EXPECT_EQ(after, "1,2,3");
}

}  // namespace
