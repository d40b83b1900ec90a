// Signing in through the system browser, end to end in the real program: the built page, built
// for the loopback service, in the program's WebKitGTK window; a stand-in browser, registered in
// the test's XDG folders as the program for http and https, writes down the hand-off address the
// program gives it; the test follows that address at the loopback service as the browser would,
// and `gio open` hands the quillon: link that comes back to the running program (through a second
// start of the built program, as the desktop does), whose page then signs in.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <gtk/gtk.h>
#include <poll.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/assets.hpp"
#include "app/process.hpp"
#include "app/shell/application.hpp"
#include "tests/support/desktop_entries.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 90;
constexpr guint kPollMs = 250;

fs::path source_dir() { return std::getenv("QV_SOURCE_DIR"); }
fs::path build_dir() { return std::getenv("QV_BUILD_DIR"); }

// The loopback service on a free port, for as long as the test runs.
struct LoopbackService {
  std::optional<process::Child> child;
  std::string api;

  void start() {
    auto command = "cd " + testing_support::quoted((source_dir() / "page").string()) +
                   " && exec node_modules/.bin/tsx ../tests/fake-service/main.ts --port 0";
    auto started = process::Child::start("/bin/sh", {"-c", command}, {.pipe_output = true});
    ASSERT_TRUE(started) << started.error();
    child.emplace(std::move(*started));
    // Its first line names the address: "The loopback service answers at http://127.0.0.1:N (...".
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{child->output().get(), POLLIN, 0};
      if (::poll(&ready, 1, 500) <= 0) continue;
      char buffer[512];
      auto n = ::read(child->output().get(), buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string marker = "answers at ";
    auto at = line.find(marker);
    ASSERT_NE(at, std::string::npos) << "the loopback service did not start: " << line;
    auto from = at + marker.size();
    api = line.substr(from, line.find(' ', from) - from);
  }
};

// The page built as `make` builds it, but for the loopback service's address.
void build_page(const LoopbackService& service, const fs::path& out, const fs::path& scratch) {
  auto service_file = scratch / "service.json";
  testing_support::write_file(service_file, R"({"api": ")" + service.api + R"(", "aiToolHost": "127.0.0.1", "downloads": ")" +
                                                service.api + R"(/downloads", "updaterPublicKey": ""})");
  auto built = testing_support::run("cd " + testing_support::quoted((source_dir() / "page").string()) + " && QV_SERVICE=" +
                                    testing_support::quoted(service_file.string()) +
                                    " NODE_ENV=production node_modules/.bin/vite build --logLevel error --outDir " +
                                    testing_support::quoted(out.string()) + " --emptyOutDir 2>&1");
  ASSERT_EQ(built.status, 0) << built.out;
}

shell::PageSource pages_from(const fs::path& folder) {
  return [folder](std::string_view path) -> std::optional<assets::File> {
    std::string name(path == "/" ? "/index.html" : path);
    auto file = folder / name.substr(1);
    if (name.find("..") != std::string::npos || !fs::is_regular_file(file)) return std::nullopt;
    auto type = name.ends_with(".html") ? "text/html"
                : name.ends_with(".js") ? "text/javascript"
                : name.ends_with(".css") ? "text/css"
                : name.ends_with(".svg") ? "image/svg+xml"
                : name.ends_with(".woff2") ? "font/woff2"
                                           : "application/octet-stream";
    return assets::File{name, testing_support::read_file(file), type};
  };
}

// A browser that only writes down each address it is asked to open.
fs::path install_stand_in_browser(const fs::path& scratch) {
  auto opened = scratch / "opened.txt";
  auto script = scratch / "stand-in-browser";
  testing_support::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + testing_support::quoted(opened.string()) + "\n");
  fs::permissions(script, fs::perms::owner_all);
  testing_support::handle_schemes("stand-in-browser",
                                  "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" + script.string() +
                                      " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
                                  {"http", "https"});
  return opened;
}

// Runs a script in the main window's page and hands its answer, as text, to `then`.
void evaluate(WebKitWebView* view, const std::string& script, std::function<void(std::string)> then) {
  auto* kept = new std::function<void(std::string)>(std::move(then));
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::string)>> then(static_cast<std::function<void(std::string)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::string text;
        if (value) {
          char* chars = jsc_value_to_string(value);
          text = chars;
          g_free(chars);
          g_object_unref(value);
        } else {
          g_error_free(error);
        }
        (*then)(text);
      },
      kept);
}

