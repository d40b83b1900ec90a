// Files dragged onto the real program's window from another program: a native X drag
// (tests/support/drag-source, pressed and moved by xdotool, and let go only once the page shows
// that the drag reached it) of a file, a folder and a path that is gone. The window takes such a
// drag itself and tells the page. While the add sheet is open the page lets a drop beside the
// sheet go: the window stays on its page, the sheet stays open, nothing is read or uploaded; a
// drop on the sheet's drop zone joins its chosen files. With the sheet closed the veil shows, the
// file is read in slices and uploaded to the loopback service. The folder and the gone path are
// refused with the page's sentences.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "app/process/child.hpp"
#include "app/shell/application.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;

constexpr int kLimitSeconds = 240;
// Polls (of 250 ms) to wait for what a drop leads to before the test keeps what the page saw.
constexpr int kWaitPolls = 240;
// Polls to wait, with the button held, for the page to show the drag before it is let go.
constexpr int kHoldPolls = 60;
// The last toast of a drop that held a gone path: shown once the dropped file was read.
constexpr const char* kUnreadToast = "so it wasn’t added.";

// Writes down, from here on, what the window told the page of file drags, the page's calls for
// dropped files, drops the page itself saw, whether the veil showed and the toasts it showed.
// `freshSeen()` starts a new record and remembers the address.
constexpr const char* kWatch = R"((() => {
  if (!document.querySelector('[role=dialog]')) return 'waiting';
  window.freshSeen = () => {
    window.seen = { events: [], calls: [], drops: 0, veil: false, toasts: [] };
    window.before = location.href;
    return 'done';
  };
  document.addEventListener('quillon:native', (e) => {
    const m = JSON.parse(e.detail);
    if (m.kind !== 'event') return;
    if (m.event === 'file-drag') window.seen.events.push(m.payload ? 'over' : 'gone');
    if (m.event === 'files-dropped') window.seen.events.push({
      files: m.payload.files.map((f) => [f.name, f.size, f.type]),
      refused: m.payload.refused.map((r) => [r.name, r.why]) });
  });
  document.addEventListener('quillon:call', (e) => {
    const c = JSON.parse(e.detail);
    if (c.cmd.startsWith('dropped_') && !window.seen.calls.includes(c.cmd)) window.seen.calls.push(c.cmd);
  });
  window.addEventListener('drop', () => { window.seen.drops += 1; }, true);
  new MutationObserver((records) => {
    for (const record of records) for (const node of record.addedNodes) {
      if (!(node instanceof Element)) continue;
      const has = (selector) => node.matches(selector) ? node : node.querySelector(selector);
      if (has('[data-view="Drop to add"]')) window.seen.veil = true;
      const toast = has('[data-sonner-toast]');
      if (toast && !window.seen.toasts.includes(toast.textContent)) window.seen.toasts.push(toast.textContent);
    }
  }).observe(document.body, { childList: true, subtree: true });
  return window.freshSeen();
})())";

// What a phase saw, once its drop was handled: with the sheet open once the dropped file was let
// go, with it closed once the file was read.
constexpr const char* kSeen = R"(JSON.stringify({ ...window.seen, moved: location.href !== window.before,
  sheet: document.querySelector('[role=dialog]') !== null,
  chosen: [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Add 1 file'),
  read: [...document.querySelectorAll('[role=log] *')].some((e) => e.textContent.trim() === 'Read plan.txt') }))";

// The middle of the sheet's drop zone, in the page's pixels, once the last drop's record is
// started afresh.
constexpr const char* kZone = R"((() => {
  const zone = document.querySelector('.drop-zone')?.getBoundingClientRect();
  if (!zone) return 'waiting';
  window.freshSeen();
  return `${Math.round(zone.x + zone.width / 2)} ${Math.round(zone.y + zone.height / 2)}`;
})())";

// What the page shows of a drag over the window before it may be let go: beside the open sheet
// the window's word that a file drag is over it, with the sheet closed the veil.
constexpr const char* kDragHeard = "window.seen.events.includes('over') ? 'done' : 'waiting'";
constexpr const char* kVeilShown = "window.seen.veil ? 'done' : 'waiting'";

