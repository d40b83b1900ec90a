// A pipe read to its end, or written in full, on a thread of its own, so that the program at its
// other end never waits on a full pipe while this one waits for something else. The threads
// belong to an owner (common::Threads) that waits for them: stop a Drain before its owner goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/fd.hpp"
#include "common/threads.hpp"

namespace hallmere::process {

// The thread owns the pipe and shares what it read, so a caller that stops waiting leaves
// nothing behind that the thread still uses.
class Drain {
 public:
  // True once the transfer ended (end of the pipe, all written, a failure or a stop), or once
  // `enough`, when given, holds for the bytes read so far; false when the deadline passed first.
  bool wait_until(std::chrono::steady_clock::time_point deadline,
                  const std::function<bool(const std::string&)>& enough = {});
  // The bytes read so far (at most the number kept); nothing for a pipe written.
  std::string bytes();
  // Why the transfer ended early: the system's text of a failed read or write, or nothing.
  std::optional<std::string> failure();
  // True when the thread ended abnormally (it could not hold what it read).
  bool broke();
  // Ends the transfer now, even while some process still holds the pipe's other end open (a
  // program that left its group and outlived it): the thread closes the pipe and ends. Closing
  // the descriptor alone would not wake a thread that waits on it. Any thread.
  void stop();

  // What the thread shares with its Drain.
  struct State;

 private:
  friend std::expected<Drain, std::string> drain(common::Threads& owner, common::Fd pipe, std::size_t keep);
  friend std::expected<Drain, std::string> feed(common::Threads& owner, common::Fd pipe, std::string bytes);
  std::shared_ptr<State> state_;
};

// Starts reading `pipe` until its end on a thread of `owner`'s, keeping the first `keep` bytes
// and reading on past them, so the writer never waits on a full pipe. The error is the system's
// text when no thread could be started (the pipe is closed then).
std::expected<Drain, std::string> drain(common::Threads& owner, common::Fd pipe, std::size_t keep = SIZE_MAX);

// Starts writing `bytes` to `pipe` on a thread of `owner`'s, then closes it. A reader that
// closed its end early had all it wanted: that is no failure. The error is as drain's.
std::expected<Drain, std::string> feed(common::Threads& owner, common::Fd pipe, std::string bytes);

}  // namespace hallmere::process
