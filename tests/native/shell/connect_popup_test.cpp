// Connecting an outside app in the real program: the built page, built for the loopback service,
// signed in with a token the service hands out, connects Gmail. The service's stand-in kit loads
// as a frame in the page, opens its consent page, which the program shows as a popup window of
// its own; the popup's "connect" reaches the page through the frame, and the page shows Gmail
// connected. The popup opens over the middle of the app's window. Neither the frame nor the popup
// reaches the program's bridge, and the popup's tries at a file: and a custom-scheme address load
// nothing and reach no browser.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/shell/application.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 120;

// Gmail, not yet connected, in Maya's personal cortel.
constexpr const char* kGmailOff = R"({"set": {"connectors": [{
  "id": "00000000-0000-4000-8000-000000000701", "app": "gmail", "name": "Gmail", "status": "off",
  "syncedAt": null, "items": "", "note": "", "areas": [], "connectedBy": null,
  "counts": {"sources": 0, "memories": 0, "toCheck": 0}, "lastSync": null}]}})";

struct Scenario {
  std::string token;
  PageScripts page;
  enum class Stage { load, listening, connecting, done } stage = Stage::load;
  std::string reports;

  void step() {
    switch (stage) {
      case Stage::load:
        // Signed in with the service's token, on the apps tab.
        page.run("(() => { if (document.readyState !== 'complete') return 'waiting';"
                 " localStorage.setItem('qv.desktop.session', '" + token + "');"
                 " location.hash = '#/settings/apps'; location.reload(); return 'loading'; })()",
                 [this](const std::string& answer) {
                   if (answer == "loading") stage = Stage::listening;
                 });
        return;
      case Stage::listening:
        page.run(R"((() => {
          const row = document.querySelector('.settings-row[data-app="gmail"] button');
          if (!row) return 'waiting';
          window.kitHeard = [];
          window.addEventListener('message', (event) => window.kitHeard.push(event.data));
          row.click();
          return 'clicked';
        })())",
                 [this](const std::string& answer) {
                   if (answer == "clicked") stage = Stage::connecting;
                 });
        return;
      case Stage::connecting:
        page.run(R"((() => {
          const connected = document.body.textContent.includes('Gmail is connected. Bringing it in…');
          const bridge = (window.kitHeard || []).filter((message) => message && message.type === 'bridge');
          if (!connected || bridge.length < 2) return '';
          return JSON.stringify(bridge.map((message) => [message.page, message.answered]).sort());
        })())",
                 [this](const std::string& answer) {
                   if (answer.empty()) return;
                   reports = answer;
                   stage = Stage::done;
                   shell::quit();
                 });
        return;
      case Stage::done:
        return;
    }
  }
};

// Where a window the program shows over another one landed, as the X server has it when it maps.
struct Placed {
  GdkRectangle window{};
  GdkRectangle over{};  // the window it was opened over
  bool seen = false;
};

GdkRectangle on_screen(GtkWidget* widget) {
  GdkWindow* native = gtk_widget_get_window(widget);
  GdkRectangle at{};
  gdk_window_get_origin(native, &at.x, &at.y);
  at.width = gdk_window_get_width(native);
  at.height = gdk_window_get_height(native);
  return at;
}

// Notes the first window opened over another one (a popup) once it is on the screen.
gboolean note_popup(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
  auto* placed = static_cast<Placed*>(data);
  GtkWidget* widget = GTK_WIDGET(g_value_get_object(&params[0]));
  GtkWindow* over = GTK_IS_WINDOW(widget) ? gtk_window_get_transient_for(GTK_WINDOW(widget)) : nullptr;
  if (!over || placed->seen) return TRUE;
  placed->window = on_screen(widget);
  placed->over = on_screen(GTK_WIDGET(over));
  placed->seen = true;
  return TRUE;
}

int middle(int start, int length) { return start + length / 2; }

TEST(ConnectPopup, TheKitsPopupOpensInTheProgramAndItsConnectReachesThePageWithoutTheBridge) {
  testing_support::Scratch scratch;
  LoopbackService service;
  ASSERT_NO_FATAL_FAILURE(service.start());
  ASSERT_NO_FATAL_FAILURE(build_page(service, scratch / "page", scratch.path()));
  auto opened = install_stand_in_browser(scratch.path());
  service.steer("settings", R"({"kitAnswers": "connect", "flags": {"agent_onboarding": false}})", "PATCH");
  service.steer("content", kGmailOff);
  auto session = service.steer("sessions", R"({"email": "maya@example.com"})");
  auto at = session.find("\"token\":\"");
  ASSERT_NE(at, std::string::npos) << session;
  Scenario scenario;
  scenario.token = session.substr(at + 9, session.find('"', at + 9) - at - 9);

  Placed placed;
  gulong hook = 0;
  EXPECT_EQ(run_program(
                scratch / "page", scenario.page, [&scenario] { scenario.step(); }, "the page did not show Gmail connected in time",
                kLimitSeconds, 250,
                [&](App&) { hook = g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, note_popup, &placed, nullptr); },
                [&service](shell::Options& options) { options.popup_origin = service.api; }),
            0);
  g_signal_remove_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), hook);
  // The popup opened over the middle of the app's window.
  ASSERT_TRUE(placed.seen) << "no popup was shown";
  EXPECT_NEAR(middle(placed.window.x, placed.window.width), middle(placed.over.x, placed.over.width), 1);
  EXPECT_NEAR(middle(placed.window.y, placed.window.height), middle(placed.over.y, placed.over.height), 1);
  // The frame and the popup each asked for the bridge, and nothing answered either.
  EXPECT_EQ(scenario.reports, R"([["consent",false],["kit",false]])");
  // Nothing went to the browser: not the popup, nor the addresses the popup tried.
  EXPECT_EQ(testing_support::read_file(opened), "");
  auto requests = service.steer("requests", "", "GET");
  EXPECT_NE(requests.find("/v1/connectors/gmail/connect"), std::string::npos);
}

}  // namespace
