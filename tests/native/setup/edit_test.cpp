// The app edits files that belong to the AI tools. Every edit can be undone so that the user's
// file comes back byte for byte, and no edit ever leaves a half-written file, looser
// permissions, a detached dotfile link, or a copy of the user's tokens readable by others.
#include "app/hooks/edit.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
namespace hooks = hallmere::hooks;
using hooks::Value;
using testing_support::mode_of;
using testing_support::read_file;
using testing_support::Scratch;
using testing_support::write_file;

namespace {

const Value kEntry = Value::parse(R"({"command": "/d/quillon-helper", "args": ["mcp", "--tool", "cursor"]})");

// The app's entry: "quillon" in "mcpServers", as a tool's server file holds it.
hooks::Target server_target(const fs::path& file) {
  return {"Cursor", file, "cursor.mcp", [](const Value& document) {
            return document.contains("mcpServers") && document["mcpServers"].contains("quillon");
          }, nullptr};
}

std::expected<Value, std::string> with_server(Value document) {
  document["mcpServers"]["quillon"] = kEntry;
  return document;
}

std::expected<Value, std::string> without_server(Value document) {
  hooks::remove_member(document["mcpServers"], "quillon");
  if (document["mcpServers"].empty()) hooks::remove_member(document, "mcpServers");
  return document;
}

// Files in the folder, hidden ones included (a temporary file left behind would show here).
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// An outside reader: Python's JSON parser must accept what we write.
bool python_reads(const fs::path& file) {
  return testing_support::run("/usr/bin/python3 -c 'import json,sys; json.load(open(sys.argv[1]))' " +
                              testing_support::quoted(file) + " 2>/dev/null")
             .status == 0;
}

}  // namespace

TEST(SafeEdits, AnUndoBringsBackTheUsersFileByteForByte) {
  Scratch scratch;
  const fs::path hooks_folder = scratch / "config/hooks";
  // The user's own layout: tabs, their key order, a token, no line feed at the end.
  const std::string users = "{\n\t\"zeta\":  true,\n\t\"mcpServers\": {\"mine\": {\"url\": \"https://x\", "
                            "\"env\": {\"TOKEN\": \"s3cret\"}}},\n\t\"alpha\": [1,2]}";
  const fs::path file = scratch / "cursor/mcp.json";
  fs::create_directories(file.parent_path());
  write_file(file, users);
  ::chmod(file.c_str(), 0600);

  ASSERT_EQ(hooks::apply_edit(server_target(file), hooks_folder, with_server), true);
  EXPECT_EQ(read_file(file),
            "{\n  \"zeta\": true,\n  \"mcpServers\": {\n    \"mine\": {\n      \"url\": \"https://x\",\n"
            "      \"env\": {\n        \"TOKEN\": \"s3cret\"\n      }\n    },\n    \"quillon\": {\n"
            "      \"command\": \"/d/quillon-helper\",\n      \"args\": [\n        \"mcp\",\n        \"--tool\",\n"
            "        \"cursor\"\n      ]\n    }\n  },\n  \"alpha\": [\n    1,\n    2\n  ]\n}\n");
  EXPECT_TRUE(python_reads(file));
  EXPECT_EQ(mode_of(file), 0600u) << "the file keeps its permissions";
  EXPECT_EQ(read_file(hooks_folder / "backup/cursor.mcp.json"), users);
  EXPECT_EQ(mode_of(hooks_folder / "backup/cursor.mcp.json"), 0600u) << "the backup holds the user's token";
  EXPECT_EQ(mode_of(hooks_folder / "backup"), 0700u);
  EXPECT_FALSE(fs::exists(hooks_folder / "backup/cursor.mcp.absent"));
  EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"mcp.json"});

  // Once the app's entries are in, a further edit leaves the backup of the user's version.
  ASSERT_EQ(hooks::apply_edit(server_target(file), hooks_folder, with_server), false);
  auto change_entry = [](Value document) -> std::expected<Value, std::string> {
    document["mcpServers"]["quillon"]["command"] = "/d2/quillon-helper";
    return document;
  };
  ASSERT_EQ(hooks::apply_edit(server_target(file), hooks_folder, change_entry), true);
  EXPECT_EQ(read_file(hooks_folder / "backup/cursor.mcp.json"), users);

  ASSERT_TRUE(hooks::undo_edit(server_target(file), hooks_folder, without_server));
  EXPECT_EQ(read_file(file), users);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"mcp.json"});

  ASSERT_TRUE(hooks::undo_edit(server_target(file), hooks_folder, without_server)) << "a second undo finds nothing";
  EXPECT_EQ(read_file(file), users);
}

