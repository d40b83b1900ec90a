// A package is unpacked into its own version folder and `current` is moved to it in one step;
// the running version is never touched, and a package that would write outside its folder,
// leave a link, or lack a program is refused with nothing changed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "app/updates/install.hpp"
#include "tests/native/updates/rig.hpp"

namespace {

namespace fs = std::filesystem;
using namespace hallmere::updates;
using testing_support::Scratch;
using update_rig::Entry;

// Tells a file that was left alone from one written anew under the same name, which comparing
// contents cannot do.
ino_t inode(const fs::path& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

class InstallTest : public ::testing::Test {
 protected:
  Scratch scratch;
  fs::path prefix = scratch / "quillon";
  fs::path running = update_rig::installed(prefix, "1.4.0");
  // Works because the program lies at versions/1.4.0/hallmere under the prefix. The members build
  // on each other from `scratch` down, so their order matters.
  Layout layout = *layout_of(running);
  Version next = *parse_version("1.5.0");

  std::expected<void, std::string> install(const std::vector<Entry>& entries) {
    // The null pointer means there is no flag to stop the install early.
    return install_package(layout, next, update_rig::package(entries), nullptr);
  }
  // Sorted because a directory is listed in no fixed order. A leftover such as 1.5.0.partial is
  // listed too, so comparing with the exact names also proves that nothing half done remains.
  std::vector<std::string> versions() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(prefix / "versions")) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(InstallTest, an_installed_program_names_its_folder_and_others_do_not) {
  EXPECT_EQ(layout.prefix, prefix);
  EXPECT_EQ(layout.version, "1.4.0");
  EXPECT_FALSE(layout_of("/usr/bin/hallmere"));
  // The right folder but not the main program: the file name counts as well as the place.
  EXPECT_FALSE(layout_of(prefix / "versions" / "1.4.0" / "qv-audio"));
}

TEST_F(InstallTest, a_package_becomes_the_version_that_starts_next_and_the_running_one_stays) {
  auto entries = update_rig::programs("1.5.0");
  // A leading "./" is accepted and dropped: the icon ends up at share/icon.png in the version
  // folder.
  entries.push_back({"./share/", "", Entry::Kind::folder});
  entries.push_back({"./share/icon.png", "png", Entry::Kind::file, 0644});
  ASSERT_TRUE(install(entries));

  // The link's text is relative to the prefix, so it stays valid when the whole folder is moved.
  EXPECT_EQ(fs::read_symlink(prefix / "current"), fs::path("versions/1.5.0"));
  EXPECT_EQ(update_rig::starts_next(prefix), "1.5.0\n");
  EXPECT_EQ(testing_support::read_file(running), "#!/bin/sh\necho 1.4.0\n");
  EXPECT_EQ(testing_support::mode_of(prefix / "versions/1.5.0/share/icon.png"), 0644u);
  EXPECT_EQ(testing_support::mode_of(prefix / "versions/1.5.0/qv-audio"), 0755u);
  EXPECT_EQ(versions(), (std::vector<std::string>{"1.4.0", "1.5.0"}));
  // Given the path of the old program, the answer is the one behind `current`, so a restart picks
  // up the new version.
  EXPECT_EQ(program_to_start(running), prefix / "current" / "hallmere");
}

TEST_F(InstallTest, unsafe_or_incomplete_packages_are_refused_and_nothing_changes) {
  // The extra entry follows a complete set of programs, so it is the only possible reason for the
  // refusal.
  auto with = [](Entry extra) {
    auto entries = update_rig::programs("1.5.0");
    entries.push_back(std::move(extra));
    return entries;
  };
  auto without_helper = update_rig::programs("1.5.0");
  // Relies on the helper being the last entry of programs(); the errors expected below name
  // quillon-helper.
  without_helper.pop_back();
  auto helper_not_executable = update_rig::programs("1.5.0");
  helper_not_executable.back().mode = 0644;

  struct Case {
    const char* what;
    std::vector<Entry> entries;
    const char* error;
  } cases[] = {
      {"an absolute path", with({"/tmp/qv-planted", "x"}), "the package names the absolute path /tmp/qv-planted"},
      {"a path climbing out", with({"share/../../../planted", "x"}), "the package names a path outside its folder"},
      {"a symbolic link", with({"share", "/etc", Entry::Kind::symlink}), "the package holds share, which is not"},
      {"a hard link", with({"copy", "hallmere", Entry::Kind::hardlink}), "the package holds copy, which is not"},
      {"a program given twice", with({"hallmere", "#!/bin/sh\necho evil\n"}), "File exists"},
      {"a program missing", without_helper, "the package has no program quillon-helper"},
      {"a program that cannot run", helper_not_executable, "the package has no program quillon-helper"},
  };
  // All cases install into the same prefix one after another, so whatever a refused package left
  // behind would show up in the checks of its own round.
  for (const auto& c : cases) {
    auto installed = install(c.entries);
    ASSERT_FALSE(installed) << c.what;
    EXPECT_NE(installed.error().find(c.error), std::string::npos) << c.what << ": " << installed.error();
    EXPECT_EQ(update_rig::starts_next(prefix), "1.4.0\n") << c.what;
    EXPECT_EQ(versions(), std::vector<std::string>{"1.4.0"}) << c.what;
    EXPECT_FALSE(fs::exists(scratch / "planted")) << c.what;
  }
  EXPECT_FALSE(fs::exists("/tmp/qv-planted"));
  auto damaged = install_package(layout, next, "not a package at all", nullptr);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(versions(), std::vector<std::string>{"1.4.0"});
}

TEST_F(InstallTest, leftovers_of_an_interrupted_install_are_replaced_and_older_versions_go) {
  update_rig::installed(prefix, "1.3.0");
  // A folder the new package does not have. Had the old partial folder been unpacked into instead
  // of replaced, "half" would turn up in the finished version.
  fs::create_directories(prefix / "versions/1.5.0.partial/half");
  testing_support::write_file(prefix / "versions/1.5.0.partial/hallmere", "torn");
  fs::create_directory_symlink("versions/1.3.0", prefix / ".current-0123456789abcdef");
  // Puts `current` back on the running 1.4.0 after another version was installed above. The old
  // link has to go first, as creating a link fails when the name is taken.
  fs::remove(prefix / "current");
  fs::create_directory_symlink("versions/1.4.0", prefix / "current");

  ASSERT_TRUE(install(update_rig::programs("1.5.0")));
  EXPECT_EQ(update_rig::starts_next(prefix), "1.5.0\n");
  // 1.3.0 is removed, while the running 1.4.0 stays beside the new version.
  EXPECT_EQ(versions(), (std::vector<std::string>{"1.4.0", "1.5.0"}));
  EXPECT_FALSE(fs::is_symlink(prefix / ".current-0123456789abcdef"));
  EXPECT_FALSE(fs::exists(prefix / "versions/1.5.0/half"));
}

TEST_F(InstallTest, a_version_unpacked_before_is_kept_and_made_current) {
  ASSERT_TRUE(install(update_rig::programs("1.5.0")));
  // Turned back to 1.4.0 so that the second install has something to do: it must move the link
  // without writing the files again.
  fs::remove(prefix / "current");
  fs::create_directory_symlink("versions/1.4.0", prefix / "current");
  auto before = inode(prefix / "versions/1.5.0/hallmere");

  ASSERT_TRUE(install(update_rig::programs("1.5.0")));
  EXPECT_EQ(update_rig::starts_next(prefix), "1.5.0\n");
  // The same inode shows that the existing file was kept rather than replaced by an equal one.
  EXPECT_EQ(inode(prefix / "versions/1.5.0/hallmere"), before);
}

// A folder of the same version changed since it was unpacked is never made current as it is: it
// is unpacked again from the checked package.
TEST_F(InstallTest, a_version_folder_changed_since_it_was_unpacked_is_unpacked_again) {
  const fs::path folder = prefix / "versions/1.5.0";
  // Each change is a different way for the folder to stop matching its package: content, length,
  // extra entries, file type or mode.
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"a program's bytes", [&] { testing_support::write_file(folder / "qv-audio", "#!/bin/sh\necho 6.6.6\n"); }},
      {"a program cut short", [&] { fs::resize_file(folder / "qv-window", 5); }},
      {"a file added", [&] { testing_support::write_file(folder / "libplanted.so", "x"); }},
      {"a folder added", [&] { fs::create_directories(folder / "share/planted"); }},
      {"a program made a link", [&] {
         // The program has to be removed first, since a link cannot be created over an existing
         // name.
         fs::remove(folder / "quillon-helper");
         fs::create_symlink("/bin/true", folder / "quillon-helper");
       }},
      {"a file's execute bits", [&] { fs::permissions(folder / "share/icon.png", fs::perms::owner_exec, fs::perm_options::add); }},
  };
  auto entries = update_rig::programs("1.5.0");
  // The changes to the icon's mode and inside share need these entries to be in the package.
  entries.push_back({"./share/", "", Entry::Kind::folder});
  entries.push_back({"./share/icon.png", "png", Entry::Kind::file, 0644});
  for (const auto& c : cases) {
    // In the first round this unpacks the version; in later ones it meets the folder repaired by
    // the round before. Either way the change below starts from a folder that matches the package.
    ASSERT_TRUE(install(entries)) << c.what;
    c.change();
    ASSERT_TRUE(install(entries)) << c.what;
    for (const auto& name : update_rig::kPrograms) {
      // Checked apart from the content, because reading a file follows links and would not show
      // that the name is one.
      EXPECT_FALSE(fs::is_symlink(folder / name)) << c.what;
      EXPECT_EQ(testing_support::read_file(folder / name), "#!/bin/sh\necho 1.5.0\n") << c.what << ": " << name;
    }
    EXPECT_EQ(testing_support::mode_of(folder / "share/icon.png"), 0644u) << c.what;
    EXPECT_FALSE(fs::exists(folder / "libplanted.so")) << c.what;
    EXPECT_FALSE(fs::exists(folder / "share/planted")) << c.what;
    EXPECT_EQ(versions(), (std::vector<std::string>{"1.4.0", "1.5.0"})) << c.what;
    EXPECT_EQ(update_rig::starts_next(prefix), "1.5.0\n") << c.what;
  }
}

TEST_F(InstallTest, an_install_asked_to_stop_ends_without_a_new_version) {
  // Set before the install begins, so the outcome does not depend on timing.
  std::atomic<bool> stop{true};
  auto installed = install_package(layout, next, update_rig::package(update_rig::programs("1.5.0")), &stop);
  ASSERT_FALSE(installed);
  EXPECT_EQ(update_rig::starts_next(prefix), "1.4.0\n");
  EXPECT_EQ(versions(), std::vector<std::string>{"1.4.0"});
}

TEST_F(InstallTest, a_restart_without_an_install_starts_the_running_program) {
  // No file exists at this path, so the restart falls back to Linux's own link to the executable
  // of the running process.
  EXPECT_EQ(program_to_start(scratch / "build" / "hallmere"), "/proc/self/exe");
  // An empty file is enough: outside a version folder, a path that exists is returned as it is.
  testing_support::write_file(scratch / "hallmere", "");
  EXPECT_EQ(program_to_start(scratch / "hallmere"), scratch / "hallmere");
}

}  // namespace
