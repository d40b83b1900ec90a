// Finding the desktop's sound settings: GNOME's panel by its program on the path, else the first
// listed desktop entry in the XDG data folders, the way the desktop's menus see them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/audio/sound_settings.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace hallmere;
namespace fs = std::filesystem;
using testing_support::ScopedVariable;

// The same text serves under different file names, since the name of the file decides: as
// vim.desktop it is not found. It ends with a newline inside its only group, so a key appended by
// a case belongs to [Desktop Entry].
constexpr const char* kEntry = "[Desktop Entry]\nType=Application\nName=Volume Control\nExec=pavucontrol\n";

// Each case lays out a small file tree and names the one thing to be found in it. The order of the
// known entries outranks the order of the folders: kcm_pulseaudio in usr wins over pavucontrol in
// home. Folder order decides only between copies of the same entry.
TEST(SoundSettings, GnomesPanelFirstThenTheFirstListedEntryThatMayBeStarted) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // relative to the scratch folder; "#!" files may be run
    std::optional<std::string> found;           // "run <program>", or the entry's relative path
  } cases[] = {
      {"GNOME's settings on the path",
       {{"bin/gnome-control-center", "#!"}, {"usr/applications/pavucontrol.desktop", kEntry}},
       "run bin/gnome-control-center"},
      {"only PulseAudio's volume control, in a shared data folder",
       {{"usr/applications/pavucontrol.desktop", kEntry}},
       "usr/applications/pavucontrol.desktop"},
      {"a gnome-control-center that may not be run counts for nothing",
       {{"bin/gnome-control-center", "not a program"}, {"usr/applications/pavucontrol.desktop", kEntry}},
       "usr/applications/pavucontrol.desktop"},
      {"the desktop's own settings before the volume control",
       {{"home/applications/pavucontrol.desktop", kEntry}, {"usr/applications/kcm_pulseaudio.desktop", kEntry}},
       "usr/applications/kcm_pulseaudio.desktop"},
      {"the user's own copy of an entry is the one taken",
       {{"home/applications/pavucontrol.desktop", kEntry}, {"usr/applications/pavucontrol.desktop", kEntry}},
       "home/applications/pavucontrol.desktop"},
      {"an entry the user hid is not there, even where the system has it",
       {{"home/applications/pavucontrol.desktop", std::string(kEntry) + "Hidden=true\n"},
        {"usr/applications/pavucontrol.desktop", kEntry}},
       std::nullopt},
      {"an entry whose TryExec program is missing is passed over",
       {{"usr/applications/mate-volume-control.desktop", std::string(kEntry) + "TryExec=mate-volume-control\n"},
        {"usr/applications/pavucontrol.desktop", std::string(kEntry) + "TryExec=pavucontrol\n"},
        {"bin/pavucontrol", "#!"}},
       "usr/applications/pavucontrol.desktop"},
      {"a Hidden key of another group counts for nothing",
       {{"usr/applications/pavucontrol.desktop", std::string(kEntry) + "[Desktop Action new]\nHidden=true\n"}},
       "usr/applications/pavucontrol.desktop"},
      {"entries of other programs only", {{"usr/applications/vim.desktop", kEntry}}, std::nullopt},
      {"nothing at all", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so files of an earlier one cannot be found by a later one.
    testing_support::Scratch scratch;
    for (const auto& [name, text] : c.files) {
      fs::create_directories((scratch / name).parent_path());
      // Only the exact text "#!" marks a program. "not a program" is written as it stands and gets
      // no execute bit, which is what that case is about.
      bool program = text == "#!";
      testing_support::write_file(scratch / name, program ? "#!/bin/sh\n" : text);
      if (program) ::chmod((scratch / name).c_str(), 0755);
    }
    // The user's folder comes before the shared one, as the cases with two copies need. Some of
    // these folders don't exist in some cases, such as bin when only an entry is listed.
    audio::Places places{.programs = {scratch / "bin"}, .data = {scratch / "home", scratch / "usr"}};
    // Stays empty when the case expects nothing. For "run bin/gnome-control-center", substr(4)
    // drops "run " and the rest is joined to the scratch folder, with "sound" as the argument; an
    // entry is expected by its path with an empty command.
    std::optional<desktop::Launch> expected;
    if (c.found && c.found->starts_with("run "))
      expected = desktop::Launch{.entry = {}, .command = {(scratch / c.found->substr(4)).string(), "sound"}};
    else if (c.found)
      expected = desktop::Launch{.entry = scratch / *c.found, .command = {}};
    EXPECT_EQ(audio::sound_settings(places), expected) << c.name;
  }
}

// The first row shows that relative and empty pieces of PATH are dropped: four pieces leave
// /opt/bin and /usr/bin. The last row shows that empty XDG variables get the same defaults as
// unset ones, while a missing PATH gives no program folders at all.
TEST(SoundSettings, ThePlacesComeFromPathAndTheXdgDataFoldersWithTheirDefaults) {
  struct Case {
    const char* path;
    const char* data_home;
    const char* data_dirs;
    audio::Places places;
  } cases[] = {
      {"/opt/bin:relative/bin::/usr/bin", "/data/home", "/data/a:/data/b",
       {{"/opt/bin", "/usr/bin"}, {"/data/home", "/data/a", "/data/b"}}},
      {"/usr/bin", nullptr, nullptr, {{"/usr/bin"}, {"/home/maya/.local/share", "/usr/local/share", "/usr/share"}}},
      {nullptr, "", "", {{}, {"/home/maya/.local/share", "/usr/local/share", "/usr/share"}}},
  };
  // Fixed for all rows, because the default data folder is built from HOME and the expected paths
  // spell it out.
  ScopedVariable home("HOME", "/home/maya");
  for (const auto& c : cases) {
    // These three need names to last until the end of the pass; an unnamed object would be gone at
    // its own semicolon, before places_now() reads the environment.
    ScopedVariable path("PATH", c.path);
    ScopedVariable data_home("XDG_DATA_HOME", c.data_home);
    ScopedVariable data_dirs("XDG_DATA_DIRS", c.data_dirs);
    auto places = audio::places_now();
    EXPECT_EQ(places.programs, c.places.programs) << (c.path ? c.path : "no PATH");
    // Compares order as well as content: the user's data folder first, then the shared ones as
    // listed.
    EXPECT_EQ(places.data, c.places.data) << (c.data_dirs ? c.data_dirs : "no XDG_DATA_DIRS");
  }
}

}  // namespace
