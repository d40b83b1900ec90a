// The app killed with SIGKILL in the middle of a meeting: after a restart every chunk its
// window had been sent is in the spool, readable, under a note that says whose it is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "app/process/child.hpp"
#include "app/spool.hpp"
#include "tests/support/testing.hpp"

namespace fs = std::filesystem;
using namespace hallmere;

TEST(SpoolAfterACrash, EveryChunkTheWindowWasSentIsKeptOnDisk) {
  testing_support::Scratch scratch;
  auto helper = scratch / "qv-audio";
  // A recorder that sends a 30 kB chunk every few milliseconds for as long as it may.
  std::ofstream(helper) << "#!/bin/bash\n"
                           "payload=$(head -c 30000 /dev/zero | base64 -w0)\n"
                           "for ((i = 0; ; i++)); do\n"
                           "  printf '{\"event\":\"chunk\",\"data\":{\"index\":%d,\"startMs\":%d,\"endMs\":%d,"
                           "\"mediaType\":\"audio\\\\/aac\",\"base64\":\"%s\",\"last\":false}}\\n' "
                           "$i $((i * 30000)) $(((i + 1) * 30000)) \"$payload\"\n"
                           "  sleep 0.005\n"
                           "done\n";
  ::chmod(helper.c_str(), 0755);
  ::setenv("QV_AUDIO_HELPER", helper.c_str(), 1);
  ::unsetenv("QV_FORCE_MOCK");

  auto root = scratch / "parts";
  auto app = process::Child::start(RECORDING_CHILD, {root.string()}, {.pipe_output = true});
  ASSERT_TRUE(app) << app.error();

  std::string said;
  auto reported = [&] { return std::count(said.begin(), said.end(), '\n') - 1; };
  char buffer[4096];
  while (reported() < 40) {
    ssize_t n = ::read(app->output().get(), buffer, sizeof buffer);
    ASSERT_GT(n, 0) << said;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ::kill(app->pid(), SIGKILL);
  for (ssize_t n; (n = ::read(app->output().get(), buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  app->kill();  // the stand-in qv-audio too
  app->wait();

  std::istringstream lines(said);
  std::string word, id;
  lines >> word >> id;
  ASSERT_EQ(word, "started");
  std::vector<std::uint32_t> sent;
  for (std::uint32_t index; lines >> word >> index;) sent.push_back(index);
  ASSERT_GE(sent.size(), 40u);

  // The next run finds the recording and every part its window had.
  auto listed = spool::list(root, [](const std::string&) { return false; });
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, id);
  ASSERT_TRUE((*listed)[0].meta);
  EXPECT_EQ((*listed)[0].meta->kind, audio::Kind::meeting);
  for (auto index : sent) {
    EXPECT_TRUE(std::binary_search((*listed)[0].parts.begin(), (*listed)[0].parts.end(), index)) << index;
    auto part = spool::read_part(root, id, index);
    ASSERT_TRUE(part) << index << ": " << part.error();
    EXPECT_EQ(part->index, index);
    EXPECT_EQ(part->base64.size(), 40000u);
  }
}
