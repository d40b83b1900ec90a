// The AI tools' session files: Cursor's project names, and the listings of each tool's sessions.
#include "app/files/sessions.hpp"

#include "files_fixture.hpp"

namespace {

TEST(CursorSlugTest, AFolderIsNamedAsCursorNamesItsProjectFolder) {
  struct Case {
    std::string_view folder;
    std::string_view slug;
  };
  const std::vector<Case> cases = {
      {"/Users/ann/My Project", "users-ann-my-project"},
      {"/Users/Ann/Dev/Café_app/", "users-ann-dev-café-app"},  // accents kept, "_" and "/" one "-" each
      {"/home/ann/हिंदी नोट्स", "home-ann-हिंदी-नोट-स"},  // vowel signs are letters, the virama is not
      {"/srv/x²/٣", "srv-x²-٣"},                                // every kind of number stays
      {"/DATA/ΟΔΟΣ", "data-οδος"},                              // a word-final sigma lower-cases as such
      {"/home/İz", "home-i-z"},  // one capital becomes two characters, the second a mark
      {"--//a  b--", "a-b"},
      {"", ""},
      {"///", ""},
      {"/tmp/a\xff" "b", "tmp-a-b"},  // a byte that is not UTF-8 is a separator
  };
  for (const auto& c : cases) EXPECT_EQ(files::cursor_slug(c.folder), c.slug) << c.folder;
}

}  // namespace
