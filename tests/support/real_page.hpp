// The pieces of a test that runs the built page in the real program: the loopback service on a
// free port (tests/support/loopback_service.hpp), the page built for its address, that build
// served as the program's pages (tests/support/page_folder.hpp), a stand-in browser that writes
// down every address it is handed, and running a script in a window's page.
#pragma once

#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/process/child.hpp"
#include "app/shell/application.hpp"
#include "tests/support/desktop_entries.hpp"
#include "tests/support/loopback_service.hpp"
#include "tests/support/page_folder.hpp"
#include "tests/support/release_folder.hpp"
#include "tests/support/testing.hpp"

namespace testing_support::real_page {

using loopback::build_dir;
using loopback::call;
using loopback::first_line;
using loopback::LoopbackService;
using loopback::member;
using loopback::read_available;
using loopback::source_dir;

// The page built as `make` builds it, but for the loopback service's address. Tests run side by
// side each build into a folder of their own, so Vite's one-build-per-project lock is passed by.
inline void build_page(const LoopbackService& service, const std::filesystem::path& out, const std::filesystem::path& scratch) {
  auto service_file = scratch / "service.json";
  write_file(service_file, R"({"api": ")" + service.api + R"(", "connect": ")" + service.api + R"(/connect", "aiToolHost": "127.0.0.1", "downloads": ")" + service.api +
                               R"(/downloads", "updaterPublicKey": ""})");
  auto built = run("cd " + quoted((source_dir() / "page").string()) + " && QV_SERVICE=" + quoted(service_file.string()) +
                   " NODE_ENV=production node_modules/.bin/vite build --logLevel error --outDir " + quoted(out.string()) +
                   " --emptyOutDir --bypass-lock 2>&1");
  ASSERT_EQ(built.status, 0) << built.out;
}

// The loopback service started, the page built for it into `scratch`/page, and Maya's token.
inline void serve_signed_in(LoopbackService& service, const std::filesystem::path& scratch, std::string& token) {
  ASSERT_NO_FATAL_FAILURE(service.start());
  ASSERT_NO_FATAL_FAILURE(build_page(service, scratch / "page", scratch));
  auto session = service.steer("sessions", R"({"email": "maya@example.com"})");
  token = member(session, "token");
  ASSERT_FALSE(token.empty()) << session;
}

// A page script that signs the page in with `token` and opens `hash`; answers "signed".
inline std::string sign_in_script(const std::string& token, const std::string& hash) {
  return "localStorage.setItem('qv.desktop.session', '" + token + "'); location.hash = '" + hash + "'; location.reload(); 'signed'";
}

// A page script that clicks the button of that text or name once it is there and enabled;
// answers "pressed", else "waiting".
inline std::string press(const std::string& text, const std::string& within = "document") {
  return "(() => { const b = [...(" + within + ")?.querySelectorAll('button') ?? []].find((b) => b.textContent.trim() === '" + text +
         "' || b.getAttribute('aria-label') === '" + text + "'); if (!b || b.disabled) return 'waiting'; b.click(); return 'pressed'; })()";
}

// A browser that only writes down each address it is asked to open; gives the file it writes to.
inline std::filesystem::path install_stand_in_browser(const std::filesystem::path& scratch) {
  auto opened = scratch / "opened.txt";
  auto script = scratch / "stand-in-browser";
  write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + quoted(opened.string()) + "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  handle_schemes("stand-in-browser",
                 "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" + script.string() +
                     " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
                 {"http", "https"});
  return opened;
}

