// The open-at-login item in a throw-away home: the autostart entry it writes passes the desktop's
// own checker and starts the program through the desktop's own launcher, the states that read as
// off, the mock switch, the installed link, and the sentences when the folder cannot be used.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "app/login.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
namespace fs = std::filesystem;
using testing_support::ScopedVariable;

class LoginItem : public ::testing::Test {
 protected:
  // Where the entry belongs while XDG_CONFIG_HOME is unset, which is how the fixture starts each
  // test.
  fs::path entry() { return scratch / "home/.config/autostart/com.quillonhq.desktop.desktop"; }

  // Declared first because the initializer of home uses its path. Members are destroyed in reverse
  // order, so the folder outlives the variables that point into it.
  testing_support::Scratch scratch;
  ScopedVariable home{"HOME", (scratch / "home").c_str()};
  ScopedVariable config{"XDG_CONFIG_HOME", nullptr};
  ScopedVariable mock{"QV_FORCE_MOCK", nullptr};
};

TEST_F(LoginItem, TurningItOnWritesAValidAutostartEntryForThisProgramAndOffRemovesIt) {
  ASSERT_TRUE(login::set(true));
  EXPECT_TRUE(login::is_on());
  auto text = testing_support::read_file(entry());
  // The newlines on both sides make this match a whole Exec line, with the path in double quotes.
  EXPECT_NE(text.find("\nExec=\"" + login::program().string() + "\"\n"), std::string::npos) << text;
  auto checked = testing_support::run("desktop-file-validate " + entry().string() + " 2>&1");
  EXPECT_EQ(checked.status, 0);
  // The checker can print warnings and still exit with 0, so its output has to be empty as well.
  EXPECT_EQ(checked.out, "");
  EXPECT_EQ(testing_support::mode_of(entry()), 0600u);

  ASSERT_TRUE(login::set(true)) << "turning it on twice is no fault";
  ASSERT_TRUE(login::set(false));
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(login::is_on());
  EXPECT_TRUE(login::set(false)) << "nothing to remove is no fault";
}

