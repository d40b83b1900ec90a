// Project keys of folders in repositories that the real git program made, checked against
// sha256sum of the text each key must come from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "common/project.hpp"
#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
using common::project::chosen_remote;
using common::project::project_key;
using common::project::remote_text;
using testing_support::quoted;
using testing_support::run;
using testing_support::Scratch;

namespace {

const std::string kInstall = "0123456789abcdef0123456789abcdef";

// The SHA-256 of a text as sha256sum computes it.
std::string sha(const std::string& text) {
  auto ran = run(fmt::format("printf '%s' {} | sha256sum", quoted(text)));
  return ran.out.substr(0, 64);
}

// Runs git in `folder`, with no user or system configuration to lean on.
void git(const fs::path& folder, const std::string& args) {
  auto ran = run(fmt::format(
      "cd {} && GIT_CONFIG_NOSYSTEM=1 HOME=/nonexistent git -c user.name=t -c user.email=t@t -c init.defaultBranch=main "
      "-c protocol.file.allow=always {} >/dev/null 2>&1",
      quoted(folder.string()), args));
  ASSERT_EQ(ran.status, 0) << args;
}

fs::path repository(const Scratch& dir, const std::string& name, const std::string& remotes = "") {
  fs::path folder = dir / name;
  fs::create_directories(folder);
  git(folder, "init -q");
  if (!remotes.empty()) git(folder, remotes);
  return folder;
}

}  // namespace

TEST(ProjectKey, TheRemoteChosenByGitsOwnConfig) {
  Scratch dir;
  struct Case {
    std::string name, remotes, expected_url;
  } cases[] = {
      {"origin-after-upstream",
       "remote add upstream https://example.com/up.git && git remote add origin https://example.com/mine.git",
       "https://example.com/mine.git"},
      {"no-origin", "remote add upstream git@example.com:up.git && git remote add fork https://example.com/fork",
       "git@example.com:up.git"},
      {"password", "remote add origin https://me:secret@example.com/a/b.git", "https://example.com/a/b.git"},
  };
  for (const auto& c : cases) {
    auto folder = repository(dir, c.name, c.remotes);
    EXPECT_EQ(project_key(folder, kInstall), sha(c.expected_url)) << c.name;
    // A sub-folder, and one that does not exist yet, belong to the repository.
    fs::create_directories(folder / "src" / "deep");
    EXPECT_EQ(project_key(folder / "src" / "deep", kInstall), sha(c.expected_url)) << c.name;
    EXPECT_EQ(project_key(folder / "not" / "made", kInstall), sha(c.expected_url)) << c.name;
  }
}

TEST(ProjectKey, LinkedWorkTreesAndSubmodulesReadTheirGitFile) {
  Scratch dir;
  auto main = repository(dir, "main", "remote add origin ssh://git@example.com/main.git");
  git(main, "commit -q --allow-empty -m one");
  git(main, fmt::format("worktree add -q {}", quoted((dir / "linked").string())));
  ASSERT_TRUE(fs::is_regular_file(dir / "linked" / ".git"));
  EXPECT_EQ(project_key(dir / "linked", kInstall), sha("ssh://example.com/main.git"));

  auto library = repository(dir, "library", "remote add origin https://example.com/library");
  git(library, "commit -q --allow-empty -m one");
  git(main, fmt::format("submodule add -q {} vendor/library", quoted(library.string())));
  ASSERT_TRUE(fs::is_regular_file(main / "vendor" / "library" / ".git"));
  // The submodule's remote is the local folder it was cloned from.
  EXPECT_EQ(project_key(main / "vendor" / "library" / "src", kInstall), sha(library.string()));
}

TEST(ProjectKey, WithoutARemoteTheInstallIdAndTheFolder) {
  Scratch dir;
  auto bare = repository(dir, "bare");
  fs::create_directories(bare / "sub");
  // A repository without remotes is keyed by its root, whichever sub-folder was asked.
  EXPECT_EQ(project_key(bare / "sub", kInstall), sha(kInstall + "\n" + bare.string()));
  fs::create_directories(dir / "plain");
  auto plain = sha(kInstall + "\n" + (dir / "plain").string());
  EXPECT_EQ(project_key(dir / "plain", kInstall), plain);
  EXPECT_EQ(project_key((dir / "plain").string() + "//", kInstall), plain);
  // A ".git" file that names no git folder: the folder asked, not a repository further up.
  fs::create_directories(bare / "odd");
  testing_support::write_file(bare / "odd" / ".git", "not a link\n");
  EXPECT_EQ(project_key(bare / "odd" / "x", kInstall), sha(kInstall + "\n" + (bare / "odd" / "x").string()));
  EXPECT_EQ(common::project::path_text("/"), "/");
  EXPECT_EQ(common::project::path_text("/a/b\\/"), "/a/b");
}

TEST(ProjectKey, RemoteAddressesKeepAllButTheirUserInformation) {
  struct Case {
    std::string url, text;
  } cases[] = {
      {"https://user:pass@example.com/a/b.git", "https://example.com/a/b.git"},
      {"ssh://git@example.com:2222/a.git", "ssh://example.com:2222/a.git"},
      {"git@example.com:team/a.git", "git@example.com:team/a.git"},
      {"https://example.com/a@b/c", "https://example.com/a@b/c"},
      {"https://a@b@example.com?x@y", "https://example.com?x@y"},
      {"https://EXAMPLE.com/a", "https://EXAMPLE.com/a"},
      {"https://example.com/a/", "https://example.com/a/"},
      {"  https://example.com/a  ", "https://example.com/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(remote_text(c.url), c.text) << c.url;
}

TEST(ProjectKey, ConfigTextIsReadByItsOwnSimpleRules) {
  struct Case {
    std::string name, config;
    std::optional<std::string> url;
  } cases[] = {
      {"capital header and key", "[Remote \"origin\"]\n\tURL = https://a\n", "https://a"},
      {"quoted value", "[remote \"x\"]\nurl = \"https://q\"\r\n", "https://q"},
      {"empty value passed over", "[remote \"x\"]\nurl = \"\"\nurl=https://b\n", "https://b"},
      {"repeated section keeps the first url",
       "[remote \"up\"]\nurl = https://1\n[core]\nurl = https://core\n[remote \"up\"]\nurl = https://2\n", "https://1"},
      {"Origin is not origin", "[remote \"up\"]\nurl=https://up\n[remote \"Origin\"]\nurl=https://cap\n", "https://up"},
      {"origin wins wherever it is", "[remote \"a\"]\nurl=https://a\n[remote \"origin\"]\nurl=https://o\n", "https://o"},
      {"no name, no remote", "[remote]\nurl = https://none\n", std::nullopt},
      {"header without its bracket", "[remote \"x\"\nurl = https://none\n", std::nullopt},
      {"comments are not known", "[remote \"x\"]\n# url = https://commented\n", std::nullopt},
      {"nothing before a section", "url = https://top\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(chosen_remote(c.config), c.url) << c.name;
}
