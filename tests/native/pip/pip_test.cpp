// The quick bar's panel against a recording desktop: where the bubble lands and grows, the
// popup's display, the keyboard taken only once the front window is noted and given back only
// while the panel holds it, the talk key, the settings that show and hide the bubble, and the
// bubble's place saved while it is dragged.
#include "app/pip/panel.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/app.hpp"
#include "app/pip/geometry.hpp"
#include "app/run.hpp"
#include "app/settings.hpp"
#include "app/window_text/window.hpp"
#include "tests/native/app/fake_desktop.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using namespace std::chrono_literals;
using pip::Point;
using testing_support::FakeDesktop;

desktop::Monitor monitor(std::string name, std::array<std::int32_t, 4> whole, std::array<std::int32_t, 4> work,
                         double scale = 1) {
  return desktop::Monitor{std::move(name), {whole[0], whole[1]}, {whole[2], whole[3]}, {work[0], work[1]},
                          {work[2], work[3]}, scale};
}

// A main display with a panel at its bottom, and two side displays of one name.
const desktop::Monitor kMain = monitor("DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040});
const desktop::Monitor kRight = monitor("HDMI-1", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024});
const desktop::Monitor kFarRight = monitor("HDMI-1", {3200, 0, 1280, 1024}, {3200, 0, 1280, 1024});

