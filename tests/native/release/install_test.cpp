// The build's release folder as users get it: `make package`'s tarball is a release the
// self-update installs, and `make install` (packaging/install, staged with DESTDIR) puts each file
// in its place in a layout the self-update reads, while `make uninstall` takes exactly that out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/login.hpp"
#include "app/updates/install.hpp"
#include "app/updates/version.hpp"
#include "tests/native/updates/rig.hpp"
#include "tests/support/release_folder.hpp"
#include "tests/support/testing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace hallmere;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::run;
using testing_support::write_file;

const fs::path kSource = std::getenv("QV_SOURCE_DIR");
const fs::path kBuild = std::getenv("QV_BUILD_DIR");
const fs::path kRelease = testing_support::release_folder();
const std::vector<std::string> kShipped = {"hallmere", "qv-audio", "qv-window", "quillon-helper", "quillon-remove-setup",
                                           "web-extensions/libhallmere_web.so"};
constexpr std::string_view kPrefix = "/home/maya/.local";

// Every path under `root`, relative to it, with " -> <target>" after a link; in name order.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> paths;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    auto path = item.path().lexically_relative(root).string();
    if (item.is_symlink()) path += " -> " + fs::read_symlink(item.path()).string();
    paths.push_back(path);
  }
  std::ranges::sort(paths);
  return paths;
}

// A PNG's width and height, from its header.
std::pair<int, int> png_size(const std::string& bytes) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes.at(i)); };
  return {at(16) << 24 | at(17) << 16 | at(18) << 8 | at(19), at(20) << 24 | at(21) << 16 | at(22) << 8 | at(23)};
}

testing_support::Ran install(const std::string& command, const fs::path& destination) {
  return run("cd " + quoted(kSource.string()) + " && PREFIX=" + std::string(kPrefix) + " DESTDIR=" + quoted(destination.string()) +
             " packaging/install " + command + " 2>&1");
}

