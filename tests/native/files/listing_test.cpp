// Listings of watched places ("watch_files") and which files are gone ("files_gone").
#include "app/files/listing.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "files_fixture.hpp"

namespace {

using namespace files_testing;
using files::FileInfo;
using files::WatchKind;
using testing_support::write_file;

// Builds real folders, links and file times on disk and asks which files a place holds and which
// of the paths asked about are gone. Two tests call files::list on a folder directly. The other
// two first add the folder as a watched place, since its being added, switched on and readable is
// part of the answer.
class ListingTest : public FilesFixture {};

TEST_F(ListingTest, AListingHasEveryFileBelowButHiddenNamesAndTakesLinksAsFiles) {
  auto docs = folder("Docs");
  fs::create_directories(docs + "/a/b");
  fs::create_directories(docs + "/.obsidian");
  fs::create_directories(docs + "/~$tmp");
  write_file(docs + "/top.md", "12345");
  write_file(docs + "/a/b/deep.md", "x");
  write_file(docs + "/.obsidian/app.json", "{}");
  write_file(docs + "/~$tmp/x.md", "x");
  write_file(docs + "/~$lock.docx", "x");
  write_file(docs + "/~", "x");
  // The byte e9 alone is not valid UTF-8, so the listing is expected to give U+FFFD (ef bf bd) in
  // its place.
  write_file(docs + "/caf\xe9.txt", "x");
  fs::create_directory_symlink(folder("Elsewhere"), docs + "/link-to-folder");
  set_modified(docs + "/top.md", 1700000000123);

  auto files = files::list(docs);
  // "~" is listed while "~$lock.docx" is not, so a tilde alone does not hide a name. The link
  // appears under its own path, as one file.
  EXPECT_EQ(paths_of(files), (std::vector<std::string>{docs + "/a/b/deep.md", docs + "/caf\xef\xbf\xbd.txt",
                                                       docs + "/link-to-folder", docs + "/top.md", docs + "/~"}));
  auto top = std::find_if(files.begin(), files.end(), [&](const FileInfo& f) { return f.path == docs + "/top.md"; });
  EXPECT_EQ(top->modified_ms, 1700000000123u);
  EXPECT_EQ(top->size, 5u);
}

TEST_F(ListingTest, AFolderOfMoreThan2000FilesListsTheNewest2000InPathOrder) {
  auto docs = folder("Many");
  for (int i = 0; i < 2500; ++i) {
    auto path = fmt::format("{}/{:04}.md", docs, i);
    write_file(path, "x");
    // 7919 and 2500 share no factor, so the remainders 0 to 2499 each come up once and no two
    // files tie. File 0001 gets 7919 % 2500 = 419, hence the time 1419000.
    set_modified(path, 1000000 + (i * 7919) % 2500 * 1000);  // shuffled times, one per file
  }
  auto files = files::list(docs);
  ASSERT_EQ(files.size(), 2000u);
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; }));
  // The newest 2000 of 2500 are those with remainders 500 to 2499, so the oldest one kept has the
  // time 1500000. File 0001, at 1419000, must be missing.
  for (const auto& f : files) EXPECT_GE(f.modified_ms, 1000000u + 500 * 1000) << f.path;
}

TEST_F(ListingTest, OnlyAListedPlaceWhoseSourceIsOnIsListed) {
  auto docs = folder("Docs");
  fs::create_directories(docs + "/sub");
  write_file(docs + "/sub/a.md", "x");
  add(docs);
  auto listed = files::watch_files(context(), docs);
  ASSERT_TRUE(listed);
  EXPECT_EQ(paths_of(*listed), (std::vector<std::string>{docs + "/sub/a.md"}));
  EXPECT_FALSE(files::watch_files(context(), docs + "/sub")) << "a sub-folder is not a watched place";
  EXPECT_FALSE(files::watch_files(context(), docs + "/")) << "paths are compared as text";
  set_state("folder:" + docs, SourceState::paused);
  EXPECT_FALSE(files::watch_files(context(), docs));
  set_state("folder:" + docs, SourceState::on);
  // The place is switched on again first, so that the missing folder alone explains why there is
  // no listing, not even an empty one.
  fs::remove_all(docs);
  EXPECT_FALSE(files::watch_files(context(), docs));
}

TEST_F(ListingTest, OnlyFilesThatAreSurelyGoneFromAReadablePlaceAreReported) {
  auto docs = folder("Docs");
  auto paused = folder("Paused");
  add(docs);
  add(paused);
  set_state("folder:" + paused, SourceState::paused);
  write_file(docs + "/here.md", "x");
  write_file(paused + "/x.md", "x");
  // The file really is gone, so only the pause keeps it out of the answer.
  fs::remove(paused + "/x.md");
  fs::create_symlink(docs + "/nowhere", docs + "/dangling");
  const std::vector<std::string> asked = {
      docs + "/here.md",          // still there
      docs + "/deleted.md",       // gone
      docs + "/sub/deleted.md",   // gone, its folder too
      docs + "/dangling",         // a link whose target is missing still exists
      docs + "/../Docs/x.md",     // ".." is never taken
      docs,                       // the place itself
      paused + "/x.md",           // the place is paused
      (scratch / "Other/x.md").string(),  // in no watched place
  };
  auto reply = call("files_gone", {{"paths", asked}});
  ASSERT_TRUE(reply.ok) << json::dump(reply.value);
  EXPECT_EQ(reply.value, json::Value({docs + "/deleted.md", docs + "/sub/deleted.md"}));
}

}  // namespace