TEST(PipGeometry, TheBubbleLandsOnItsDisplayByNameAndOriginElseByNameElseOnThePrimary) {
  auto all = pip::displays({kRight, kMain, kFarRight}, kMain);
  ASSERT_EQ(pip::primary_display(all)->name, "DP-1");
  struct Case {
    std::string name;
    std::optional<pip::Place> place;
    Point expected;
  };
  const std::vector<Case> cases = {
      {"no place: the middle of the primary's bottom edge", std::nullopt, {924, 968}},
      {"name and origin", pip::Place{"HDMI-1", {3200, 0}, 0.25, 0.5}, {3502, 476}},
      {"name alone", pip::Place{"HDMI-1", {9999, 0}, 0.25, 0.5}, {2222, 476}},
      {"a display that is gone", pip::Place{"DP-9", {0, 0}, 0.25, 0.5}, {462, 484}},
      {"fractions past the edges", pip::Place{"DP-1", {0, 0}, 2, -1}, {1848, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(pip::bubble_position(all, c.place), c.expected) << c.name;
  EXPECT_EQ(pip::bubble_position({}, std::nullopt), std::nullopt);

  // Without a primary monitor the first display stands in; a scaled monitor is in points.
  auto unmarked = pip::displays({monitor("eDP-1", {0, 0, 3840, 2160}, {0, 0, 3840, 2100}, 2)}, std::nullopt);
  EXPECT_FALSE(unmarked[0].primary);
  EXPECT_EQ(pip::bubble_position(unmarked, std::nullopt), (Point{924, 978}));
}

TEST(PipGeometry, APlaceIsKeptByTheWorkAreaUnderTheBubblesMiddle) {
  auto all = pip::displays({kMain, kRight, kFarRight}, kMain);
  EXPECT_EQ(pip::place_at(all, {1920 + 302, 476}), (pip::Place{"HDMI-1", {1920, 0}, 0.25, 0.5}));
  EXPECT_EQ(pip::place_at(all, {-10, 968}), (pip::Place{"DP-1", {0, 0}, 0, 1}));
  // Its middle on the main display's panel, below the work area: nothing is kept.
  EXPECT_EQ(pip::place_at(all, {100, 1040}), std::nullopt);
  // A work area no wider than the bubble keeps the middle.
  auto narrow = pip::displays({monitor("tiny", {0, 0, 60, 600}, {0, 0, 60, 600})}, std::nullopt);
  EXPECT_EQ(pip::place_at(narrow, {-10, 264}), (pip::Place{"tiny", {0, 0}, 0.5, 0.5}));
}

TEST(PipGeometry, TheBubbleGrowsTowardsTheMiddleAndThePopupSitsAThirdDown) {
  const pip::Area work{{0, 0}, {1920, 1040}};
  struct BubbleCase {
    std::string name;
    Point corner;
    double width, height;
    pip::Frame frame;
    pip::Side side;
  };
  const std::vector<BubbleCase> bubble = {
      {"right and low: left and up", {1800, 950}, 500, 30, {{460, 72}, {1412, 950}}, {true, true}},
      {"left and high: right and down", {100, 100}, 200, 600, {{280, 420}, {100, 100}}, {false, false}},
      {"nothing to show: the bubble", {1800, 950}, 0, 300, {{72, 72}, {1800, 950}}, {false, false}},
  };
  for (const auto& c : bubble) {
    auto [frame, side] = pip::bubble_fit(c.corner, work, c.width, c.height);
    EXPECT_EQ(frame, c.frame) << c.name;
    EXPECT_EQ(side, c.side) << c.name;
  }

  struct PopupCase {
    std::string name;
    pip::Area area;
    double width, height;
    pip::Frame frame;
  };
  const std::vector<PopupCase> popup = {
      {"a third down", {{0, 0}, {1920, 1080}}, 500, 30, {{500, 30}, {710, 360}}},
      {"capped", {{0, 0}, {1920, 1080}}, 1000, 900, {{720, 560}, {600, 360}}},
      {"taller than two thirds: ends at the bottom", {{0, 100}, {800, 600}}, 400, 500, {{400, 500}, {200, 200}}},
      {"taller than the area: starts at its top", {{0, 100}, {800, 400}}, 400, 500, {{400, 500}, {200, 100}}},
      {"nothing measured yet: one point", {{0, 0}, {1920, 1080}}, 0, -5, {{1, 1}, {959.5, 360}}},
  };
  for (const auto& c : popup) EXPECT_EQ(pip::popup_fit(c.area, c.width, c.height), c.frame) << c.name;
}

// A front-window reader whose note waits until the test lets it finish.
class HeldReader : public window_text::Reader {
 public:
  std::optional<window_text::FrontApp> front() override {
    std::unique_lock lock(mutex_);
    let_go_.wait(lock, [this] { return free_; });
    return window_text::FrontApp{"org.gnome.TextEditor", "Text Editor", 4000};
  }
  std::expected<bool, std::string> trusted() override { return true; }
  std::expected<bool, std::string> request() override { return true; }
  std::expected<window_text::WindowRead, window_text::ReadError> read(std::int32_t) override {
    return std::unexpected(window_text::ReadError::failed);
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    free_ = true;
    let_go_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable let_go_;
  bool free_ = false;
};

class PipPanel : public ::testing::Test {
 protected:
  testing_support::Scratch scratch;
  testing_support::ScopedVariable home{"HOME", scratch.path().c_str()};
  FakeDesktop desktop;
  App app{desktop.ports()};
  HeldReader* reader = nullptr;

  void SetUp() override {
    desktop.add("main");
    desktop.add("pip");
    app.page_listens("pip", "pip-key");  // as the quick bar's page says once it hears the key
    desktop.hidden.insert("pip");
    desktop.screen = {kMain, kRight};
    desktop.primary = kMain;
    auto record = std::make_shared<settings::Settings>();
    run::listen_to_settings(*record);
    app.manage(record);
    app.manage(std::make_shared<pip::PipState>());
    auto held = std::make_unique<HeldReader>();
    reader = held.get();
    app.manage(std::make_shared<window_text::Shared>(std::make_shared<window_text::Window>(std::move(held))));
  }
  void TearDown() override { reader->let_go(); }

  void use(bool show_pip, bool hide_when_idle) {
    settings::Change change;
    change.show_pip = show_pip;
    change.hide_when_idle = hide_when_idle;
    ASSERT_TRUE(settings::apply(app, change));
  }
  pip::PipState& panel_state() { return app.state<pip::PipState>(); }
  Point pip_at() const { return {double(desktop.frames.at("pip")[0]), double(desktop.frames.at("pip")[1])}; }
  bool pip_visible() const { return desktop.visible("pip"); }
  std::vector<bool> pip_keys() {
    desktop.drain();
    std::vector<bool> out;
    for (const auto& event : desktop.events("pip"))
      if (event["event"] == "pip-key") out.push_back(event["payload"].get<bool>());
    return out;
  }
  bool took_key() const {
    return std::any_of(desktop.panel_ops.begin(), desktop.panel_ops.end(), [](const auto& op) { return op.starts_with("take"); });
  }
};

TEST_F(PipPanel, TheCardGrowsFromTheBubbleAndRestsItBackOnTheSamePoint) {
  use(true, false);
  pip::pip_avatar(app, panel_state(), true);
  EXPECT_TRUE(pip_visible());
  EXPECT_EQ(pip_at(), (Point{924, 968}));

  desktop.frames["pip"] = {1800, 950, 72, 72};  // dragged to the lower right
  EXPECT_EQ(pip::pip_fit(app, panel_state(), 500, 30), (pip::Side{true, true}));
  EXPECT_EQ(pip_at(), (Point{1412, 950}));
  EXPECT_EQ(desktop.frames["pip"][2], 460);
  // A second fit of the open card keeps the bubble's point.
  EXPECT_EQ(pip::pip_fit(app, panel_state(), 300, 200), (pip::Side{true, true}));
  EXPECT_EQ(pip_at(), (Point{1800 + 72 - 380, 950 + 72 - 200}));

  // A fit that comes before the window has reached the place last asked for still grows from
  // the bubble's point.
  desktop.frames["pip"] = {1800, 950, 72, 72};
  EXPECT_EQ(pip::pip_fit(app, panel_state(), 300, 300), (pip::Side{true, true}));
  EXPECT_EQ(pip_at(), (Point{1800 + 72 - 380, 950 + 72 - 300}));

  desktop.panel_ops.clear();
  pip::pip_rest(app, panel_state());
  EXPECT_EQ(desktop.panel_ops.back(), "frame pip 72x72 at 1800,950");
  EXPECT_TRUE(pip_visible());

  // Nothing to show yet: the bubble's own size, and the card counts as open.
  EXPECT_EQ(pip::pip_fit(app, panel_state(), 0, 0), pip::Side{});
  EXPECT_EQ(pip_at(), (Point{1800, 950}));
  EXPECT_EQ(desktop.frames["pip"][2], 72);
}

TEST_F(PipPanel, APopupOpeningStaysOnTheDisplayUnderThePointerWhenItOpened) {
  desktop.pointer_at = std::array<std::int32_t, 2>{2000, 500};
  EXPECT_EQ(pip::pip_fit(app, panel_state(), 500, 300), pip::Side{});
  EXPECT_TRUE(pip_visible());
  EXPECT_EQ(pip_at(), (Point{1920 + 390, 1024 / 3}));
  desktop.pointer_at = std::array<std::int32_t, 2>{10, 10};
  pip::pip_fit(app, panel_state(), 600, 300);
  EXPECT_EQ(pip_at(), (Point{1920 + 340, 1024 / 3}));

  pip::pip_rest(app, panel_state());
  EXPECT_FALSE(pip_visible());
  // The next opening follows the pointer again; without a pointer, the primary display.
  pip::pip_fit(app, panel_state(), 500, 300);
  EXPECT_EQ(pip_at(), (Point{710, 347}));
  pip::pip_rest(app, panel_state());
  desktop.pointer_at.reset();
  pip::pip_fit(app, panel_state(), 500, 300);
  EXPECT_EQ(pip_at(), (Point{710, 347}));
}

TEST_F(PipPanel, FocusAskedForAHiddenPopupWaitsForItsFit) {
  pip::pip_focus(app, panel_state());
  EXPECT_FALSE(took_key());
  pip::pip_fit(app, panel_state(), 500, 300);
  ASSERT_TRUE(took_key());
  // The panel was shown before it took the keyboard.
  EXPECT_EQ(desktop.ops.back(), (std::pair<std::string, desktop::WindowOp>{"pip", desktop::WindowOp::show}));
  EXPECT_EQ(desktop.panel_ops.back(), "take pip 0");
}

TEST_F(PipPanel, TheKeyboardWaitsForTheNoteOfTheWindowTheUserWasIn) {
  use(true, false);
  pip::pip_avatar(app, panel_state(), true);
  pip::on_key(app, true, 4242);
  EXPECT_TRUE(window_text::noting(app));
  EXPECT_EQ(desktop.panel_ops.back(), "keep");

  pip::pip_fit(app, panel_state(), 300, 200);
  pip::pip_focus(app, panel_state());
  EXPECT_FALSE(took_key());
  EXPECT_EQ(desktop.run_timers(), 1u);  // tried again, still noting
  EXPECT_FALSE(took_key());

  reader->let_go();
  auto until = std::chrono::steady_clock::now() + 10s;
  while (window_text::noting(app) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  desktop.run_timers();
  ASSERT_TRUE(took_key());
  EXPECT_EQ(desktop.panel_ops.back(), "take pip 4242");  // the talk key's own time
}

TEST_F(PipPanel, TheKeyboardGoesBackOnlyWhileThePanelHoldsIt) {
  pip::pip_fit(app, panel_state(), 300, 200);
  desktop.key_on = "pip";
  desktop.panel_ops.clear();
  pip::pip_rest(app, panel_state());
  EXPECT_EQ(desktop.panel_ops, (std::vector<std::string>{"drop pip", "activate"}));

  // The user clicked elsewhere meanwhile: that window keeps the keyboard.
  pip::pip_fit(app, panel_state(), 300, 200);
  desktop.key_on = "";
  desktop.panel_ops.clear();
  pip::pip_rest(app, panel_state());
  EXPECT_EQ(desktop.panel_ops, (std::vector<std::string>{"drop pip"}));
}

TEST_F(PipPanel, TheTalkKeyReachesThePageUnlessTheBubbleIsTurnedOff) {
  struct Case {
    std::string name;
    bool avatar, show_pip;
    std::vector<bool> heard;
    bool shown, noted;
  };
  const std::vector<Case> cases = {
      {"popup mode", false, false, {true, false}, false, true},
      {"bubble on", true, true, {true, false}, true, true},
      {"bubble turned off", true, false, {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    use(c.show_pip, false);
    pip::pip_avatar(app, panel_state(), c.avatar);
    pip::hide(app);
    desktop.delivered.clear();
    desktop.panel_ops.clear();
    pip::on_key(app, true, 10);
    pip::on_key(app, false, 20);
    EXPECT_EQ(pip_keys(), c.heard);
    EXPECT_EQ(pip_visible(), c.shown);
    EXPECT_EQ(std::count(desktop.panel_ops.begin(), desktop.panel_ops.end(), "keep"), c.noted ? 1 : 0);
    pip::pip_rest(app, panel_state());
  }
}

TEST_F(PipPanel, APressBeforeTheQuickBarsPageListensReachesItOnceItDoesAndOnlyOnce) {
  use(true, false);
  app.page_loaded("pip");  // a new page, not listening yet
  pip::on_key(app, true, 10);
  pip::on_key(app, false, 20);
  EXPECT_EQ(pip_keys(), std::vector<bool>{});
  EXPECT_EQ(std::count(desktop.panel_ops.begin(), desktop.panel_ops.end(), "keep"), 1);  // noted at the press
  app.page_listens("pip", "pip-key");
  EXPECT_EQ(pip_keys(), (std::vector<bool>{true, false}));
  desktop.delivered.clear();
  app.page_listens("pip", "pip-key");
  EXPECT_EQ(pip_keys(), std::vector<bool>{});
}

TEST_F(PipPanel, APressWhileTheCardIsOpenNotesNothing) {
  pip::pip_fit(app, panel_state(), 300, 200);
  desktop.panel_ops.clear();
  pip::on_key(app, true, 10);
  EXPECT_EQ(desktop.panel_ops, std::vector<std::string>{});
  EXPECT_FALSE(window_text::noting(app));
}

TEST_F(PipPanel, TheSettingsShowAndHideTheBubbleButNeverAnOpenCard) {
  pip::pip_avatar(app, panel_state(), true);
  EXPECT_FALSE(pip_visible());
  use(true, false);
  EXPECT_TRUE(pip_visible());
  use(true, true);
  EXPECT_FALSE(pip_visible());
  use(true, false);
  EXPECT_TRUE(pip_visible());

  // Only while in use, turned on with the card open: the card stays until it rests.
  pip::pip_fit(app, panel_state(), 300, 200);
  use(true, true);
  EXPECT_TRUE(pip_visible());
  pip::pip_rest(app, panel_state());
  EXPECT_FALSE(pip_visible());

  // In popup mode the settings leave the panel alone.
  pip::pip_avatar(app, panel_state(), false);
  use(true, false);
  EXPECT_FALSE(pip_visible());
}

TEST_F(PipPanel, ADragSavesTheLastPlaceFarFewerTimesThanItMoved) {
  use(true, false);
  pip::pip_avatar(app, panel_state(), true);
  auto file = *settings::store();
  std::size_t saves = 0;
  constexpr int kMoves = 200;
  for (int i = 0; i < kMoves; ++i) {
    desktop.frames["pip"] = {100 + i, 200 + i, 72, 72};
    pip::on_moved(app);
    if (i % 25 == 24) saves += desktop.run_timers();  // half a second passed
  }
  saves += desktop.run_timers();
  EXPECT_GE(saves, 1u);
  EXPECT_LT(saves, std::size_t{kMoves / 10});
  auto expected = pip::Place{"DP-1", {0, 0}, (100.0 + kMoves - 1) / (1920 - 72), (200.0 + kMoves - 1) / (1040 - 72)};
  EXPECT_EQ(settings::current(app).pip_place, expected);
  // The save runs on the pool: wait for the file to hold the last place.
  auto until = std::chrono::steady_clock::now() + 10s;
  std::optional<pip::Place> saved;
  while (std::chrono::steady_clock::now() < until) {
    auto read = settings::read(testing_support::read_file(file));
    if (read && read->pip_place == expected) {
      saved = read->pip_place;
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(saved, expected);

  // A bubble whose middle is on no work area keeps the place it had.
  desktop.frames["pip"] = {100, 1030, 72, 72};
  pip::on_moved(app);
  EXPECT_EQ(settings::current(app).pip_place, expected);

  // A popup's place is never kept.
  pip::pip_avatar(app, panel_state(), false);
  desktop.frames["pip"] = {300, 300, 72, 72};
  pip::on_moved(app);
  EXPECT_EQ(settings::current(app).pip_place, expected);
}

// Start-up turns the quick bar's window into its panel once the windows are built and before the
// tray (what the real panel looks like to the window manager is checked on a real desktop, in
// pip_display_test.cpp). A desktop that cannot make it ends start-up with its reason, and no
// later step runs.
TEST(PipStartUp, APanelTheDesktopCannotMakeEndsStartUpWithItsReason) {
  testing_support::Scratch home_folder;
  testing_support::ScopedVariable home{"HOME", home_folder.path().c_str()};
  FakeDesktop desktop;
  desktop.panel_error = "the window manager is gone";
  App app{desktop.ports()};
  run::manage_states(app);
  auto started = run::start_up(app, run::start_up_steps());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "Failed to setup app: the window manager is gone");
  EXPECT_EQ(desktop.built, (std::vector<std::string>{"main", "pip"})) << "the windows came first";
  EXPECT_FALSE(desktop.tray_created) << "nothing after the panel was started";
}

}  // namespace
