// Where a started child stands: its process group or session, the signals it starts with, and
// how its program is found.
#include "app/process/child.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <sstream>
#include <string>

#include "tests/support/testing.hpp"

namespace process = hallmere::process;

namespace {

// What a child said on its output, to the end.
std::string everything(process::Child& child) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(child.output().get(), buffer, sizeof buffer)) != 0;) {
    if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  }
  return out;
}

// The fields of /proc/<pid>/stat after the program's name: state, parent, group, session.
struct Standing {
  pid_t pid = 0, parent = 0, group = 0, session = 0;
  std::string ignored;  // the SigIgn mask of /proc/<pid>/status
};

Standing standing_of(const std::string& said) {
  std::istringstream in(said);
  Standing out;
  std::string name, state, label;
  in >> out.pid >> name >> state >> out.parent >> out.group >> out.session;
  in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  in >> label >> out.ignored;
  return out;
}

}  // namespace

// A signal this program ignores (as one started under nohup ignores SIGHUP) is back to its
// default in every child, whatever group it stands in.
TEST(Child, StandsInTheGroupItWasGivenWithEverySignalAtItsDefault) {
  struct Case {
    process::Group group;
    bool own_session;
    bool under_keeper;
  };
  const Case cases[] = {
      {process::Group::own, false, false},
      {process::Group::own_session, true, false},
      {process::Group::whole_tree, false, true},
  };
  auto before = ::signal(SIGHUP, SIG_IGN);
  for (const auto& c : cases) {
    auto child = process::Child::start(
        "/bin/sh", {"-c", "read -r line < /proc/$$/stat; echo \"$line\"; grep SigIgn /proc/$$/status"},
        {.pipe_output = true, .group = c.group});
    ASSERT_TRUE(child) << child.error();
    auto standing = standing_of(everything(*child));
    ASSERT_TRUE(child->wait());
    const int group = static_cast<int>(c.group);
    EXPECT_EQ(standing.group, standing.pid) << group << ": it leads a group of its own";
    EXPECT_EQ(standing.session == standing.pid, c.own_session) << group;
    EXPECT_EQ(standing.session == ::getsid(0), !c.own_session) << group;
    EXPECT_EQ(standing.parent != ::getpid(), c.under_keeper) << group;
    // Signals 1 to 31; the C library keeps the first real-time ones for itself.
    EXPECT_EQ(std::stoull(standing.ignored, nullptr, 16) & 0x7fffffffull, 0u) << group << ": " << standing.ignored;
  }
  ::signal(SIGHUP, before);
}

TEST(Child, IsFoundAlongPathOnlyWhenAsked) {
  testing_support::Scratch scratch;
  auto found = process::Child::start("true", {}, {.folder = scratch.path()});
  ASSERT_TRUE(found) << found.error();
  EXPECT_TRUE(found->wait());
  auto named = process::Child::start("true", {}, {.folder = scratch.path(), .search_path = false});
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), "No such file or directory");
}
