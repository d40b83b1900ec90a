// A file dragged onto the real program's window from another program while the add sheet is open:
// a native X drag (tests/support/drag-source, pressed and moved by xdotool) reaches the page,
// which refuses it: no drop, the window stays on its page, the sheet stays open, nothing is
// uploaded.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "app/process.hpp"
#include "app/shell/application.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;

constexpr int kLimitSeconds = 150;
// A drag the X server lost on a loaded machine is tried again, this many times in all.
constexpr int kDrags = 3;

// Writes down, after the page had its say, the first time a drag moved over the window and
// every drop, and where the window was before them.
constexpr const char* kWatchDrags = R"((() => {
  if (!document.querySelector('[role=dialog]')) return 'waiting';
  window.before = location.href;
  window.over = null;
  window.drops = [];
  window.addEventListener('dragover', (e) => {
    // WebKitGTK offers another program's file as its address (text/uri-list), not as "Files".
    const types = e.dataTransfer.types;
    window.over ??= { file: types.includes('Files') || types.includes('text/uri-list'), prevented: e.defaultPrevented, effect: e.dataTransfer.dropEffect };
  });
  window.addEventListener('drop', (e) => window.drops.push([...e.dataTransfer.types]));
  return 'done';
})())";

struct Scenario {
  std::string token;
  process::Child* source = nullptr;
  int source_x = 0;
  int source_y = 0;
  std::string source_said;  // what the drag source printed after it was ready
  int waited = 0;           // polls since the last drag's moves ended
  PageScripts page;
  int stage = 0;
  int drags = 0;
  std::optional<process::Child> xdotool;
  std::string outcome;  // the drops the page heard, where it is and whether the sheet is open

  // Presses on the drag source and carries the file in small moves to the left of the window,
  // on the sheet's shade, where it is let go.
  void drag() {
    int left = 0;
    int top = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(page.view)), &left, &top);
    int to_x = left + 60;
    int to_y = top + 400;
    std::ostringstream moves;
    moves << "mousemove " << source_x << ' ' << source_y << " sleep 0.3 mousedown 1 sleep 0.3";
    for (int part = 1; part <= 6; ++part) {
      moves << " mousemove " << source_x + (to_x - source_x) * part / 6 << ' ' << source_y + (to_y - source_y) * part / 6 << " sleep 0.2";
    }
    moves << " mousemove " << to_x + 4 << ' ' << to_y + 4 << " sleep 0.5 mouseup 1 sleep 0.5";
    auto started = process::Child::start("/bin/sh", {"-c", "xdotool " + moves.str()}, {});
    if (!started) {
      ADD_FAILURE() << "could not start xdotool: " << started.error();
      shell::quit();
      return;
    }
    xdotool.emplace(std::move(*started));
    ++drags;
    stage = 4;
  }

  void step() {
    switch (stage) {
      case 0:
        return step_on(page, stage, 0, sign_in_script(token, "#/home"));
      case 1:
        return step_on(page, stage, 1, press("Add files or links"));
      case 2:
        return step_on(page, stage, 2, kWatchDrags);
      case 3:
        return drag();
      case 4: {
        auto ended = xdotool->ended();
        if (ended && !ended->has_value()) return;
        xdotool->wait();
        xdotool.reset();
        waited = 0;
        stage = 5;
        return;
      }
      case 5:
        // The drag is over once its source says so; one the X server never started is tried
        // again after a while.
        source_said += read_available(*source);
        if (source_said.find("dragged") == std::string::npos && ++waited < 60) return;
        page.run("JSON.stringify({ over: window.over, drops: window.drops, moved: location.href !== window.before,"
                 " sheet: document.querySelector('[role=dialog]') !== null })",
                 [this](const std::string& answer) {
                   if (answer.find("\"over\":null") != std::string::npos && drags < kDrags) {
                     stage = 3;
                     return;
                   }
                   outcome = answer;
                   shell::quit();
                 });
        return;
    }
  }
};

TEST(DropOnTheWindow, AFileDraggedInWhileTheAddSheetIsOpenLeavesThePageAndUploadsNothing) {
  testing_support::Scratch scratch;
  LoopbackService service;
  Scenario scenario;
  ASSERT_NO_FATAL_FAILURE(serve_signed_in(service, scratch.path(), scenario.token));
  auto file = scratch / "plan.txt";
  testing_support::write_file(file, "The venue is booked for Friday.\n");

  // The drag source sits in the screen's lower right corner, clear of the program's window.
  auto source = process::Child::start((source_dir() / "tests" / "support" / "drag-source").string(), {file.string(), "1440", "840"},
                                      {.pipe_output = true});
  ASSERT_TRUE(source) << source.error();
  std::istringstream ready(first_line(*source, 30));
  std::string word;
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(ready >> word >> x >> y >> width >> height && word == "ready") << "the drag source did not show itself";
  scenario.source = &*source;
  scenario.source_x = x + width / 2;
  scenario.source_y = y + height / 2;

  EXPECT_EQ(run_program(scratch / "page", scenario.page, [&scenario] { scenario.step(); },
                        "the drag onto the window did not end in time", kLimitSeconds),
            0);
  // The page refused the file as it passed over (no drop effect), so the window took no drop.
  EXPECT_EQ(scenario.outcome, R"({"over":{"file":true,"prevented":true,"effect":"none"},"drops":[],"moved":false,"sheet":true})");
  EXPECT_NE(scenario.source_said.find("dragged"), std::string::npos);
  auto requests = call(service, scenario.token, "GET", "/__fake/requests");
  for (const auto* route : {"uploadSource", "createUpload", "addLink"}) {
    EXPECT_EQ(requests.find(std::string("\"route\":\"") + route + "\""), std::string::npos) << route;
  }
}

}  // namespace
