// Runs the qv-audio program as the main program does: piped standard input and output, with
// standard error collected too. Every output line is parsed strictly as it arrives.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"

extern char** environ;

namespace qv_audio_child {

using namespace std::chrono_literals;
namespace json = common::json;

struct Line {
  std::string text;                  // as written, without its newline
  std::optional<json::Value> value;  // nothing when it is not strict JSON
  std::string event() const { return value && value->contains("event") ? (*value)["event"].get<std::string>() : ""; }
  const json::Value& data() const { return (*value)["data"]; }
};

inline std::string program() { return QV_AUDIO_PROGRAM; }

class Child {
 public:
  // Starts the program with these arguments and our environment, with these entries in place
  // of ours.
  explicit Child(std::vector<std::string> args, std::vector<std::string> env = {}) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argv_text = {program()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = env;
    auto named = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (std::none_of(env.begin(), env.end(), [&](const auto& given) { return named(given) == named(entry); }))
        env_text.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    started_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    input_ = in[1];
    reader_ = std::thread([this, fd = out[0]] { read_lines(fd); });
    errors_ = std::thread([this, fd = err[0]] { read_errors(fd); });
  }

  ~Child() {
    close_input();
    if (started_ && !exit_status_) {
      ::kill(pid_, SIGKILL);
      wait_exit(10s);
    }
    if (reader_.joinable()) reader_.join();
    if (errors_.joinable()) errors_.join();
  }

  void send(const std::string& line) {
    if (input_ >= 0) (void)!::write(input_, (line + "\n").data(), line.size() + 1);
  }

  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // Waits until the lines seen so far satisfy `done`; false after the time limit.
  bool wait_for(const std::function<bool(const std::vector<Line>&)>& done, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(lines_); });
  }

  // Waits until standard error holds this text.
  bool wait_for_error(const std::string& text, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return error_text_.find(text) != std::string::npos; });
  }

  // Waits for the next line with this event name.
  bool wait_for_next(const std::string& event, std::chrono::milliseconds limit = 10s) {
    const auto seen = count(event);
    return wait_for(
        [&](const auto& lines) {
          std::size_t n = 0;
          for (const auto& l : lines) n += l.event() == event;
          return n > seen;
        },
        limit);
  }

  // The number of lines with this event name so far.
  std::size_t count(const std::string& event) {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& l : lines_) n += l.event() == event;
    return n;
  }

  // The exit status, or nothing when it did not exit within the limit (or died by a signal).
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    if (exit_status_) return exit_status_;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (reader_.joinable()) reader_.join();
        if (errors_.joinable()) errors_.join();
        return exit_status_;
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  std::vector<Line> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  std::string errors() {
    std::lock_guard lock(mutex_);
    return error_text_;
  }

  bool started() const { return started_; }

 private:
  void read_lines(int fd) {
    std::string pending;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
      pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        Line line{pending.substr(0, end), std::nullopt};
        if (auto value = json::parse(line.text)) line.value = std::move(*value);
        pending.erase(0, end + 1);
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_all();
      }
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    if (!pending.empty()) lines_.push_back({pending, std::nullopt});  // a line without its newline
    changed_.notify_all();
  }

  void read_errors(int fd) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
      std::lock_guard lock(mutex_);
      error_text_.append(buffer, static_cast<std::size_t>(n));
      changed_.notify_all();
    }
    ::close(fd);
  }

  pid_t pid_ = -1;
  bool started_ = false;
  int input_ = -1;
  std::optional<int> exit_status_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Line> lines_;
  std::string error_text_;
  std::thread reader_, errors_;
};

}  // namespace qv_audio_child
