// Holding the talk key in the real program: the quick bar's own page, signed in against the
// loopback service, hears the key go down through the program's grab on the virtual display; held,
// it listens (through the mock capture, which replays its fixture speech) until the key is let
// go, and the words the service made of the recording go into the box.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/shell/application.hpp"
#include "common/folders.hpp"
#include "tests/native/shell/fixture_pages.hpp"
#include "tests/support/real_page.hpp"

namespace {

using namespace hallmere;
using namespace std::chrono_literals;
using namespace testing_support::real_page;
namespace fs = std::filesystem;

constexpr int kLimitSeconds = 260;

TEST(QuickBarHold, HoldingTheTalkKeyRecordsUntilItIsLetGo) {
  testing_support::Scratch scratch;
  LoopbackService service;
  std::string token;
  ASSERT_NO_FATAL_FAILURE(serve_signed_in(service, scratch.path(), token));
  service.steer("script", R"({"route": "transcribeVoice", "words": "Lunch moves to noon."})");
  testing_support::ScopedVariable mock{"QV_FORCE_MOCK", "1"};
  testing_support::ScopedVariable fixtures{"QV_AUDIO_FIXTURES", (source_dir() / "tests" / "fixtures" / "audio").c_str()};

  auto config = common::folders::config_dir();
  ASSERT_TRUE(config);
  fs::create_directories(*config);
  testing_support::write_file(*config / "desktop.json", R"({"talkKey": "Control+Alt+KeyK", "showPip": true})");

  std::string listening, hint_after, words;
  shell::GtkDesktop* desktop = nullptr;
  shell::Options options;
  options.pages = pages_from(scratch / "page");
  auto ended = testing_support::run_scenario(
      options, [&](App&, shell::GtkDesktop& shown) { desktop = &shown; },
      [&] {
        auto* main = desktop->view("main");
        auto* pip = desktop->view("pip");
        if (!sign_in_quick_bar(main, pip, token)) return true;

        // Held: the box listens, and says which key ends it, for as long as the key is down, from
        // the one press, which the page just started acts on as soon as it shows. A busy two-core
        // machine once took more than 20 s to show it.
        testing_support::run("xdotool keydown ctrl+alt+k");
        listening = answer_of(pip, "document.body.innerText.includes('Let go of Ctrl+Alt+K to finish') ? 'listening' : 'waiting'", 45s);
        auto held_until = std::chrono::steady_clock::now() + 2500ms;
        testing_support::run_until([&] { return std::chrono::steady_clock::now() > held_until; });
        testing_support::run("xdotool keyup k keyup alt keyup ctrl");
        words = answer_of(pip, "document.getElementById('qp-in')?.value || 'waiting'", 30s);
        hint_after = answer_of(pip, "document.body.innerText.includes('Let go of') ? 'still' : 'gone'");
        return true;
      },
      kLimitSeconds);
  EXPECT_EQ(ended.status, 0);
  EXPECT_FALSE(ended.timed_out);
  EXPECT_EQ(listening, "listening") << "holding the key did not record";
  EXPECT_EQ(words, "Lunch moves to noon.");
  EXPECT_EQ(hint_after, "gone");
}

}  // namespace
