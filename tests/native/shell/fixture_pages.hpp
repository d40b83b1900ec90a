// What the shell tests serve in place of the built page: one fixture page of this folder and
// the page's scripts it loads (the transport, or a bundle of page code), compiled from their
// TypeScript by the build.
#pragma once

#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/shell/application.hpp"
#include "app/shell/gtk_desktop.hpp"
#include "common/json.hpp"
#include "tests/support/release_folder.hpp"
#include "tests/support/testing.hpp"

namespace testing_support {

inline std::filesystem::path source_dir() { return std::getenv("QV_SOURCE_DIR"); }
inline std::filesystem::path build_dir() { return std::getenv("QV_BUILD_DIR"); }

inline hallmere::shell::PageSource fixture_pages(std::string page) {
  return [page](std::string_view path) -> std::optional<hallmere::assets::File> {
    // The page's scripts the build compiled for the fixtures: the transport and the bundles.
    if (path.ends_with(".js") && path.rfind('/') == 0)
      return hallmere::assets::File{std::string(path),
                                    read_file(build_dir() / "tests/native/shell/transport" / path.substr(1)),
                                    "text/javascript"};
    return hallmere::assets::File{"/index.html", read_file(source_dir() / "tests/native/shell" / page), "text/html"};
  };
}

// The fixture pages' "report" command: each report's name and value (JSON text, read as JSON
// where it is, else kept as text). Main thread.
inline void on_reports(hallmere::App& app, std::function<void(const std::string&, const common::json::Value&)> heard) {
  app.commands().main("report", {"name", "value"},
                      [heard = std::move(heard)](const hallmere::bridge::Call&, std::string name, std::string value) {
                        heard(name, common::json::parse(value).value_or(common::json::Value(value)));
                      });
}

// Runs the main loop until `done` holds or the time is up.
template <class Pred>
bool run_until(Pred done, std::chrono::seconds limit = std::chrono::seconds(15)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    ::usleep(2000);
  }
  return true;
}

struct Ended {
  int status = -1;
  bool timed_out = false;
};

// Runs the program with `options`, as if it lay in the build's release folder, until it quits: once start-up is over `ready` runs, then,
// from the main loop, `scenario`; when that answers true the program is asked to quit (a
// scenario that ends the program its own way answers false). After `limit_seconds` it is asked
// to quit whatever the scenario is doing.
inline Ended run_scenario(hallmere::shell::Options options, std::function<void(hallmere::App&, hallmere::shell::GtkDesktop&)> ready,
                          std::function<bool()> scenario, unsigned limit_seconds) {
  use_release_folder();
  options.ready = [&ready, &scenario](hallmere::App& app, hallmere::shell::GtkDesktop& desktop) {
    ready(app, desktop);
    g_idle_add(
        [](gpointer data) -> gboolean {
          if ((*static_cast<std::function<bool()>*>(data))()) hallmere::shell::quit();
          return G_SOURCE_REMOVE;
        },
        &scenario);
  };
  Ended ended;
  g_timeout_add_seconds(
      limit_seconds,
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        hallmere::shell::quit();
        return G_SOURCE_REMOVE;
      },
      &ended.timed_out);
  char name[] = "scenario";
  char* argv[] = {name, nullptr};
  ended.status = hallmere::shell::run(1, argv, std::move(options));
  return ended;
}

}  // namespace testing_support