struct Scenario {
  std::string token;
  process::Child* source = nullptr;
  int source_x = 0;
  int source_y = 0;
  std::string source_said;  // what the drag source printed since the last drag began
  int waited = 0;           // polls since the last drag's moves ended
  PageScripts page;
  int stage = 0;
  std::optional<process::Child> xdotool;
  std::string with_sheet;     // what the page saw of the drop beside the open add sheet
  std::string on_zone;        // on the sheet's drop zone
  std::string without_sheet;  // and with the sheet closed
  std::optional<std::pair<int, int>> zone;  // the middle of the drop zone in the page

  // Runs xdotool with `actions` and moves on to `next`; its end is waited for by `moved`.
  void xdo(const std::string& actions, int next) {
    auto started = process::Child::start("/bin/sh", {"-c", "xdotool " + actions}, {});
    if (!started) {
      ADD_FAILURE() << "could not start xdotool: " << started.error();
      shell::quit();
      return;
    }
    xdotool.emplace(std::move(*started));
    stage = next;
  }

  // Presses on the drag source and carries the files in small moves to the point `at` of the page
  // (by default to its left, on the sheet's shade while it is open), where the button stays held.
  void drag(int next, std::pair<int, int> at = {60, 400}) {
    int left = 0;
    int top = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(page.view)), &left, &top);
    int to_x = left + at.first;
    int to_y = top + at.second;
    std::ostringstream moves;
    moves << "mousemove " << source_x << ' ' << source_y << " sleep 0.3 mousedown 1 sleep 0.3";
    for (int part = 1; part <= 6; ++part) {
      moves << " mousemove " << source_x + (to_x - source_x) * part / 6 << ' ' << source_y + (to_y - source_y) * part / 6 << " sleep 0.2";
    }
    moves << " mousemove " << to_x + 2 << ' ' << to_y + 2;
    source_said.clear();
    xdo(moves.str(), next);
  }

  void moved(int next) {
    auto ended = xdotool->ended();
    if (ended && !ended->has_value()) return;
    xdotool->wait();
    xdotool.reset();
    waited = 0;
    stage = next;
  }

  // Lets the held drag go once the page shows it (`shown` answers "done"). A drag that ended
  // without a drop, or that the page never shows, fails the test and is let go all the same.
  void release_when(const char* shown, int next) {
    source_said += read_available(*source);
    ++waited;
    page.run(shown, [this, shown, next](const std::string& answer) {
      if (answer == "done") return xdo("mouseup 1", next);
      if (source_said.find("dragged") == std::string::npos && waited <= kHoldPolls) return;
      ADD_FAILURE() << "the page did not show the drag held over the window (" << shown << "), its source said: " << source_said;
      xdo("mouseup 1", next);
    });
  }

  // Waits until the page's record holds the drop and every one of `handled` (the toasts and the
  // drop's effect come in their own turns), or until a while passed, then keeps what it saw and
  // moves on.
  void settle(std::vector<std::string> handled, std::string& into, int next) {
    ++waited;
    page.run(kSeen, [this, handled, &into, next](const std::string& answer) {
      bool dropped = answer.find("\"files\":") != std::string::npos;
      bool all = std::ranges::all_of(handled, [&answer](const std::string& one) { return answer.find(one) != std::string::npos; });
      if (!(dropped && all) && waited < kWaitPolls) return;
      into = answer;
      stage = next;
    });
  }

  void step() {
    switch (stage) {
      case 0:
        return step_on(page, stage, 0, sign_in_script(token, "#/home"));
      case 1:
        return step_on(page, stage, 1, press("Add files or links"));
      case 2:
        return step_on(page, stage, 2, kWatch);
      case 3:
        return drag(4);
      case 4:
        return moved(5);
      case 5:
        return release_when(kDragHeard, 6);
      case 6:
        return moved(7);
      case 7:
        return settle({"\"dropped_release\""}, with_sheet, 8);
      case 8:
        page.run(kZone, [this](const std::string& answer) {
          std::istringstream read(answer);
          int x = 0, y = 0;
          if (!(read >> x >> y)) return;
          zone = {x, y};
          stage = 9;
        });
        return;
      case 9:
        return drag(10, *zone);
      case 10:
        return moved(11);
      case 11:
        return release_when(kDragHeard, 12);
      case 12:
        return moved(13);
      case 13:
        return settle({"\"chosen\":true", kUnreadToast}, on_zone, 14);
      case 14:
        return step_on(page, stage, 14, press("Close", "document.querySelector('[role=dialog]')"));
      case 15:
        return step_on(page, stage, 15, "document.querySelector('[role=dialog]') ? 'waiting' : window.freshSeen()");
      case 16:
        return drag(17);
      case 17:
        return moved(18);
      case 18:
        return release_when(kVeilShown, 19);
      case 19:
        return moved(20);
      case 20:
        return settle({"\"read\":true", kUnreadToast}, without_sheet, 21);
      case 21:
        shell::quit();
        stage = 22;
        return;
    }
  }
};

