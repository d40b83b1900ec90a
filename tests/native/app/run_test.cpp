// Start-up order and its failure rules, window events, the guard, sign-in links, the talk key.
#include "app/run.hpp"

#include <set>

#include <gtest/gtest.h>

#include "app/audio/recorder.hpp"
#include "app/dropped/held.hpp"
#include "app/files/watched.hpp"
#include "app/links.hpp"
#include "app/open_meeting.hpp"
#include "app/pip/panel.hpp"
#include "app/window_text/window.hpp"
#include "app/reader/reader.hpp"
#include "app/settings.hpp"
#include "app/setup/accounts.hpp"
#include "app/shortcut/shortcut.hpp"
#include "app/sign_in.hpp"
#include "app/sources/live.hpp"
#include "app/spool.hpp"
#include "fake_desktop.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
using testing_support::FakeDesktop;
using desktop::WindowOp;

// Members are built in the order they are declared: the folder exists before HOME names it, and
// HOME is set before the app is made. Destruction runs the other way, so the app is gone before
// its home folder is.
class RunTest : public ::testing::Test {
 protected:
  // The real start-up reads and writes the program's files: in a home folder of the test's own.
  testing_support::Scratch home_folder;
  testing_support::ScopedVariable home{"HOME", home_folder.path().c_str()};
  FakeDesktop desktop;
  // The app reaches the desktop through these ports alone here, so the tests read what it did from
  // the fake's lists: built, ops, opened and events.
  App app{desktop.ports()};
};

// Two sources feed one list. manage_states registers the shared objects first, then the start-up
// steps add the two stores and the refresh, so those three come last.
TEST_F(RunTest, SharedStateObjectsAreRegisteredInTheModulesOrderBeforeTheSetupAddsTheStoresAndTheRefresh) {
  run::manage_states(app);
  // An assertion that ends the test, because the state lookups below need the stores that the
  // steps register.
  ASSERT_TRUE(run::start_up(app, run::start_up_steps()));
  // The whole list is compared by type and position, so an extra, missing or moved registration
  // fails here. A new shared state needs a place in this list too.
  std::vector<std::type_index> expected = {
      typeid(audio::Recorder),   typeid(settings::Settings), typeid(pip::PipState),
      typeid(files::Watcher),    typeid(sources::Live),      typeid(reader::Reader),
      typeid(std::shared_ptr<window_text::Window>),          typeid(dropped::Held),
      typeid(open_meeting::Store),                           typeid(spool::Store),
      typeid(setup::Refreshing)};
  EXPECT_EQ(app.state_order(), expected);
  EXPECT_EQ(app.state<open_meeting::Store>().path.filename(), "open-meeting.json");
  EXPECT_EQ(app.state<spool::Store>().root.filename(), "parts");
  EXPECT_EQ(desktop.built, (std::vector<std::string>{"main", "pip"}));
}

TEST_F(RunTest, TheSetupStepsRunInTheirOrder) {
  std::vector<std::string_view> names;
  // The views are compared after the loop, so a step's name has to refer to text that outlives the
  // list it was read from.
  for (const auto& step : run::start_up_steps()) names.push_back(step.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"open-meeting store", "spool store", "settings", "windows",
                                                   "quick-bar panel", "tray", "watched places", "source status",
                                                   "sign-in links", "updater", "set-up refresh"}));
}

TEST(Modules, EachModuleIsDescribedOnce) {
  std::set<std::string_view> names;
  // insert(...).second is false when the name is already in the set, so a duplicate fails and its
  // name is printed.
  for (const auto& module : run::modules()) EXPECT_TRUE(names.insert(module.name).second) << module.name;
}