// The scenario, moved on every poll until the page shows the signed-in window.
struct Scenario {
  fs::path opened;
  WebKitWebView* view = nullptr;
  bool clicked = false;
  bool link_sent = false;
  bool busy = false;  // a script is running in the page
  std::string hand_off;
  std::string link;
  std::string cortel;
  std::optional<process::Child> gio;

  void step() {
    if (busy || !view) return;
    if (!clicked) {
      // A person presses "Use your browser" once the sign-in screen is there.
      run(R"((() => {
        const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Use your browser');
        if (!button) return 'waiting';
        button.click();
        return 'clicked';
      })())",
          [this](const std::string& answer) { clicked = answer == "clicked"; });
      return;
    }
    if (!link_sent) {
      auto addresses = testing_support::read_file(opened);
      if (addresses.empty()) return;
      hand_off = addresses.substr(0, addresses.find('\n'));
      // The browser follows the hand-off; the service sends it back to the app's link.
      auto followed = testing_support::run(
          "node -e 'fetch(process.argv[1], {redirect: \"manual\"}).then((r) => process.stdout.write(r.headers.get(\"location\") ?? \"\"))' " +
          testing_support::quoted(hand_off));
      link = followed.out;
      link_sent = true;
      // Not waited for here: the second start of the program hands the link over to this one,
      // whose loop must keep running to take it.
      auto started = process::Child::start("gio", {"open", link}, {});
      if (started) gio.emplace(std::move(*started));
      else ADD_FAILURE() << "could not start gio: " << started.error();
      return;
    }
    run("document.querySelector('.cortel-name')?.textContent ?? ''", [this](const std::string& answer) {
      cortel = answer;
      if (!cortel.empty()) shell::quit();
    });
  }

  void run(const std::string& script, std::function<void(std::string)> then) {
    busy = true;
    evaluate(view, script, [this, then = std::move(then)](std::string answer) {
      busy = false;
      then(std::move(answer));
    });
  }
};

TEST(BrowserSignIn, TheSystemBrowserAndAQuillonLinkSignThePageIn) {
  testing_support::Scratch scratch;
  LoopbackService service;
  ASSERT_NO_FATAL_FAILURE(service.start());
  ASSERT_NO_FATAL_FAILURE(build_page(service, scratch / "page", scratch.path()));
  testing_support::register_link_handler(source_dir(), build_dir() / "app/hallmere");

  Scenario scenario;
  scenario.opened = install_stand_in_browser(scratch.path());
  shell::Options options;
  options.pages = pages_from(scratch / "page");
  options.ready = [&scenario](App&, shell::GtkDesktop& desktop) { scenario.view = desktop.view("main"); };
  g_timeout_add(kPollMs, [](gpointer data) -> gboolean {
    static_cast<Scenario*>(data)->step();
    return G_SOURCE_CONTINUE;
  }, &scenario);
  g_timeout_add_seconds(kLimitSeconds, [](gpointer) -> gboolean {
    ADD_FAILURE() << "the page did not sign in in time";
    shell::quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  char name[] = "sign_in_browser_test";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(shell::run(1, argv, options), 0);
  if (scenario.gio) scenario.gio->wait();

  // The browser got the service's hand-off page with a proof and a state, never the verifier.
  EXPECT_TRUE(scenario.hand_off.starts_with(service.api + "/v1/auth/desktop-handoff?redirect_uri=quillon%3A%2F%2Fauth%2Fcallback&state="))
      << scenario.hand_off;
  EXPECT_NE(scenario.hand_off.find("&code_challenge_method=S256"), std::string::npos) << scenario.hand_off;
  EXPECT_EQ(scenario.hand_off.find("verifier"), std::string::npos) << scenario.hand_off;
  EXPECT_TRUE(scenario.link.starts_with("quillon://auth/callback?code=")) << scenario.link;
  EXPECT_EQ(scenario.cortel, "Maya’s cortel");
}

}  // namespace
