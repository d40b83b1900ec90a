// Left-out projects per account and cortel, what is left out now for the signed-in account, the
// queue of revocations and the projects of session folders, through the page's commands: files
// in a scratch home, repositories made by the real git, files read back with jq.
#include "app/setup/left_out.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/files/slug.hpp"
#include "app/run.hpp"
#include "app/settings.hpp"
#include "common/crypto.hpp"
#include "common/project.hpp"
#include "tests/native/app/fake_desktop.hpp"
#include "tests/native/setup/page_call.hpp"
#include "tests/native/setup/set_up_env.hpp"

namespace fs = std::filesystem;
namespace json = common::json;
using namespace hallmere;

namespace left_out_testing {

using set_up_testing::put;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::run;
using testing_support::Scratch;
using testing_support::ScopedVariable;

const std::string kAccount = "0123456789abcdef";
// Fixed, so that the project keys and whole answers in these tests can be written down in advance.
const std::string kInstall = "0123456789abcdef0123456789abcdef";

// A made-up key in the right form, 64 times the same digit. It belongs to no real folder, so it
// never matches one that a test records.
std::string key_of(char digit) { return std::string(64, digit); }

// Builds the list as the page sends it. Order and repeated keys are kept, which the test of
// storing relies on.
json::Value list(std::initializer_list<std::pair<std::string, std::string>> projects) {
  json::Value out = json::Value::array();
  for (const auto& [key, label] : projects) out.push_back({{"key", key}, {"label", label}});
  return out;
}

class LeavingOut : public ::testing::Test {
 protected:
  // Sets up the app as far as the commands need: the states, the scratch environment in place of
  // the user's own, the commands and a window called "main" to call from. The override has to be
  // there before the first call, or the commands would not work on the scratch folders that the
  // tests look at.
  void SetUp() override {
    env = set_up_testing::scratch_env(scratch.path());
    fs::create_directories(env.home);
    run::manage_states(app);
    app.manage(std::make_shared<setup::EnvOverride>(setup::EnvOverride{env}));
    run::register_commands(app.commands());
    desktop.add("main");
  }

  // Sends one command the way the page does, with a new number for each call. A command that never
  // answers comes back as the refusal "no answer"; it is recorded here, so the tests can take it
  // that a refusal they see was really given.
  bridge::Answer call(const std::string& command, const json::Value& args) {
    auto answer = set_up_testing::page_call(app, desktop, ++calls, command, args);
    EXPECT_NE(set_up_testing::refusal(answer), "no answer") << command;
    return answer;
  }

  std::string refusal(const bridge::Answer& answer) { return set_up_testing::refusal(answer); }

  bridge::Answer store(const std::string& cortel, json::Value projects, const std::string& account = kAccount) {
    return call("setup_left_out", {{"account", account}, {"cortelId", cortel}, {"projects", std::move(projects)}});
  }

  // A set-up record with this install id and these folders.
  void record(std::vector<std::string> folders = {}) {
    // Replaces a record that is already there without reading it, so a test can also use this to
    // clear the stored scopes or to get past a damaged file.
    setup::Ledger ledger;
    ledger.install_id = kInstall;
    ledger.folders = std::move(folders);
    ASSERT_TRUE(ledger.save(env.config_dir));
  }

  void helper_file(const std::string& account, const std::string& cortel, std::vector<std::string> left = {}) {
    // The values go by position: version, account, cortel, address, install id and left-out keys.
    ASSERT_TRUE(setup::write_helper_file(env.config_dir, {1, account, cortel, "https://x.example/mcp", kInstall, left}));
  }

  // A file's members as jq reads them, compact, in the file's order.
  std::string jq(const std::string& file, const std::string& filter = ".") {
    // jq exits with an error on a missing or malformed file, so a good status also shows that the
    // file is valid JSON. Its output ends in a newline, which the expected texts include.
    auto ran = run("jq -c " + quoted(filter) + " " + quoted(env.config_dir / file));
    EXPECT_EQ(ran.status, 0) << file;
    return ran.out;
  }

  bool exists(const std::string& file) { return fs::exists(env.config_dir / file); }