TEST_F(RunTest, AFailingStepLeavesTheLaterStepsUnrunAndNamesTheError) {
  std::vector<std::string> ran;
  // Builds a step that notes its name before it succeeds or fails. The name and the flag are
  // captured by value because the step outlives this call; the list is captured by reference so
  // that the steps share it.
  auto step = [&](std::string name, bool fails) {
    return run::Step{"", [&ran, name, fails](App&) -> std::expected<void, std::string> {
                       ran.push_back(name);
                       if (fails) return std::unexpected("the tray is not available");
                       return {};
                     }};
  };
  // The failure sits in the middle, so both sides are checked: the step before it ran, and the one
  // after it must not. start_up puts its own prefix before the step's error text.
  auto result = run::start_up(app, {step("windows", false), step("tray", true), step("watched places", false)});
  EXPECT_EQ(result, std::unexpected(std::string("Failed to setup app: the tray is not available")));
  // "tray" is listed although it failed, because a step records itself before it returns its
  // error.
  EXPECT_EQ(ran, (std::vector<std::string>{"windows", "tray"}));
}

TEST_F(RunTest, AWindowThatCannotBeBuiltEndsStartUpWithoutBuildingTheNext) {
  run::manage_states(app);
  desktop.fail_build = "main";
  auto result = run::start_up(app, run::start_up_steps());
  EXPECT_EQ(result, std::unexpected(std::string("Failed to setup app: the window main could not be made")));
  // The fake notes the attempt even when the build fails, so "main" appears. The absence of "pip"
  // is what shows that start-up stopped there.
  EXPECT_EQ(desktop.built, (std::vector<std::string>{"main"}));
}

TEST_F(RunTest, ACloseRequestHidesTheWindowAndMovesOnlyMatterForPip) {
  // True goes with the close requests that were answered by hiding the window. The move of main
  // returns false and leaves no operation behind.
  EXPECT_TRUE(run::on_window_event(app, "main", run::WindowEvent::close_requested));
  EXPECT_TRUE(run::on_window_event(app, "pip", run::WindowEvent::close_requested));
  EXPECT_FALSE(run::on_window_event(app, "main", run::WindowEvent::moved));
  EXPECT_EQ(desktop.ops, (std::vector<std::pair<std::string, WindowOp>>{{"main", WindowOp::hide},
                                                                        {"pip", WindowOp::hide}}));
}

TEST_F(RunTest, ReopeningShowsMainEvenWhenAStepFails) {
  desktop.add("main");
  // The first of the three operations fails. It is still recorded, and show and focus must follow
  // it, so one refused operation does not leave main hidden.
  desktop.failing_ops = {WindowOp::unminimize};
  run::on_reopen(app);
  EXPECT_EQ(desktop.ops, (std::vector<std::pair<std::string, WindowOp>>{
                             {"main", WindowOp::unminimize}, {"main", WindowOp::show}, {"main", WindowOp::focus}}));
}