// Runs a script in a window's page and hands its answer, as text, to `then`.
inline void evaluate(WebKitWebView* view, const std::string& script, std::function<void(std::string)> then) {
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

// Runs `script` in `view` again and again, running the main loop between, until it answers
// something other than "" or "waiting"; gives that answer, or "" when `limit` ran out.
inline std::string answer_of(WebKitWebView* view, const std::string& script,
                             std::chrono::seconds limit = std::chrono::seconds(30)) {
  std::optional<std::string> answer;
  bool asking = false;
  auto until = std::chrono::steady_clock::now() + limit;
  while (!(answer && *answer != "" && *answer != "waiting") && std::chrono::steady_clock::now() < until) {
    if (!asking) {
      asking = true;
      evaluate(view, script, [&](std::string text) {
        answer = std::move(text);
        asking = false;
      });
    }
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  // A script still running when the time ran out answers into nothing.
  while (asking) g_main_context_iteration(nullptr, TRUE);
  return answer && *answer != "waiting" ? *answer : "";
}

// Signs both windows in with `token`: the token goes into the storage both pages share, and the
// quick bar's page starts again to find it. False (with the test failed) when it did not sign in.
inline bool sign_in_quick_bar(WebKitWebView* main, WebKitWebView* pip, const std::string& token) {
  auto signed_in = answer_of(main, "document.readyState === 'complete' ? (localStorage.setItem('qv.desktop.session', '" + token +
                                       "'), 'signed') : 'waiting'");
  EXPECT_EQ(signed_in, "signed");
  evaluate(pip, "location.reload(); 'again'", [](std::string) {});
  auto ready = answer_of(pip, "document.querySelector('[data-view=\"Quick bar\"]') ? 'ready' : 'waiting'", std::chrono::seconds(60));
  EXPECT_EQ(ready, "ready") << "the quick bar did not sign in";
  return ready == "ready";
}

// Runs scripts in a page one at a time: a poll that comes while one is running does nothing.
struct PageScripts {
  WebKitWebView* view = nullptr;
  // The program's windows, for a test that reaches another window's page.
  hallmere::shell::GtkDesktop* desktop = nullptr;
  bool busy = false;

  bool ready() const { return view && !busy; }

  void run(const std::string& script, std::function<void(std::string)> then) {
    busy = true;
    evaluate(view, script, [this, then = std::move(then)](std::string answer) {
      busy = false;
      then(std::move(answer));
    });
  }
};

// A scenario's step: runs its script and moves `stage` on from `from` once the script answers
// "pressed", "signed" or "done"; any other answer leaves it to be tried again on the next poll.
inline void step_on(PageScripts& page, int& stage, int from, const std::string& script) {
  page.run(script, [&stage, from](const std::string& answer) {
    stage = answer == "pressed" || answer == "signed" || answer == "done" ? from + 1 : from;
  });
}

// A scenario's last step: runs its script until it answers something other than "waiting", keeps
// that answer in `into` and quits the program.
inline void finish_with(PageScripts& page, const std::string& script, std::string& into) {
  page.run(script, [&into](const std::string& answer) {
    if (answer == "waiting") return;
    into = answer;
    hallmere::shell::quit();
  });
}

// Signing in through the system browser, a step at a time: the person presses "Use your
// browser", the stand-in browser writes down the hand-off address, the test follows it at the
// loopback service as the browser would, and `gio open` hands the quillon: link that comes back
// to the running program (through a second start of the built program, as the desktop does).
struct BrowserHandOff {
  std::filesystem::path opened;  // the stand-in browser's list (install_stand_in_browser)
  bool clicked = false;
  bool link_sent = false;
  std::string hand_off;
  std::string link;
  std::optional<hallmere::process::Child> gio;

  // One step; true once the link is on its way to the program.
  bool step(PageScripts& page) {
    if (!clicked) {
      page.run(R"((() => {
        const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Use your browser');
        if (!button) return 'waiting';
        button.click();
        return 'clicked';
      })())",
          [this](const std::string& answer) { clicked = answer == "clicked"; });
      return false;
    }
    if (link_sent) return true;
    auto addresses = read_file(opened);
    if (addresses.empty()) return false;
    hand_off = addresses.substr(0, addresses.find('\n'));
    auto followed = run(
        "node -e 'fetch(process.argv[1], {redirect: \"manual\"}).then((r) => process.stdout.write(r.headers.get(\"location\") ?? \"\"))' " +
        testing_support::quoted(hand_off));
    link = followed.out;
    link_sent = true;
    // Not waited for here: the second start of the program hands the link over to this one,
    // whose loop must keep running to take it.
    auto started = hallmere::process::Child::start("gio", {"open", link}, {});
    if (started) gio.emplace(std::move(*started));
    else ADD_FAILURE() << "could not start gio: " << started.error();
    return true;
  }

  void finish() {
    if (gio) gio->wait();
  }
};

// Runs the program, as if it lay in the build's release folder, with a page build as its pages;
// `step` is called every `poll_ms` while no
// script runs in the main window's page, until something quits the program. When `limit_seconds`
// pass first, the test fails with `late` and the program quits. `ready`, when given, is called
// with the program before the first step; `adjust` may change the program's options (a stand-in
// notifier, say). Gives the program's exit status.
inline int run_program(const std::filesystem::path& pages, PageScripts& scripts, std::function<void()> step,
                       const std::string& late, int limit_seconds = 90, guint poll_ms = 250,
                       std::function<void(hallmere::App&)> ready = {},
                       const std::function<void(hallmere::shell::Options&)>& adjust = {}) {
  struct Poll {
    PageScripts& scripts;
    std::function<void()> step;
    std::string late;
  } poll{scripts, std::move(step), late};
  use_release_folder();
  hallmere::shell::Options options;
  options.pages = pages_from(pages);
  options.ready = [&scripts, &ready](hallmere::App& app, hallmere::shell::GtkDesktop& desktop) {
    if (ready) ready(app);
    scripts.desktop = &desktop;
    scripts.view = desktop.view("main");
  };
  if (adjust) adjust(options);
  auto polling = g_timeout_add(poll_ms, [](gpointer data) -> gboolean {
    auto* poll = static_cast<Poll*>(data);
    if (poll->scripts.ready()) poll->step();
    return G_SOURCE_CONTINUE;
  }, &poll);
  auto limit = g_timeout_add_seconds(limit_seconds, [](gpointer data) -> gboolean {
    ADD_FAILURE() << static_cast<Poll*>(data)->late;
    hallmere::shell::quit();
    return G_SOURCE_REMOVE;
  }, &poll);
  char name[] = "real_page_test";
  char* argv[] = {name, nullptr};
  int status = hallmere::shell::run(1, argv, options);
  g_source_remove(polling);
  if (g_main_context_find_source_by_id(nullptr, limit)) g_source_remove(limit);
  return status;
}

}  // namespace testing_support::real_page