  // The order of these members matters. The variable below takes its value from scratch, and the
  // app is built from the desktop's ports. Destruction runs the other way, so the app goes first
  // and the scratch folder last.
  Scratch scratch;
  setup::Env env;
  // Keeps the app's settings inside the scratch folder, away from those of whoever runs the tests.
  ScopedVariable xdg{"XDG_CONFIG_HOME", (scratch.path() / "settings").c_str()};
  testing_support::FakeDesktop desktop;
  App app{desktop.ports()};
  int calls = 0;
};

TEST_F(LeavingOut, ReadingAScopeMakesTheRecordAndAnswersItsIdAndAnEmptyList) {
  auto read = call("setup_left_out", {{"account", kAccount}, {"cortelId", "c-1"}, {"projects", nullptr}});
  ASSERT_TRUE(read.ok) << refusal(read);
  // Asked after the command, so this reads back the id that the command made and doesn't make one
  // itself.
  auto id = setup::install_id(env);
  ASSERT_TRUE(id);
  EXPECT_EQ(json::dump(read.value), json::dump({{"installId", *id}, {"projects", json::Value::array()}}));
  // Reading a scope doesn't add an entry for it, not even an empty one.
  EXPECT_EQ(jq("setup.json", ".leftOut"), "{}\n");
  // Leaving `projects` out means the same as sending null: read, don't store.
  auto absent = call("setup_left_out", {{"account", kAccount}, {"cortelId", "c-1"}});
  EXPECT_EQ(absent.value, read.value);
}

TEST_F(LeavingOut, AScopeListIsStoredAsGivenAndTheHelperFileOfThatScopeFollows) {
  record();
  helper_file(kAccount, "c-1", {key_of('0')});
  // Capital hex digits are accepted as a key and must be kept as they are, not turned to lower
  // case.
  const std::string upper = std::string(63, 'A') + "F";
  auto given = list({{key_of('a'), "app"}, {upper, "Upper"}, {key_of('a'), "app again"}});
  auto stored = store("c-1", given);
  ASSERT_TRUE(stored.ok) << refusal(stored);
  EXPECT_EQ(json::dump(stored.value), json::dump({{"installId", kInstall}, {"projects", given}}));
  // The repeated key stays as well, with both of its labels.
  EXPECT_EQ(jq("setup.json", ".leftOut"), json::dump({{kAccount + ":c-1", given}}) + "\n");
  // The helper's file gets the keys alone, without labels, in the same order and with the repeat.
  // Its other members stay as they were.
  EXPECT_EQ(jq("helper.json"), json::dump({{"version", 1}, {"account", kAccount}, {"cortelId", "c-1"},
                                           {"cortelAddress", "https://x.example/mcp"}, {"installId", kInstall},
                                           {"leftOut", {key_of('a'), upper, key_of('a')}}}) + "\n");

  // Another scope's store leaves the helper file alone; an empty list empties the served one.
  const auto helper_before = read_file(env.config_dir / "helper.json");
  ASSERT_TRUE(store("c-2", list({{key_of('b'), "b"}})).ok);
  // The same cortel under another account. Both halves of the scope must match before the helper's
  // file is changed.
  ASSERT_TRUE(store("c-1", list({{key_of('c'), "c"}}), "fedcba9876543210").ok);
  EXPECT_EQ(read_file(env.config_dir / "helper.json"), helper_before);
  // An empty list is something to store, unlike null. It clears the keys the helper works from and
  // leaves the scope in the record with [].
  ASSERT_TRUE(store("c-1", json::Value::array()).ok);
  EXPECT_EQ(jq("helper.json", ".leftOut"), "[]\n");
  // The scopes are in byte order and not in the order of storing, in which the fedc… account came
  // before the last change to c-1.
  EXPECT_EQ(jq("setup.json", ".leftOut | keys_unsorted"),
            json::dump({kAccount + ":c-1", kAccount + ":c-2", "fedcba9876543210:c-1"}) + "\n");
  EXPECT_EQ(jq("setup.json", ".leftOut[\"" + kAccount + ":c-1\"]"), "[]\n");
}

TEST_F(LeavingOut, BadListsAreRefusedBeforeAnyFileIsTouched) {
  struct Case {
    std::string what;
    json::Value projects;
    std::string refusal;
  };
  const std::string short_key(63, 'a');
  const std::string g_key = std::string(63, 'a') + "g";
  auto invalid = [](const std::string& reason) {
    return "invalid args `projects` for command `setup_left_out`: " + reason;
  };
  // Two kinds of refusal. A list of the wrong shape is refused as invalid arguments, with the path
  // of the member at fault; a list of the right shape is refused for the first key that isn't 64
  // hex digits. One bad key refuses the whole list, including the good entry before it.
  const std::vector<Case> cases = {
      {"63 digits", list({{short_key, "x"}}), short_key + " isn’t a project key."},
      {"a letter g", list({{g_key, "x"}}), g_key + " isn’t a project key."},
      {"the second bad", list({{key_of('a'), "ok"}, {g_key, "x"}}), g_key + " isn’t a project key."},
      {"another key", json::Value::array({{{"key", key_of('a')}, {"label", "x"}, {"folder", "/x"}}}),
       invalid("unknown field `projects[0].folder`")},
      {"no label", json::Value::array({{{"key", key_of('a')}}}), invalid("missing field `projects[0].label`")},
      {"a label not text", json::Value::array({{{"key", key_of('a')}, {"label", 3}}}),
       invalid("invalid type for field `projects[0].label`, expected a string")},
      {"an array element", json::Value::array({json::Value::array({key_of('a'), "x"})}),
       invalid("invalid type for field `projects[0]`, expected struct LeftOut")},
      {"not a list", json::Value::object(), invalid("invalid type for field `projects`, expected a sequence")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(store("c-1", c.projects)), c.refusal) << c.what;
    // There was no record to begin with, so its absence shows that the check comes before the
    // install id is made.
    EXPECT_FALSE(exists("setup.json")) << c.what;
  }
}

TEST_F(LeavingOut, FaultsOfTheFilesAreSaidAndSetupJsonKeepsWhatWasStored) {
  put(env.config_dir / "setup.json", "{\"version\": 1,");
  auto refused = store("c-1", list({{key_of('a'), "a"}}));
  EXPECT_NE(refusal(refused).find("isn’t valid"), std::string::npos) << refusal(refused);
  // The damaged record stays byte for byte and isn't replaced by a new one holding the list.
  EXPECT_EQ(read_file(env.config_dir / "setup.json"), "{\"version\": 1,");

  record();
  put(env.config_dir / "helper.json", "[1,");
  refused = store("c-1", list({{key_of('a'), "a"}}));
  // The command fails, yet the list is already in setup.json, as the next line checks: the record
  // is written first and the helper's file after it. After such a refusal the two files can
  // differ.
  EXPECT_NE(refusal(refused).find("helper file"), std::string::npos) << refusal(refused);
  EXPECT_EQ(jq("setup.json", ".leftOut[\"" + kAccount + ":c-1\"][0].label"), "\"a\"\n");
}

TEST_F(LeavingOut, WhatIsLeftOutNowFollowsTheScopeTheHelperServes) {
  // Called on the spot to make the repository and give its path. It returns a value, so it has to
  // use EXPECT and can't use ASSERT.
  const auto secret = [&] {
    fs::create_directories(scratch / "Secret App");
    EXPECT_EQ(run("git init -q " + quoted(scratch / "Secret App")).status, 0);
    EXPECT_EQ(run("git -C " + quoted(scratch / "Secret App") + " remote add origin git@example.com:s.git").status, 0);
    return (scratch / "Secret App").string();
  }();
  // This folder is never created. A recorded folder that no longer exists is still judged, and
  // here it counts as not left out.
  const auto open = (scratch / "open").string();
  const auto secret_key = common::project::project_key(secret, kInstall);
  // A second clone with the same remote has the same project key. Leaving out the one project must
  // therefore cover both folders.
  const std::string clone_of_secret = (scratch / "clone").string();
  fs::create_directories(clone_of_secret);
  ASSERT_EQ(run("git init -q " + quoted(clone_of_secret) + " && git -C " + quoted(clone_of_secret) +
                " remote add origin git@example.com:s.git").status, 0);

  record({secret, open, clone_of_secret});
  // Four scopes: cortels A, B and C of the account under test, and A of another account, whose key
  // must not turn up in the answers below.
  ASSERT_TRUE(setup::set_left_out(env, kAccount, "A", {{secret_key, "Secret App"}}));
  ASSERT_TRUE(setup::set_left_out(env, kAccount, "B", {{key_of('b'), "b"}}));
  ASSERT_TRUE(setup::set_left_out(env, "fedcba9876543210", "A", {{key_of('c'), "c"}}));
  ASSERT_TRUE(setup::set_left_out(env, kAccount, "C", {{std::string(64, 'F'), "upper"}}));

  using settings::LeftOutKnown;
  // The answer names folders by their Cursor slug, so the expected sets are built with the same
  // function.
  const auto slugs = [](std::initializer_list<std::string> folders) {
    std::set<std::string> out;
    for (const auto& f : folders) out.insert(files::cursor_slug(f));
    return out;
  };
  // The keys of A, B and C together. Both clones fall under secret_key and are left out; `open`
  // matches none of the keys and goes into the other set.
  const LeftOutKnown every{kInstall, {secret_key, key_of('b'), std::string(64, 'F')},
                           slugs({secret, clone_of_secret}), slugs({open})};
  struct Case {
    std::string what;
    std::optional<std::pair<std::string, std::string>> helper;  // account, cortel
    settings::LeftOutNow now;
  };
  // The helper's file narrows the answer to one cortel just when it is for this account; otherwise
  // the account's scopes are joined. With B no recorded folder has the key, so all three are in
  // the set that isn't left out. D has no entry in the record, which gives NothingLeftOut and not
  // a set of empty lists.
  const std::vector<Case> cases = {
      {"no helper file: every cortel of the account", std::nullopt, every},
      {"another account's helper file", std::pair{std::string("fedcba9876543210"), std::string("B")}, every},
      {"the helper serves cortel A", std::pair{kAccount, std::string("A")},
       LeftOutKnown{kInstall, {secret_key}, slugs({secret, clone_of_secret}), slugs({open})}},
      {"the helper serves cortel B", std::pair{kAccount, std::string("B")},
       LeftOutKnown{kInstall, {key_of('b')}, {}, slugs({secret, open, clone_of_secret})}},
      {"an upper-case key never matches a folder", std::pair{kAccount, std::string("C")},
       LeftOutKnown{kInstall, {std::string(64, 'F')}, {}, slugs({secret, open, clone_of_secret})}},
      {"the helper serves a cortel with nothing left out", std::pair{kAccount, std::string("D")},
       settings::NothingLeftOut{}},
  };
  for (const auto& c : cases) {
    // Removing a file that isn't there is no error, so the first round passes too.
    fs::remove(env.config_dir / "helper.json");
    // The file is written with no left-out keys of its own, yet the answer for A holds secret_key.
    // The file says which scope is served, and the keys come from setup.json.
    if (c.helper) helper_file(c.helper->first, c.helper->second);
    EXPECT_EQ(setup::left_out_now(env, kAccount), c.now) << c.what;
  }
  // With nobody signed in there is no account to look up, whatever the files hold.
  EXPECT_EQ(setup::left_out_now(env, std::nullopt), settings::LeftOutNow(settings::NothingLeftOut{}));

  // No recorded folder: the keys alone.
  record();
  // The new record has dropped the scopes stored before, so A is stored once more and is now the
  // single one.
  ASSERT_TRUE(setup::set_left_out(env, kAccount, "A", {{secret_key, "Secret App"}}));
  fs::remove(env.config_dir / "helper.json");
  EXPECT_EQ(setup::left_out_now(env, kAccount), settings::LeftOutNow(LeftOutKnown{kInstall, {secret_key}, {}, {}}));

  // Damaged files: nothing can be judged.
  put(env.config_dir / "helper.json", "{");
  // A damaged helper file can't be treated like a missing one: the scope being served is unknown,
  // so the answer is "unreadable" and not the joined list.
  EXPECT_TRUE(std::holds_alternative<settings::LeftOutUnreadable>(setup::left_out_now(env, kAccount)));
  put(env.config_dir / "setup.json", "[]");
  EXPECT_TRUE(std::holds_alternative<settings::LeftOutUnreadable>(setup::left_out_now(env, kAccount)));
  fs::remove(env.config_dir / "setup.json");
  // Without a record nothing can have been left out, and the helper's file, still damaged at this
  // point, doesn't change that.
  EXPECT_EQ(setup::left_out_now(env, kAccount), settings::LeftOutNow(settings::NothingLeftOut{}));
}

TEST_F(LeavingOut, RevocationsStayQueuedUntilThePageClearsThem) {
  auto listed = call("setup_revokes", json::Value::object());
  ASSERT_TRUE(listed.ok) << refusal(listed);
  EXPECT_EQ(listed.value, json::Value::array());
  // Clearing a tool when there is no record succeeds, since there is nothing to clear.
  EXPECT_TRUE(call("setup_revoked", {{"tool", "codex"}}).ok);
  EXPECT_FALSE(exists("setup.json")) << "neither command makes a record";

  setup::Ledger ledger;
  ledger.install_id = kInstall;
  ledger.revoke = {"codex", "cursor"};
  ASSERT_TRUE(ledger.save(env.config_dir));
  EXPECT_EQ(call("setup_revokes", json::Value::object()).value, json::Value({"codex", "cursor"}));
  // The name must be one of the known tools. A known tool that isn't in the queue is accepted, as
  // the next call shows.
  EXPECT_EQ(refusal(call("setup_revoked", {{"tool", "vim"}})), "vim isn’t an AI tool Quillon can set up.");
  const auto before = read_file(env.config_dir / "setup.json");
  struct stat st{};
  ::stat((env.config_dir / "setup.json").c_str(), &st);
  // The saved text will be identical, so the inode is what tells a new file put in the old one's
  // place from a file left alone.
  const auto inode = st.st_ino;
  EXPECT_TRUE(call("setup_revoked", {{"tool", "antigravity"}}).ok);
  ::stat((env.config_dir / "setup.json").c_str(), &st);
  EXPECT_NE(st.st_ino, inode) << "rewritten although nothing was queued for it";
  EXPECT_EQ(read_file(env.config_dir / "setup.json"), before);
  EXPECT_TRUE(call("setup_revoked", {{"tool", "codex"}}).ok);
  // Just the named tool leaves the queue; cursor waits for its own call.
  EXPECT_EQ(jq("setup.json", ".revoke"), "[\"cursor\"]\n");
}

TEST_F(LeavingOut, ASessionFolderAnswersItsProjectKeyAndLabel) {
  const fs::path repo = scratch / "work" / "app";
  fs::create_directories(repo);
  ASSERT_EQ(run("git init -q " + quoted(repo) + " && git -C " + quoted(repo) +
                " remote add origin https://u:p@example.com/app.git").status, 0);
  record();
  struct Case {
    std::string folder;
    json::Value answer;
  };
  // An empty, blank or relative folder answers null and not a refusal. For src, which doesn't
  // exist on disk, the ending slash is ignored: the key is that of the repository above it, while
  // the label is the folder's own name. The root has no last name, so its label is "/".
  const std::vector<Case> cases = {
      {"", nullptr},
      {"   ", nullptr},
      {"relative/app", nullptr},
      {"/", {{"key", common::project::project_key("/", kInstall)}, {"label", "/"}}},
      {(repo / "src").string() + "/",
       {{"key", common::project::project_key(repo, kInstall)}, {"label", "src"}}},
      {repo.string(), {{"key", common::project::project_key(repo, kInstall)}, {"label", "app"}}},
  };
  for (const auto& c : cases) {
    auto answer = call("session_project", {{"folder", c.folder}});
    ASSERT_TRUE(answer.ok) << c.folder << ": " << refusal(answer);
    EXPECT_EQ(json::dump(answer.value), json::dump(c.answer)) << c.folder;
  }
  // The key is the SHA-256 of the remote's address once the user and password, "u:p@", are taken
  // out. Clones made with different sign-ins therefore share a key.
  EXPECT_EQ(call("session_project", {{"folder", repo.string()}}).value["key"],
            common::crypto::sha256_hex("https://example.com/app.git"));
}

}  // namespace left_out_testing
