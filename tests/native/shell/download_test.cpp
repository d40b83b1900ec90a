// A file the page makes (the company's change history as CSV) kept by the real program: in the
// home folder when the desktop names no Downloads folder; in the one it names, never over a file
// already there; and, when it cannot be kept, said on standard error and in a
// notification, since the page has already said it was downloaded. The built page, for the
// loopback service, in the program's WebKitGTK window, signed in with a token the service handed
// out. Runs under a virtual display in a throw-away HOME (tests/support/with-display).
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/desktop.hpp"
#include "app/shell/application.hpp"
#include "tests/support/real_page.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace testing_support::real_page;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 150;
constexpr std::string_view kHeader = "When,Who,What,Kind\r\n";

// Writes down what the program would show as notifications.
struct KeptNotifier final : desktop::Notifier {
  std::vector<std::string> shown;
  std::expected<void, std::string> notify(std::string_view title, std::string_view body) override {
    shown.push_back(std::string(title) + (body.empty() ? "" : " / " + std::string(body)));
    return {};
  }
};

// Where GLib looks for the desktop's named folders; read again, since GLib reads it once.
void name_downloads(const std::string& line) {
  fs::path file = fs::path(g_get_user_config_dir()) / "user-dirs.dirs";
  if (line.empty()) fs::remove(file);
  else testing_support::write_file(file, line + "\n");
  g_reload_user_special_dirs_cache();
}

bool holds_csv(const fs::path& file) {
  std::error_code error;
  return fs::exists(file, error) && testing_support::read_file(file).starts_with(kHeader);
}

// The cases in turn: each points the Downloads folder somewhere, asks the page for the file and
// waits until it is kept (or its failure is told).
struct Scenario {
  std::string token;
  fs::path home;
  PageScripts page;
  KeptNotifier* notifier = nullptr;
  int phase = 0;
  bool clicked = false;
  std::string seen;  // what the page last showed, for a failure's message

  void click_download() {
    page.run(R"((() => {
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Download latest 200');
      if (!button || button.disabled) return 'waiting: ' + location.hash + ' ' + document.body.innerText.slice(0, 300);
      button.click();
      return 'clicked';
    })())",
             [this](const std::string& answer) {
               clicked = answer == "clicked";
               seen = answer;
             });
  }

  // Clicks once, then waits for `kept` before the next phase.
  void download_until(bool kept) {
    if (!clicked) return click_download();
    if (!kept) return;
    clicked = false;
    ++phase;
  }

  void step() {
    const fs::path saved = home / "Saved here";
    switch (phase) {
      case 0:
        // GLib keeps a folder it read once when the file stops naming it, so the home folder
        // comes first, before any file names a Downloads folder.
        name_downloads("");
        page.run("localStorage.setItem('qv.desktop.session', '" + token +
                     "'); location.hash = '#/settings/company/history'; location.reload(); 'done'",
                 [this](const std::string& answer) { phase = answer == "done" ? 1 : 0; });
        return;
      case 1:
        return download_until(holds_csv(home / "change_history.csv"));
      case 2:
        fs::create_directories(saved);
        name_downloads("XDG_DOWNLOAD_DIR=\"$HOME/Saved here\"");
        ++phase;
        return;
      case 3:
        return download_until(holds_csv(saved / "change_history.csv"));
      case 4:
        return download_until(holds_csv(saved / "change_history (1).csv"));
      case 5:
        testing_support::write_file(home / "NotAFolder", "a file where the folder should be");
        name_downloads("XDG_DOWNLOAD_DIR=\"$HOME/NotAFolder\"");
        ++phase;
        return;
      case 6:
        return download_until(!notifier->shown.empty());
      default:
        shell::quit();
    }
  }
};

// Standard error of this process (and the web processes it starts) in a file while it is held.
class CapturedErrors {
 public:
  explicit CapturedErrors(const fs::path& file) : file_(file) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~CapturedErrors() { restore(); }
  std::string restore() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, 2);
      ::close(saved_);
      saved_ = -1;
    }
    return testing_support::read_file(file_);
  }

 private:
  fs::path file_;
  int saved_ = -1;
};

TEST(PageDownloads, TheChangeHistoryIsKeptInTheDownloadsFolderNeverOverAFileAndAFailureIsTold) {
  testing_support::Scratch scratch;
  LoopbackService service;
  ASSERT_NO_FATAL_FAILURE(service.start());
  ASSERT_NO_FATAL_FAILURE(build_page(service, scratch / "page", scratch.path()));
  auto session = service.steer("sessions", R"({"email": "maya@example.com", "cortel": "company"})");
  auto at = session.find("\"token\":\"");
  ASSERT_NE(at, std::string::npos) << session;
  at += 9;

  KeptNotifier notifier;
  Scenario scenario;
  scenario.token = session.substr(at, session.find('"', at) - at);
  scenario.home = g_get_home_dir();
  scenario.notifier = &notifier;
  CapturedErrors errors(scratch / "stderr.txt");
  int status = run_program(scratch / "page", scenario.page, [&scenario] { scenario.step(); },
                           "the downloads were not kept in time", kLimitSeconds, 250, {},
                           [&notifier](shell::Options& options) { options.notifier = &notifier; });
  std::string said = errors.restore();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(scenario.phase, 7) << "the page: " << scenario.seen << "\n" << said.substr(0, 4000);

  const fs::path saved = scenario.home / "Saved here";
  EXPECT_TRUE(holds_csv(saved / "change_history.csv"));
  EXPECT_TRUE(holds_csv(saved / "change_history (1).csv"));
  EXPECT_TRUE(holds_csv(scenario.home / "change_history.csv"));
  EXPECT_NE(testing_support::read_file(saved / "change_history.csv").find("Turned on Google sign-in"), std::string::npos);
  EXPECT_NE(said.find("Quillon could not save change_history.csv: Not a directory"), std::string::npos) << said;
  EXPECT_EQ(notifier.shown, std::vector<std::string>{"Quillon couldn’t save change_history.csv: Not a directory"});
  EXPECT_EQ(testing_support::read_file(scenario.home / "NotAFolder"), "a file where the folder should be");
}

}  // namespace
