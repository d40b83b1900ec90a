// The POSIX routines every program shares, and the ASCII trim beside the Unicode one.
#include "common/posix.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "common/fd.hpp"
#include "common/text.hpp"
#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
namespace posix = common::posix;

TEST(Posix, AWholeWriteGoesPastWhatAPipeTakesAtOnceAndAClosedReaderIsAnError) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  common::Fd read_end(ends[0]), write_end(ends[1]);
  const std::string big(256 * 1024, 'x');  // four times a pipe's buffer: written in several parts
  std::string read_back;
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t n; (n = ::read(read_end.get(), buffer, sizeof buffer)) > 0;) read_back.append(buffer, n);
  });
  EXPECT_TRUE(posix::write_all(write_end.get(), big));
  write_end.reset();
  reader.join();
  EXPECT_EQ(read_back, big);

  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  common::Fd gone(ends[0]), left(ends[1]);
  gone.reset();
  auto before = std::signal(SIGPIPE, SIG_IGN);
  errno = 0;
  EXPECT_FALSE(posix::write_all(left.get(), "lost"));
  EXPECT_EQ(posix::os_error(), "Broken pipe");
  std::signal(SIGPIPE, before);
}

TEST(Posix, AFolderIsOneWhetherReachedByALinkOnlyWhenLinksAreFollowed) {
  testing_support::Scratch root;
  fs::create_directories(root / "folder");
  testing_support::write_file(root / "file", "");
  fs::create_directory_symlink(root / "folder", root / "link");
  struct Case {
    fs::path path;
    bool followed, not_followed;
  };
  const Case cases[] = {
      {root / "folder", true, true},
      {root / "link", true, false},
      {root / "file", false, false},
      {root / "missing", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posix::is_folder(c.path), c.followed) << c.path;
    EXPECT_EQ(posix::is_folder(c.path, posix::Links::not_followed), c.not_followed) << c.path;
  }
}

TEST(Text, TrimsAsciiWhiteSpaceOnlyAtEitherEnd) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {" \t\r\n\f\vword\v\f\n\r\t ", "word"},
      {"  two words  ", "two words"},
      {"\xC2\xA0no-break\xC2\xA0", "\xC2\xA0no-break\xC2\xA0"},  // U+00A0 is no ASCII white space
      {" \t ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(common::text::trim_ascii(c.in), c.out) << c.in;
}