TEST(Release, ThePackageIsAReleaseTheSelfUpdateInstalls) {
  testing_support::Scratch scratch;
  const fs::path package = scratch / "quillon.tar.gz";
  auto made = run("cd " + quoted(kSource.string()) + " && packaging/package " + quoted(kBuild.string()) + " " +
                  quoted(package.string()) + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_EQ(made.out, package.string() + " " + std::to_string(fs::file_size(package)) + "\n");

  // An install of an older version takes it as its update.
  const fs::path prefix = scratch / "quillon";
  auto layout = updates::layout_of(update_rig::installed(prefix, "1.3.0"));
  ASSERT_TRUE(layout);
  auto version = updates::parse_version(QV_APP_VERSION);
  ASSERT_TRUE(version);
  auto installed = updates::install_package(*layout, *version, read_file(package), nullptr);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(fs::read_symlink(prefix / "current"), fs::path("versions") / QV_APP_VERSION);
  for (const auto& name : kShipped)
    EXPECT_EQ(read_file(prefix / "current" / name), read_file(kRelease / name)) << name << " differs from the build's";
}

TEST(Release, AnInstallPutsEachFileInItsPlaceAndUninstallTakesExactlyThatOut) {
  testing_support::Scratch scratch;
  const fs::path staged = scratch / "staged";
  auto installed = install("install " + quoted(kBuild.string()), staged);
  ASSERT_EQ(installed.status, 0) << installed.out;

  const std::string version = QV_APP_VERSION;
  const std::string at = std::string(kPrefix).substr(1) + "/";
  std::vector<std::string> expected = {"home", "home/maya", "home/maya/.local", at + "bin", at + "bin/hallmere -> ../lib/quillon/current/hallmere",
                                       at + "lib", at + "lib/quillon", at + "lib/quillon/current -> versions/" + version,
                                       at + "lib/quillon/installed", at + "lib/quillon/versions",
                                       at + "lib/quillon/versions/" + version, at + "lib/quillon/versions/" + version + "/web-extensions",
                                       at + "share", at + "share/applications", at + "share/applications/com.quillonhq.desktop.desktop",
                                       at + "share/icons", at + "share/icons/hicolor"};
  for (const auto& name : kShipped) expected.push_back(at + "lib/quillon/versions/" + version + "/" + name);
  for (std::string size : {"16", "22", "24", "32", "48", "64", "128", "256", "512", "scalable"}) {
    auto folder = at + "share/icons/hicolor/" + (size == "scalable" ? size : size + "x" + size);
    expected.insert(expected.end(), {folder, folder + "/apps", folder + "/apps/com.quillonhq.desktop." + (size == "scalable" ? "svg" : "png")});
    if (size != "scalable")
      EXPECT_EQ(png_size(read_file(staged / (folder + "/apps/com.quillonhq.desktop.png"))), std::pair(std::stoi(size), std::stoi(size)));
  }
  std::ranges::sort(expected);
  EXPECT_EQ(tree(staged), expected);

  // The desktop starts the `current` link, and the program found there is in a layout the
  // self-update reads and changes.
  const fs::path entry = staged / (at + "share/applications/com.quillonhq.desktop.desktop");
  auto valid = run("desktop-file-validate " + quoted(entry.string()) + " 2>&1");
  EXPECT_EQ(valid.status, 0) << valid.out;
  EXPECT_NE(read_file(entry).find("\nExec=" + std::string(kPrefix) + "/lib/quillon/current/hallmere %u\n"), std::string::npos);
  const fs::path program = fs::canonical(staged / (at + "bin/hallmere"));
  auto layout = updates::layout_of(program);
  ASSERT_TRUE(layout) << program;
  EXPECT_EQ(layout->prefix, staged / (at + "lib/quillon"));
  EXPECT_EQ(layout->version, version);
  EXPECT_EQ(updates::current_program(program), layout->prefix / "current/hallmere");
  for (const auto& name : kShipped) EXPECT_EQ(read_file(program.parent_path() / name), read_file(kRelease / name)) << name;

  // Installing again over it changes nothing but the files' own bytes.
  ASSERT_EQ(install("install " + quoted(kBuild.string()), staged).status, 0);
  EXPECT_EQ(tree(staged), expected);

  auto removed = install("uninstall", staged);
  ASSERT_EQ(removed.status, 0) << removed.out;
  EXPECT_EQ(tree(staged), std::vector<std::string>{});
}

// The desktop's files as a person's home holds them: reached through a link, a list of default
// programs that may be kept in their dotfiles and linked into place, with another program's
// default for quillon: links, and the login entry the program writes with the path it runs from.
// Installing and uninstalling for the desktop gives each back as it was.
TEST(Release, UninstallGivesBackTheDesktopsFilesAsTheyWere) {
  struct Case {
    const char* what;
    std::optional<std::string> list;  // mimeapps.list before the install; none: no list
    bool linked = false;              // the list is a link into the person's dotfiles
    bool login_elsewhere = false;     // the login entry starts a program of another install
  };
  const Case cases[] = {
      {"another program's default, in a linked list",
       "[Default Applications]\nx-scheme-handler/quillon=other.desktop\ntext/plain=ed.desktop\n", true},
      {"no default, in a list of other groups", "[Added Associations]\ntext/plain=ed.desktop;\n"},
      {"no list, and a login entry of another install", std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    testing_support::Scratch scratch;
    const fs::path real = scratch / "real home";
    const fs::path home = scratch / "home";
    fs::create_directories(real / ".config");
    fs::create_directory_symlink("real home", home);
    const fs::path list = real / ".config/mimeapps.list";
    if (c.list && c.linked) {
      fs::create_directories(real / "dotfiles");
      write_file(real / "dotfiles/mimeapps.list", *c.list);
      fs::create_symlink("../dotfiles/mimeapps.list", list);
    } else if (c.list) {
      write_file(list, *c.list);
    }
    // As the desktop runs it: the home folder by its linked path, and no session bus to find a
    // running program on.
    const std::string desktop = "cd " + quoted(kSource.string()) + " && HOME=" + quoted(home.string()) +
                                " XDG_CONFIG_HOME= DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent PREFIX=" +
                                quoted((home / ".local").string()) + " packaging/install ";
    auto installed = run(desktop + "install " + quoted(kBuild.string()) + " 2>&1");
    ASSERT_EQ(installed.status, 0) << c.what << ": " << installed.out;
    EXPECT_NE(read_file(list).find("\nx-scheme-handler/quillon=com.quillonhq.desktop.desktop\n"), std::string::npos)
        << c.what << ": " << read_file(list);
    EXPECT_EQ(fs::is_symlink(list), c.linked) << c.what;

    const fs::path running = fs::canonical(home / ".local/bin/hallmere");
    const fs::path started = c.login_elsewhere ? scratch / "build/bin/hallmere" : login::program(running);
    const fs::path login_entry = real / ".config/autostart" / login::kEntryName;
    fs::create_directories(login_entry.parent_path());
    write_file(login_entry, *login::entry_text(started));

    auto removed = run(desktop + "uninstall 2>&1");
    ASSERT_EQ(removed.status, 0) << c.what << ": " << removed.out;
    EXPECT_NE(removed.out.find("Quillon had set up no AI tool on this computer.\n"), std::string::npos) << removed.out;
    EXPECT_EQ(fs::exists(login_entry), c.login_elsewhere) << c.what << ": " << started;
    if (c.list) {
      EXPECT_EQ(read_file(list), *c.list) << c.what;
      EXPECT_EQ(fs::is_symlink(list), c.linked) << c.what;
    } else {
      EXPECT_FALSE(fs::exists(list)) << c.what;
    }
  }
}

}  // namespace
