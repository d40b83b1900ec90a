// A document's original file in the real program: "Open file" opens a new window with the file's
// short-lived link after the link has come back (no click behind it any more), "Download" sends
// the page itself there; the program's window keeps its page and hands both links to the
// browser, here a stand-in that writes down what it is given.
// Runs under a virtual display on a private session bus (tests/support/with-display).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/shell/application.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 90;
constexpr const char* kSource = "00000000-0000-4000-8000-000000000600";
constexpr const char* kObject = "00000000-0000-4000-8000-000000000700";

// One memory read from a spreadsheet whose original file the service keeps.
std::string content() {
  const std::string area = R"({"id": "00000000-0000-4000-8000-000000000001", "slug": "work", "name": "Work", "color": "--a-product"})";
  const std::string person = R"({"id": "00000000-0000-4000-8000-000000000900", "name": "Maya Lindqvist", "short": "Maya", "initials": "ML", "color": "#e8642c"})";
  const std::string at = "2026-03-05T08:00:00Z";
  const std::string source = std::string(R"({"id": ")") + kSource +
                             R"(", "app": "drive", "kind": "document", "title": "Budget 2025.xlsx", "url": null, "author": null, "at": ")" +
                             at + R"(", "openLabel": "Open in Drive", "link": {"kind": "document", "sourceId": ")" + kSource + R"("}})";
  const std::string memory = R"({"id": "00000000-0000-4000-8000-000000000110", "kind": "fact", "text": "Travel is capped at 2,000 a quarter.", "state": "active", "provenance": "user_stated", "originLabel": "Typed note", "area": )" +
                             area + R"(, "project": null, "by": )" + person + R"(, "source": )" + source + R"(, "recordedAt": ")" + at +
                             R"(", "validFrom": ")" + at + R"(", "validTo": null, "replaces": null, "replacedBy": null, "dueAt": null})";
  return R"({"set": {"memories": [)" + memory + R"(], "originals": {")" + kSource + R"(": {"objectId": ")" + kObject +
         R"(", "name": "Budget 2025.xlsx", "contentType": "application/vnd.ms-excel", "bytes": 2048}}}})";
}

// The scenario, moved on every poll: sign the page in, open the document, press "Open file" and
// then "Download", each once the stand-in browser got what came before.
struct Scenario {
  fs::path opened;
  std::string token;
  PageScripts page;
  int stage = 0;
  std::string page_after;  // the page's address once both links were handed over

  void step() {
    auto handed = testing_support::read_file(opened);
    switch (stage) {
      case 0:
        page.run("localStorage.setItem('qv.desktop.session', " + quote(token) + "); location.hash = '#/doc/" + kSource +
                "'; location.reload(); 'signed'",
            [this](const std::string& answer) { stage = answer == "signed" ? 1 : 0; });
        return;
      case 1:
        page.run(press("Open file"), [this](const std::string& answer) { stage = answer == "pressed" ? 2 : 1; });
        return;
      case 2:
        if (handed.find("disposition=inline") == std::string::npos) return;
        page.run(press("Download"), [this](const std::string& answer) { stage = answer == "pressed" ? 3 : 2; });
        return;
      case 3:
        if (handed.find("disposition=attachment") == std::string::npos) return;
        page.run("location.href", [this](const std::string& answer) {
          page_after = answer;
          shell::quit();
        });
        return;
    }
  }

  static std::string quote(const std::string& text) { return "'" + text + "'"; }

  // Presses the page's button of that name once it is there.
  static std::string press(const std::string& name) {
    return "(() => { const button = [...document.querySelectorAll('button')].find((b) => b.textContent === '" + name +
           "'); if (!button) return 'waiting'; button.click(); return 'pressed'; })()";
  }

};

TEST(OriginalFile, OpenAndDownloadHandTheSignedLinkToTheBrowser) {
  testing_support::Scratch scratch;
  LoopbackService service;
  ASSERT_NO_FATAL_FAILURE(service.start());
  ASSERT_NO_FATAL_FAILURE(build_page(service, scratch / "page", scratch.path()));
  service.steer("content", content());
  auto session = service.steer("sessions", R"({"email": "maya@example.com"})");
  auto from = session.find("\"token\":\"");
  ASSERT_NE(from, std::string::npos) << session;
  from += 9;

  Scenario scenario;
  scenario.token = session.substr(from, session.find('"', from) - from);
  scenario.opened = install_stand_in_browser(scratch.path());
  EXPECT_EQ(run_program(scratch / "page", scenario.page, [&scenario] { scenario.step(); },
                        "the file links did not reach the browser in time", kLimitSeconds),
            0);

  auto handed = testing_support::read_file(scenario.opened);
  const std::string file = "/files/" + std::string(kObject) + "/Budget%202025.xlsx?disposition=";
  EXPECT_NE(handed.find(file + "inline"), std::string::npos) << handed;
  EXPECT_NE(handed.find(file + "attachment"), std::string::npos) << handed;
  // The window kept its own page: the links went to the browser only.
  EXPECT_NE(scenario.page_after.find("#/doc/"), std::string::npos) << scenario.page_after;
}

}  // namespace