TEST_F(LoginItem, TheDesktopsLauncherStartsTheProgramTheEntryNamesEvenInAnAwkwardFolder) {
  // Spaces, quotes, a dollar and a backslash must all reach the launcher as one path.
  auto folder = scratch / "Quillon's \"apps\" $HOME \\ here";
  fs::create_directories(folder);
  auto program = folder / "hallmere";
  testing_support::write_file(program, "#!/bin/sh\necho started > " + testing_support::quoted((scratch / "started").string()) + "\n");
  ::chmod(program.c_str(), 0755);

  // Takes the program as an argument, so the entry can name the script rather than the running
  // test.
  auto text = login::entry_text(program);
  ASSERT_TRUE(text) << text.error();
  testing_support::write_file(scratch / "entry.desktop", *text);
  EXPECT_EQ(testing_support::run("desktop-file-validate " + testing_support::quoted((scratch / "entry.desktop").string())).status, 0);
  ASSERT_EQ(testing_support::run("gio launch " + testing_support::quoted((scratch / "entry.desktop").string())).status, 0);
  // gio launch does not wait for the program it starts, so this polls for the script's file, 100
  // times 20 ms or about two seconds at most.
  for (int i = 0; i < 100 && !fs::exists(scratch / "started"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(testing_support::read_file(scratch / "started"), "started\n");

  // A percent sign is doubled, as the entry format asks.
  auto percent = login::entry_text("/opt/100%/hallmere");
  ASSERT_TRUE(percent);
  // In an Exec line a single percent sign starts a field code such as %f, so "100%/" would not be
  // read as plain text.
  EXPECT_NE(percent->find("\nExec=\"/opt/100%%/hallmere\"\n"), std::string::npos);
  // The byte 0xff cannot occur in UTF-8. The escape ends at the slash, which is no hex digit.
  EXPECT_FALSE(login::entry_text("/opt/a\xff/hallmere")) << "an entry is UTF-8 text";
  // A line break in the path would end the Exec line early and turn the rest into a line of its
  // own.
  EXPECT_FALSE(login::entry_text("/opt/a\nb/hallmere"));
}

TEST_F(LoginItem, AnEntryThatIsHiddenOrSwitchedOffReadsAsOff) {
  struct Case {
    std::string text;
    bool on;
  };
  // The keys count only inside the [Desktop Entry] group, so Hidden=true under another group or
  // behind a # changes nothing, while spaces around the equals sign are accepted. Exec is not
  // needed to read as on, as the Hidden=false row shows, but the group heading is: text without it
  // reads as off.
  const std::vector<Case> cases = {
      {"[Desktop Entry]\nType=Application\nExec=hallmere\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = true\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
      {"# Hidden=true\n[Desktop Entry]\nExec=hallmere\n", true},
      {"[Desktop Entry]\nExec=hallmere\n[Desktop Action quit]\nHidden=true\n", true},
      {"Hidden=false\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Every text is judged twice, directly and then through the file on disk, and both must agree.
    EXPECT_EQ(login::entry_on(c.text), c.on) << c.text;
    fs::create_directories(entry().parent_path());
    testing_support::write_file(entry(), c.text);
    EXPECT_EQ(login::is_on(), c.on) << c.text;
  }
}

TEST_F(LoginItem, TheEntryGoesWhereXdgConfigHomeSaysWhenThatIsAnAbsolutePath) {
  {
    // Overrides the fixture's unset variable until the closing brace, so the relative path below
    // is tried separately.
    ScopedVariable chosen("XDG_CONFIG_HOME", (scratch / "elsewhere").c_str());
    ASSERT_TRUE(login::set(true));
    EXPECT_TRUE(fs::exists(scratch / "elsewhere/autostart/com.quillonhq.desktop.desktop"));
    EXPECT_FALSE(fs::exists(entry()));
  }
  // The XDG rules say a relative path here is to be ignored, so the entry falls back to the folder
  // under HOME. It was absent there a moment ago, so this call must have written it.
  ScopedVariable relative("XDG_CONFIG_HOME", "relative/config");
  ASSERT_TRUE(login::set(true));
  EXPECT_TRUE(fs::exists(entry()));
}

TEST_F(LoginItem, WithTheMockSwitchNothingIsTouchedAndItReadsAsOff) {
  // This text would read as on without the switch, so a false from is_on below comes from the
  // mock. Turning the item off then reports success but must leave the file in place.
  fs::create_directories(entry().parent_path());
  testing_support::write_file(entry(), "[Desktop Entry]\nExec=hallmere\n");
  {
    ScopedVariable on("QV_FORCE_MOCK", "1");
    EXPECT_FALSE(login::is_on());
    EXPECT_TRUE(login::set(false));
    EXPECT_TRUE(fs::exists(entry()));
  }
  // The opposite case needs a folder without the entry: turning the item on must report success
  // and still write nothing.
  fs::remove(entry());
  {
    ScopedVariable on("QV_FORCE_MOCK", "1");
    EXPECT_TRUE(login::set(true));
    EXPECT_FALSE(fs::exists(entry()));
  }
  // Only the exact text "1" switches the mock on, so a leading space already means the real thing.
  // Turning the item off at the end of each round gives the next value a clean start.
  for (const char* other : {"true", "0", " 1"}) {
    ScopedVariable real("QV_FORCE_MOCK", other);
    ASSERT_TRUE(login::set(true)) << other;
    EXPECT_TRUE(login::is_on()) << other;
    ASSERT_TRUE(login::set(false)) << other;
  }
}

TEST_F(LoginItem, AnInstalledProgramIsStartedThroughTheCurrentLinkSoItSurvivesAnUpdate) {
  auto prefix = scratch / "install";
  auto version = prefix / "versions/1.4.0";
  fs::create_directories(version);
  testing_support::write_file(version / "hallmere", "#!/bin/sh\n");
  ::chmod((version / "hallmere").c_str(), 0755);

  EXPECT_EQ(login::program(version / "hallmere"), version / "hallmere") << "no current link yet";
  // A relative link target is resolved from the folder that holds the link, so this leads to
  // versions/1.4.0 under the prefix.
  fs::create_directory_symlink("versions/1.4.0", prefix / "current");
  // The path through the link stays valid when current is pointed at another version, whereas one
  // naming 1.4.0 would stay tied to that folder.
  EXPECT_EQ(login::program(version / "hallmere"), prefix / "current/hallmere");
  // A program outside a versions folder, such as one in a build tree, keeps its own path.
  EXPECT_EQ(login::program(scratch / "build/app/hallmere"), scratch / "build/app/hallmere");
}

TEST_F(LoginItem, AFolderThatCannotBeUsedGivesASentenceThatSaysWhereTheItemLives) {
  // A file where the autostart folder should be: nothing can be written there.
  fs::create_directories(scratch / "home/.config");
  testing_support::write_file(scratch / "home/.config/autostart", "");
  auto on = login::set(true);
  ASSERT_FALSE(on);
  // The sentence names the autostart folder, since that is what has to be writable, and not the
  // entry inside it.
  EXPECT_EQ(on.error(), "Quillon couldn’t add itself to the programs that open at login. Check that it can write to " +
                            (scratch / "home/.config/autostart").string() + ".");
  // The plain file must go first, or the folders below could not be created in its place.
  fs::remove(scratch / "home/.config/autostart");

  // A folder where the entry should be: it cannot be removed as a file.
  fs::create_directories(entry() / "inside");
  // The "inside" folder matters: std::filesystem::remove deletes an empty folder as readily as a
  // file, so an empty one might not make the removal fail.
  auto off = login::set(false);
  ASSERT_FALSE(off);
  // This sentence names the entry itself, because that is what the user would delete.
  EXPECT_EQ(off.error(), "Quillon couldn’t remove itself from the programs that open at login. You can delete " +
                             entry().string() + " yourself.");
}

}  // namespace
