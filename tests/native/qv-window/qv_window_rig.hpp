// What the qv-window tests run against: a window manager on the virtual display, the program
// itself, and other programs' windows started for the test and ended with it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "tests/support/testing.hpp"

extern char** environ;

namespace qv_window_rig {

using namespace std::chrono_literals;
namespace json = common::json;

struct Answer {
  int status = -1;
  std::string out;                   // as written
  std::optional<json::Value> value;  // nothing when it is not strict JSON
};

// Runs a program with these arguments (no shell) and collects its standard output.
inline Answer run(std::vector<std::string> args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC)) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  Answer answer;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) answer.out.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  if (!started) return answer;
  int status = 0;
  ::waitpid(pid, &status, 0);
  answer.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (auto value = json::parse(answer.out)) answer.value = std::move(*value);
  return answer;
}

inline Answer qv_window(std::vector<std::string> args) {
  args.insert(args.begin(), QV_WINDOW_PROGRAM);
  return run(std::move(args));
}

// A program started for a test: ended (its input closed, then killed) when the test ends.
class Started {
 public:
  // Starts it; when `ready` is given, waits up to 20 s for a line of standard output that begins
  // with it.
  explicit Started(std::vector<std::string> args, std::string ready = {}) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (pid_ > 0 && !ready.empty()) ready_ = wait_for_line(ready, 20s);
  }
  ~Started() {
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) {
      for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        if (i == 20) ::kill(pid_, SIGTERM);
        std::this_thread::sleep_for(20ms);
      }
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  pid_t pid() const { return pid_; }
  bool ready() const { return ready_; }

 private:
  bool wait_for_line(const std::string& start, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string seen;
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{output_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(output_, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<std::size_t>(n));
      if (seen.starts_with(start) || seen.find("\n" + start) != std::string::npos) return true;
    }
    return false;
  }

  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  bool ready_ = false;
};

// The GTK window the tests read (window_fixture.py), shown once it prints "ready".
inline std::unique_ptr<Started> fixture(std::vector<std::string> args) {
  args.insert(args.begin(), {"/usr/bin/python3", std::string(QV_TEST_SOURCE_DIR) + "/tests/native/qv-window/window_fixture.py"});
  auto started = std::make_unique<Started>(std::move(args), "ready");
  EXPECT_TRUE(started->ready()) << "the fixture window did not show";
  return started;
}

// openbox keeps _NET_ACTIVE_WINDOW and _NET_CLIENT_LIST_STACKING and gives a new window the
// focus. It runs its start-up command once it manages the screen.
inline std::unique_ptr<Started> window_manager(const std::filesystem::path& scratch) {
  const auto ready = scratch / "openbox-ready";
  auto started = std::make_unique<Started>(
      std::vector<std::string>{"openbox", "--sm-disable", "--startup", "touch " + testing_support::quoted(ready.string())});
  // A loaded machine can take many seconds to start it; a minute is plenty.
  for (int i = 0; i < 2400 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_TRUE(std::filesystem::exists(ready)) << "openbox did not start";
  return started;
}

// Waits until qv-window names this process as the one in front.
inline bool in_front(pid_t pid, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    auto front = qv_window({"front"});
    if (front.value && front.value->contains("pid") && (*front.value)["pid"] == pid) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Sets the accessibility bus's switch as a desktop's settings would.
inline void switch_accessibility(bool on) {
  auto set = run({"gdbus", "call", "--session", "-d", "org.a11y.Bus", "-o", "/org/a11y/bus", "-m",
                  "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", on ? "<true>" : "<false>"});
  ASSERT_EQ(set.status, 0);
}

}  // namespace qv_window_rig