TEST_F(RunTest, TheGuardKeepsProgramPagesAndHandsOnlyWebAndMailAddressesToTheBrowser) {
  // The two results are separate: navigation says whether the page may load the address itself,
  // opened whether it was handed to the desktop's opener. A refused address may still be opened
  // outside.
  struct Case {
    std::string address;
    links::Navigation navigation;
    bool opened;
  };
  // The rows fall into three groups: pages that load in place, web, mail and exact install links
  // that are refused but opened outside, and the rest, refused and dropped. The later rows each
  // change one part of an accepted install link, such as the scheme, the host, the last path word
  // or the missing query, to show that each part must match. The local development address counts
  // as an ordinary web address here.
  const std::vector<Case> cases = {
      {"hallmere://app/index.html#/home", links::Navigation::allow, false},
      {"data:text/plain,hi", links::Navigation::allow, false},
      {"blob:hallmere://app/1234", links::Navigation::allow, false},
      {"about:blank", links::Navigation::allow, false},
      {"https://example.com/doc", links::Navigation::refuse, true},
      {"http://localhost:1420/", links::Navigation::refuse, true},
      {"mailto:someone@example.com", links::Navigation::refuse, true},
      {"file:///etc/passwd", links::Navigation::refuse, false},
      {"vscode://open?x=1", links::Navigation::refuse, false},
      {"quillon://auth/callback", links::Navigation::refuse, false},
      {"not an address", links::Navigation::refuse, false},
      {"cursor://anysphere.cursor-deeplink/mcp/install?name=quillon&config=eyJ1cmwiOiJ4In0%3D",
       links::Navigation::refuse, true},
      {"vscode:mcp/install?%7B%22name%22%3A%22quillon%22%7D", links::Navigation::refuse, true},
      {"cursorx://anysphere.cursor-deeplink/mcp/install?name=quillon", links::Navigation::refuse, false},
      {"cursor://anysphere.cursor-deeplink.evil/mcp/install?name=quillon", links::Navigation::refuse, false},
      {"cursor://evil.example/mcp/install?name=quillon", links::Navigation::refuse, false},
      {"cursor://anysphere.cursor-deeplink/mcp/uninstall?name=quillon", links::Navigation::refuse, false},
      {"cursor://anysphere.cursor-deeplink/mcp/install", links::Navigation::refuse, false},
      {"vscode://mcp/install?%7B%7D", links::Navigation::refuse, false},
      {"vscode:extension/install?x", links::Navigation::refuse, false},
      {"vscode-insiders:mcp/install?%7B%7D", links::Navigation::refuse, false},
  };
  for (const auto& c : cases) {
    // Emptied each round, so that a non-empty list speaks for this address alone.
    desktop.opened.clear();
    EXPECT_EQ(links::guard(app, c.address), c.navigation) << c.address;
    EXPECT_EQ(!desktop.opened.empty(), c.opened) << c.address;
  }
  desktop.opened.clear();
  // Two of the five calls reach the opener, in call order. about:blank may load as a navigation,
  // but asking for it as a new window opens nothing.
  links::new_window(app, "about:blank");
  links::new_window(app, "file:///tmp/x");
  links::new_window(app, "https://example.com/");
  links::new_window(app, "vscode:mcp/install?%7B%7D");
  links::new_window(app, "vscode:open?x");
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{"https://example.com/", "vscode:mcp/install?%7B%7D"}));
  // The second argument is a further address whose pages count as the program's own. The port is
  // part of the match: 1420 passes and 1421 does not.
  EXPECT_TRUE(links::is_app_page("http://localhost:1420/x", "http://localhost:1420/"));
  EXPECT_FALSE(links::is_app_page("http://localhost:1421/x", "http://localhost:1420/"));
}

TEST_F(RunTest, OnlyTheConnectionServicesPagesOpenAsPopupsAndOtherNewWindowsGoToTheBrowser) {
  struct Case {
    std::string address;
    links::NewWindow window;
    bool opened;
  };
  // The address of the connection service, port included, against which new_window compares each
  // address.
  const std::string loopback = "http://127.0.0.1:8123";
  // The comparison takes host and port as written: port 8124 fails, and so does localhost for
  // 127.0.0.1. The result browser means "not a popup" and does not promise that something was
  // opened; the last three rows return it with nothing handed over.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8123/connect/consent?token=a", links::NewWindow::popup, false},
      {"http://127.0.0.1:8124/connect/consent", links::NewWindow::browser, true},
      {"http://localhost:8123/connect/consent", links::NewWindow::browser, true},
      {"https://accounts.example.com/consent", links::NewWindow::browser, true},
      {"file:///tmp/x", links::NewWindow::browser, false},
      {"quillon://auth/callback", links::NewWindow::browser, false},
      {"about:blank", links::NewWindow::browser, false},
  };
  for (const auto& c : cases) {
    desktop.opened.clear();
    EXPECT_EQ(links::new_window(app, c.address, loopback), c.window) << c.address;
    EXPECT_EQ(!desktop.opened.empty(), c.opened) << c.address;
  }
  // With no service address known, no page qualifies as a popup.
  EXPECT_FALSE(links::opens_as_popup("http://127.0.0.1:8123/", std::nullopt));
}

