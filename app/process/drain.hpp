// A pipe read to its end on a thread of its own, so that the program writing it never waits on
// a full pipe while this one waits for something else.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/fd.hpp"

namespace hallmere::process {

// The thread owns the pipe and shares what it read, so a caller that stops waiting leaves
// nothing behind that the thread still uses.
class Drain {
 public:
  // True once the reading ended (end of the pipe, a failure or a stop); false when the
  // deadline passed first.
  bool wait_until(std::chrono::steady_clock::time_point deadline);
  // The bytes read so far (at most the number kept).
  std::string bytes();
  // Why the reading ended early: the system's text of a failed read, or nothing.
  std::optional<std::string> failure();
  // True when the thread ended abnormally (it could not hold what it read).
  bool broke();
  // Ends the reading now, even while some process still holds the pipe's other end open (a
  // program that left its group and outlived it): the thread closes the pipe and ends. Closing
  // the descriptor alone would not wake a read that waits on it. Any thread.
  void stop();

 private:
  friend std::optional<Drain> drain(common::Fd pipe, std::size_t keep);
  struct State;
  std::shared_ptr<State> state_;
};

// Starts reading `pipe` until its end, keeping the first `keep` bytes and reading on past
// them, so the writer never waits on a full pipe. Nothing when no thread could be started (the
// pipe is closed then).
std::optional<Drain> drain(common::Fd pipe, std::size_t keep = SIZE_MAX);

}  // namespace hallmere::process