TEST(DropOnTheWindow, FilesFromAnotherProgramGoToTheSheetsZoneOrTheVeilAndNowhereElse) {
  testing_support::Scratch scratch;
  LoopbackService service;
  Scenario scenario;
  ASSERT_NO_FATAL_FAILURE(serve_signed_in(service, scratch.path(), scenario.token));
  auto file = scratch / "plan.txt";
  testing_support::write_file(file, "The venue is booked for Friday.\n");
  auto folder = scratch / "Photos";
  std::filesystem::create_directory(folder);
  testing_support::write_file(folder / "inside.txt", "Not dropped.\n");
  auto gone = scratch / "gone.txt";

  // The drag source sits in the screen's lower right corner, clear of the program's window.
  auto source = process::Child::start((source_dir() / "tests" / "support" / "drag-source").string(),
                                      {file.string(), "1440", "840", folder.string(), gone.string()}, {.pipe_output = true});
  ASSERT_TRUE(source) << source.error();
  std::istringstream ready(first_line(*source, 30));
  std::string word;
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(ready >> word >> x >> y >> width >> height && word == "ready") << "the drag source did not show itself";
  scenario.source = &*source;
  scenario.source_x = x + width / 2;
  scenario.source_y = y + height / 2;

  EXPECT_EQ(run_program(scratch / "page", scenario.page, [&scenario] { scenario.step(); },
                        "the drags onto the window did not end in time", kLimitSeconds),
            0);

  // Both times the window told the page of the drag and handed it the file, the folder and the
  // gone path refused by name; the page itself never saw a drop.
  constexpr const char* kEvents =
      R"("events":["over","gone",{"files":[["plan.txt",32,"text/plain"]],"refused":[["Photos","folder"],["gone.txt","unreadable"]]}])";
  constexpr const char* kToasts =
      R"("toasts":["A folder can’t be added this way. Open it and drop the files inside.","Quillon couldn’t read gone.txt, so it wasn’t added."])";
  // Beside the open sheet: no veil, the file let go unread, the window on its page, the sheet open.
  EXPECT_EQ(scenario.with_sheet, std::string("{") + kEvents +
                                     R"(,"calls":["dropped_release"],"drops":0,"veil":false,"toasts":[],"moved":false,"sheet":true,)"
                                     R"("chosen":false,"read":false})");
  // On its drop zone: the file read in and handed to the zone as a drop, and nothing sent yet.
  EXPECT_EQ(scenario.on_zone, std::string("{") + kEvents + R"(,"calls":["dropped_read","dropped_release"],"drops":1,"veil":false,)" +
                                  kToasts + R"(,"moved":false,"sheet":true,"chosen":true,"read":false})");
  // With the sheet closed: the veil, and the file read in.
  EXPECT_EQ(scenario.without_sheet, std::string("{") + kEvents + R"(,"calls":["dropped_read","dropped_release"],"drops":0,"veil":true,)" +
                                        kToasts + R"(,"moved":false,"sheet":false,"chosen":false,"read":true})");

  // Only the file was uploaded, whole, and only once: the sheet's chosen file was never added.
  auto requests = call(service, scenario.token, "GET", "/__fake/requests");
  auto created = requests.find("\"route\":\"createUpload\"");
  ASSERT_NE(created, std::string::npos) << requests;
  EXPECT_EQ(requests.find("\"route\":\"createUpload\"", created + 1), std::string::npos) << requests;
  auto upload = requests.substr(created, requests.find("{\"origin\":", created) - created);
  EXPECT_EQ(member(upload, "fileName"), "plan.txt") << upload;
  EXPECT_NE(upload.find("\"bytes\":32"), std::string::npos) << upload;
  EXPECT_EQ(requests.find("inside.txt"), std::string::npos);
  EXPECT_EQ(requests.find("\"route\":\"addLink\""), std::string::npos);
}

}  // namespace