TEST(Links, TheConnectionServicesPagesAreHttpsUnlessTheServiceIsOnThisComputer) {
  struct Case {
    std::string address;
    std::string connect;
    bool page;
  };
  const std::vector<Case> cases = {
      {"https://connect.quillonhq.com/consent?token=a", "https://connect.quillonhq.com", true},
      {"http://connect.quillonhq.com/consent", "https://connect.quillonhq.com", false},
      {"https://evil.example/consent", "https://connect.quillonhq.com", false},
      {"http://127.0.0.1:8787/connect/consent?token=a", "http://127.0.0.1:8787/connect", true},
      {"http://127.0.0.1:8788/connect/consent", "http://127.0.0.1:8787/connect", false},
      {"http://localhost:8787/connect/consent", "http://127.0.0.1:8787/connect", false},
      {"http://localhost:9000/connect/kit", "http://localhost:9000/connect", true},
      {"http://[::1]:9000/connect/kit", "http://[::1]:9000/connect", true},
      {"http://192.168.1.5:8787/connect/consent", "http://192.168.1.5:8787/connect", false},
      {"file:///tmp/x", "http://127.0.0.1:8787/connect", false},
  };
  for (const auto& c : cases) EXPECT_EQ(links::is_connect_page(c.address, c.connect), c.page) << c.address << " of " << c.connect;
}

TEST_F(RunTest, SignInLinksBringMainForwardAndReachItWithTheirExactText) {
  desktop.add("main");
  sign_in::listen(app);
  app.page_listens("main", "sign-in-link");  // as the main page says once its handler is in place
  // Two of the five get through. The others differ by a slash after the path, by the host and by
  // the scheme.
  app.open_links({"quillon://auth/callback?code=a&state=b", "quillon://auth/callback/?code=c",
                  "quillon://other/callback", "https://auth/callback", "quillon://auth/callback?code=d%20e"});
  // Events are delivered through the desktop's queue, so it has to be emptied before they are
  // read.
  desktop.drain();
  std::vector<std::string> sent;
  for (const auto& e : desktop.events("main")) {
    EXPECT_EQ(e["event"], "sign-in-link");
    sent.push_back(e["payload"].get<std::string>());
  }
  // The text is passed on as it came: %20 stays encoded, and the page does its own decoding.
  EXPECT_EQ(sent, (std::vector<std::string>{"quillon://auth/callback?code=a&state=b",
                                            "quillon://auth/callback?code=d%20e"}));
  // 2 links times 3 operations make 6; had the three dropped links raised the window as well,
  // there would be 15.
  EXPECT_EQ(desktop.ops.size(), 6u);  // un-minimise, show and focus for each link
}

TEST_F(RunTest, SignInOpenAcceptsOnlyTheHandOffPage) {
  struct Case {
    std::string address;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"https://api.quillonhq.com/v1/auth/desktop-handoff?state=x&code_challenge=y", true},
      {"https://any.example/v1/auth/desktop-handoff", true},
      {"http://localhost:8080/v1/auth/desktop-handoff?x", true},
      {"http://127.0.0.1/v1/auth/desktop-handoff", true},
      {"http://example.com/v1/auth/desktop-handoff", false},
      {"https://api.quillonhq.com/v1/auth/desktop-handoff/", false},
      {"file:///v1/auth/desktop-handoff", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) {
    desktop.opened.clear();
    auto opened = sign_in::sign_in_open(sign_in::context_of(app), c.address);
    if (c.accepted) {
      EXPECT_TRUE(opened) << c.address;
      // The opener gets the address unchanged, query included.
      EXPECT_EQ(desktop.opened, std::vector<std::string>{c.address});
    } else {
      EXPECT_EQ(opened, std::unexpected(std::string("That isn't a sign-in address"))) << c.address;
      EXPECT_TRUE(desktop.opened.empty()) << c.address;
    }
  }
  // An error from the opener is returned in its own words and not replaced by the refusal text for
  // a bad address.
  desktop.opener_error = "No browser is set.";
  EXPECT_EQ(sign_in::sign_in_open(sign_in::context_of(app), "https://x.example/v1/auth/desktop-handoff"),
            std::unexpected(std::string("No browser is set.")));
}

