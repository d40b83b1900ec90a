// The one way this program starts a program that it talks to or waits for: a child with pipes
// to its input and output, in a process group (or session) of its own. Runs that only collect
// output go through the runner (app/process/run.hpp), which starts its child here. Programs
// opened for the user (a browser, the sound settings) are the desktop's to start and leave
// running (desktop::Opener).
//
// Every pipe end we keep is close-on-exec and the child gets no other descriptor of ours, so a
// second child never holds a pipe of the first open (which would keep its reader from ever
// seeing the end of output). Each child leads a process group of its own, so a time limit ends
// whatever it started too. The first start makes the program ignore SIGPIPE: writing to a
// child that has exited must give an error, not end the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/fd.hpp"

namespace hallmere::process {

enum class ErrorOut { inherit, discard, pipe };

// Where the child stands among processes. Each kind lets a kill reach what the child started.
enum class Group {
  own,          // it leads a process group of its own
  own_session,  // it leads a session of its own, so it takes over no controlling terminal of ours
  // Everything the child starts ends with it, also what left its process group (setsid): the
  // child runs under a keeper process of its own, which kill() asks to end the whole tree and
  // which ends once the child has ended and nothing it started is left. `program` is then used
  // as it is, never looked up along PATH.
  whole_tree,
};

struct Options {
  bool pipe_input = false;   // else the child reads an empty, closed input
  bool pipe_output = false;  // else the child's output is discarded
  ErrorOut error_out = ErrorOut::inherit;
  // The child's whole environment, "NAME=value" each; else it gets this program's.
  std::optional<std::vector<std::string>> environment = std::nullopt;
  // The folder the child starts in; else this program's working folder.
  std::optional<std::filesystem::path> folder = std::nullopt;
  Group group = Group::own;
  // A program without a "/" is looked up along PATH; else it is started as it is named.
  bool search_path = true;
};

// A started child. Dropping it while the child runs kills its group and reaps it. The child
// starts with every signal at its default handling and none blocked.
class Child {
 public:
  // The error is the system's text.
  static std::expected<Child, std::string> start(const std::string& program, const std::vector<std::string>& args,
                                                 Options options);
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  common::Fd& input() { return input_; }    // the write end of the child's standard input
  common::Fd& output() { return output_; }  // the read end of the child's standard output
  common::Fd& errors() { return errors_; }  // the read end of the child's standard error (ErrorOut::pipe)

  // Waits until the child has exited or the deadline has passed; true when it has been reaped.
  bool wait_until(std::chrono::steady_clock::time_point deadline);
  // Waits for the child to exit and reaps it; the error is the system's text.
  std::expected<void, std::string> wait();
  // Whether the child has exited, without reaping it: its exit status (-1 when a signal ended
  // it), or nothing while it runs. Until it is reaped its process id, and so its group's, cannot
  // be taken by another process, so kill() after this still reaches only what it started.
  std::expected<std::optional<int>, std::string> ended();
  // Ends the child and everything in its process group at once (SIGKILL); with a whole tree,
  // everything it started, which wait() then waits for. A group with nothing left in it counts
  // as ended; the error is the system's text.
  std::expected<void, std::string> kill();

 private:
  Child(pid_t pid, common::Fd input, common::Fd output, common::Fd errors)
      : pid_(pid), input_(std::move(input)), output_(std::move(output)), errors_(std::move(errors)) {}
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool kept_ = false;  // pid_ is a keeper (Group::whole_tree)
  common::Fd input_;
  common::Fd output_;
  common::Fd errors_;
};

// Starts `program` in this process's place, with the same environment and no arguments: only
// the standard streams stay open, no signal is blocked and SIGPIPE is back to its default.
// Returns only when that failed, with the system's text. Main thread, with no other thread
// about to start a child.
std::string replace(const std::string& program);

}  // namespace hallmere::process