TEST(SafeEdits, AFileTheAppCreatedGoesAgainUnlessTheUserAddedToIt) {
  Scratch scratch;
  const fs::path hooks_folder = scratch / "hooks";
  const fs::path file = scratch / "tool/deeper/mcp.json";
  fs::create_directories(hooks_folder / "backup");
  write_file(hooks_folder / "backup/cursor.mcp.json", "{\"stale\": 1}");

  ASSERT_EQ(hooks::apply_edit(server_target(file), hooks_folder, with_server), true);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(hooks_folder / "backup/cursor.mcp.absent"));
  EXPECT_FALSE(fs::exists(hooks_folder / "backup/cursor.mcp.json")) << "a stale backup goes";
  ASSERT_TRUE(hooks::undo_edit(server_target(file), hooks_folder, without_server));
  EXPECT_FALSE(fs::exists(file));

  struct Case {
    std::string added;  // what the user put in meanwhile
    bool kept;
    std::string left;
  };
  const Case cases[] = {{"", false, ""},
                        {R"("version": 1)", false, ""},
                        {R"("version": 2)", true, "{\n  \"version\": 2\n}\n"},
                        {R"("theirs": {"a": "b"})", true, "{\n  \"theirs\": {\n    \"a\": \"b\"\n  }\n}\n"}};
  for (const auto& c : cases) {
    ASSERT_EQ(hooks::apply_edit(server_target(file), hooks_folder, with_server), true);
    if (!c.added.empty()) {
      auto text = read_file(file);
      write_file(file, "{" + c.added + "," + text.substr(1));
    }
    ASSERT_TRUE(hooks::undo_edit(server_target(file), hooks_folder, without_server));
    EXPECT_EQ(fs::exists(file), c.kept) << c.added;
    if (c.kept) {
      EXPECT_EQ(read_file(file), c.left);
    }
    fs::remove(file);
  }
}

TEST(SafeEdits, FilesThatAreNotOneJsonObjectAreLeftAlone) {
  Scratch scratch;
  const fs::path hooks_folder = scratch / "hooks";
  const fs::path file = scratch / "mcp.json";
  const std::string cases[] = {
      "[]",
      "{\"a\": 1, // a comment\n}",
      "{\"a\": 1,}",
      "\xEF\xBB\xBF{\"a\": 1}",
      "{\"a\": 1} trailing",
      // A key given twice: rewriting would keep one of the values and lose the other.
      "{\"mcpServers\": {\"x\": {}}, \"mcpServers\": {\"y\": {}}}",
      "{\"a\": \"bad \xFF byte\"}",
  };
  for (const auto& text : cases) {
    write_file(file, text);
    auto applied = hooks::apply_edit(server_target(file), hooks_folder, with_server);
    ASSERT_FALSE(applied) << text;
    EXPECT_EQ(applied.error(), file.native() +
                                   " isn’t valid Cursor settings, so Quillon left it alone. Fix the file, then try again.");
    EXPECT_EQ(read_file(file), text);
    EXPECT_FALSE(fs::exists(hooks_folder / "backup")) << "nothing is backed up either";
  }
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_EQ(hooks::read_json("Cursor", file).error(), "Quillon couldn’t read " + file.native() + ": Is a directory");
  EXPECT_EQ(hooks::read_json("Cursor", scratch / "none"), std::nullopt);
}

TEST(SafeEdits, AFileOfOnlyWhiteSpaceIsAnEmptyObjectAndItsBytesAreKept) {
  Scratch scratch;
  const fs::path file = scratch / "hooks.json";
  write_file(file, " \r\n\t\n");
  auto read = hooks::read_json("Cursor", file);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->document, Value::object());
  ASSERT_EQ(hooks::apply_edit(server_target(file), scratch / "hooks", with_server), true);
  EXPECT_EQ(read_file(scratch / "hooks/backup/cursor.mcp.json"), " \r\n\t\n");
  ASSERT_TRUE(hooks::undo_edit(server_target(file), scratch / "hooks", without_server));
  EXPECT_EQ(read_file(file), " \r\n\t\n");
}

// Dotfile managers keep settings in a repository and link them into place: an edit must land
// in the linked file and leave the link a link.
TEST(SafeEdits, ALinkedSettingsFileIsEditedWhereItLives) {
  Scratch scratch;
  const std::string users = "{\"theirs\": 1}\n";
  fs::create_directories(scratch / "dotfiles/cursor");
  fs::create_directories(scratch / "home/.cursor");
  write_file(scratch / "dotfiles/cursor/mcp.json", users);
  const fs::path link = scratch / "home/.cursor/mcp.json";
  fs::create_symlink("../../dotfiles/cursor/mcp.json", link);

  ASSERT_EQ(hooks::apply_edit(server_target(link), scratch / "hooks", with_server), true);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(read_file(scratch / "dotfiles/cursor/mcp.json").find("quillon"), std::string::npos);
  EXPECT_EQ(names_in(scratch / "dotfiles/cursor"), std::vector<std::string>{"mcp.json"});
  ASSERT_TRUE(hooks::undo_edit(server_target(link), scratch / "hooks", without_server));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(scratch / "dotfiles/cursor/mcp.json"), users);
}