TEST_F(RunTest, AcceleratorsParseToComparableCombinations) {
  using shortcut::Combo;
  // A combination is a set of modifier bits and one key name in lower case, so different spellings
  // of the same keys compare equal.
  EXPECT_EQ(shortcut::parse("Alt+Space"), (Combo{shortcut::alt, "space"}));
  EXPECT_EQ(shortcut::parse("alt+SPACE"), shortcut::parse("Option+Space"));
  EXPECT_EQ(shortcut::parse("CommandOrControl+Shift+K"), (Combo{shortcut::control | shortcut::shift, "k"}));
  // The plus sign is both separator and key. In "Ctrl++" the first one separates and the second is
  // the key; a lone "+" is the key with no modifier.
  EXPECT_EQ(shortcut::parse("Ctrl++"), (Combo{shortcut::control, "plus"}));
  EXPECT_EQ(shortcut::parse("+"), (Combo{0, "plus"}));
  // The page writes key code names.
  EXPECT_EQ(shortcut::parse("Control+Shift+KeyK"), shortcut::parse("Ctrl+Shift+K"));
  EXPECT_EQ(shortcut::parse("Alt+Digit1"), (Combo{shortcut::alt, "1"}));
  EXPECT_EQ(shortcut::parse("Super+ArrowUp"), (Combo{shortcut::super, "up"}));
  EXPECT_EQ(shortcut::parse("Control+BracketLeft"), shortcut::parse("Control+["));
  EXPECT_EQ(shortcut::parse("F12"), (Combo{0, "f12"}));
  // The number pad's keys keep names of their own, so Numpad7 does not equal the 7 that Digit7
  // would give by the rule above.
  EXPECT_EQ(shortcut::parse("Alt+Numpad7"), (Combo{shortcut::alt, "numpad7"}));
  // Refused are: no key at all, two keys, unknown names, F0 and F25, and code names with more than
  // one character after Key or Digit.
  for (std::string bad : {"", "Alt", "Alt+", "Alt+A+B", "Alt+Foo", "F0", "F25", "Alt+KeyAB", "Ctrl+Digit10"})
    EXPECT_FALSE(shortcut::parse(bad)) << bad;
}

TEST_F(RunTest, TheTalkKeyTellsTheQuickBarOfPressAndRelease) {
  run::manage_states(app);
  desktop.add("main");
  desktop.add("pip");
  app.page_listens("pip", "pip-key");  // as the quick bar's page says once it hears the key
  auto alt_space = *shortcut::parse("Alt+Space");
  shortcut::on_shortcut(app, alt_space, true, 0);
  shortcut::on_shortcut(app, alt_space, false, 0);
  // A different combination from the talk key, so it must leave no event.
  shortcut::on_shortcut(app, *shortcut::parse("Ctrl+Shift+Space"), true, 0);
  // With the talk key emptied, the press of Alt+Space below matches nothing and is not passed on.
  app.state<settings::Settings>().value.talk_key = "";
  shortcut::on_shortcut(app, alt_space, true, 0);
  desktop.drain();
  auto pip = desktop.events("pip");
  // Four calls, two events: the press and the release made while Alt+Space was the talk key. The
  // check ends the test on a mismatch because the lines below index into the list.
  ASSERT_EQ(pip.size(), 2u);
  EXPECT_EQ(pip[0]["event"], "pip-key");
  EXPECT_EQ(pip[0]["payload"], true);
  EXPECT_EQ(pip[0]["mine"], true);
  EXPECT_EQ(pip[1]["payload"], false);
}

}  // namespace