// A file the app created and the user then moved into their dotfiles, linking it back: taking the
// app's entries out removes the link that stands where the app's file was, never the file it
// names, which keeps what is left without the app's entries.
TEST(SafeEdits, AFileTheAppCreatedGoesAsTheLinkInItsPlaceNeverAsTheLinkedFile) {
  Scratch scratch;
  const fs::path link = scratch / "home/.cursor/mcp.json";
  const fs::path kept = scratch / "dotfiles/cursor/mcp.json";
  ASSERT_EQ(hooks::apply_edit(server_target(link), scratch / "hooks", with_server), true);
  fs::create_directories(kept.parent_path());
  fs::rename(link, kept);
  fs::create_symlink("../../dotfiles/cursor/mcp.json", link);

  ASSERT_TRUE(hooks::undo_edit(server_target(link), scratch / "hooks", without_server));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(link));
  EXPECT_EQ(read_file(kept), "{}\n");
}

TEST(SafeEdits, AFailedChangeOrWriteLeavesEverythingAsItWas) {
  Scratch scratch;
  const fs::path file = scratch / "mcp.json";
  write_file(file, "{}");
  auto refuse = [](Value) -> std::expected<Value, std::string> { return std::unexpected("no, thanks"); };
  EXPECT_EQ(hooks::apply_edit(server_target(file), scratch / "hooks", refuse).error(), "no, thanks");
  EXPECT_FALSE(fs::exists(scratch / "hooks"));

  // The target is a folder with something in it: the rename fails and nothing is left behind.
  const fs::path taken = scratch / "taken";
  fs::create_directories(taken / "inside");
  auto written = hooks::write_atomic(taken, "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Is a directory");
  EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"mcp.json", "taken"}));
  EXPECT_EQ(hooks::write_atomic("settings.json", "{}").error(), "No folder for the settings file");
}

TEST(AtomicWrites, NewFilesFollowTheirOwner) {
  Scratch scratch;
  const auto old_mask = ::umask(022);
  ASSERT_TRUE(hooks::write_atomic(scratch / "tool/new.json", "{}\n"));
  EXPECT_EQ(mode_of(scratch / "tool/new.json"), 0644u) << "like the tool's own files";
  EXPECT_EQ(mode_of(scratch / "tool"), 0755u);
  ASSERT_TRUE(hooks::write_atomic(scratch / "app/own.json", "{}", hooks::Owner::app));
  EXPECT_EQ(mode_of(scratch / "app/own.json"), 0600u);
  EXPECT_EQ(mode_of(scratch / "app"), 0700u);
  ::chmod((scratch / "app/own.json").c_str(), 0640);
  ASSERT_TRUE(hooks::write_atomic(scratch / "app/own.json", "{ }", hooks::Owner::app));
  EXPECT_EQ(mode_of(scratch / "app/own.json"), 0640u) << "an existing file keeps its bits";
  EXPECT_EQ(read_file(scratch / "app/own.json"), "{ }");
  // A temporary file left by a crashed run of this process is replaced, not written through.
  write_file(scratch / "app" / fmt::format(".own.json.quillon-{}", ::getpid()), "stale and long");
  ASSERT_TRUE(hooks::write_atomic(scratch / "app/own.json", "new", hooks::Owner::app));
  EXPECT_EQ(read_file(scratch / "app/own.json"), "new");
  EXPECT_EQ(names_in(scratch / "app"), std::vector<std::string>{"own.json"});
  ::umask(old_mask);
}

TEST(SettingsDocuments, RemovingAMemberMovesTheLastIntoItsPlace) {
  struct Case {
    std::string before, key, after;
  };
  const Case cases[] = {
      {R"({"a":1,"b":2,"c":3,"d":4})", "b", R"({"a":1,"d":4,"c":3})"},
      {R"({"a":1,"b":2,"c":3})", "c", R"({"a":1,"b":2})"},
      {R"({"a":1})", "a", R"({})"},
      {R"({"a":1,"b":2})", "x", R"({"a":1,"b":2})"},
  };
  for (const auto& c : cases) {
    auto document = Value::parse(c.before);
    hooks::remove_member(document, c.key);
    EXPECT_EQ(document.dump(), c.after) << c.before << " without " << c.key;
  }
}

TEST(SettingsDocuments, AreTheSameWhateverTheirMemberOrder) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {R"({"a":1,"b":{"x":[1,{"p":1,"q":2}],"y":null}})", R"({"b":{"y":null,"x":[1,{"q":2,"p":1}]},"a":1})", true},
      {R"({"a":[1,2]})", R"({"a":[2,1]})", false},
      {R"({"a":1})", R"({"a":1,"b":1})", false},
      {R"({"a":{}})", R"({"a":[]})", false},
      {R"({"a":"1"})", R"({"a":1})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hooks::same(Value::parse(c.a), Value::parse(c.b)), c.same) << c.a << " " << c.b;
}
