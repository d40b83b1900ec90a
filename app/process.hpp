// Child programs that live longer than one call, with pipes to their input and output (short
// runs that only collect output go through setup::RealRunner).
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
#include <string_view>
#include <utility>
#include <vector>

namespace hallmere::process {

// One owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }  // the caller closes it now
  void reset();

 private:
  int fd_ = -1;
};

enum class ErrorOut { inherit, discard, pipe };

struct Options {
  bool pipe_input = false;   // else the child reads an empty, closed input
  bool pipe_output = false;  // else the child's output is discarded
  ErrorOut error_out = ErrorOut::inherit;
  // The child's whole environment, "NAME=value" each; else it gets this program's.
  std::optional<std::vector<std::string>> environment = std::nullopt;
  // The folder the child starts in; else this program's working folder.
  std::optional<std::filesystem::path> folder = std::nullopt;
  // Everything the child starts ends with it, also what left its process group (setsid): the
  // child runs under a keeper process of its own, which kill() asks to end the whole tree and
  // which ends once the child has ended and nothing it started is left. `program` is then used
  // as it is, never looked up along PATH.
  bool whole_tree = false;
};

// A started child. Dropping it while the child runs kills its group and reaps it.
class Child {
 public:
  // `program` without a "/" is looked up along PATH. The error is the system's text.
  static std::expected<Child, std::string> start(const std::string& program, const std::vector<std::string>& args,
                                                 Options options);
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  Fd& input() { return input_; }    // the write end of the child's standard input
  Fd& output() { return output_; }  // the read end of the child's standard output
  Fd& errors() { return errors_; }  // the read end of the child's standard error (ErrorOut::pipe)

  // Waits until the child has exited or the deadline has passed; true when it has been reaped.
  bool wait_until(std::chrono::steady_clock::time_point deadline);
  // Waits for the child to exit and reaps it; the error is the system's text.
  std::expected<void, std::string> wait();
  // Whether the child has exited, without reaping it: its exit status (-1 when a signal ended
  // it), or nothing while it runs. Until it is reaped its process id, and so its group's, cannot
  // be taken by another process, so kill() after this still reaches only what it started.
  std::expected<std::optional<int>, std::string> ended();
  // Ends the child and everything in its process group at once (SIGKILL); with whole_tree,
  // everything it started, which wait() then waits for. A group with nothing left in it counts
  // as ended; the error is the system's text.
  std::expected<void, std::string> kill();

 private:
  Child(pid_t pid, Fd input, Fd output, Fd errors)
      : pid_(pid), input_(std::move(input)), output_(std::move(output)), errors_(std::move(errors)) {}
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool kept_ = false;  // pid_ is a keeper (Options::whole_tree)
  Fd input_;
  Fd output_;
  Fd errors_;
};

// The folder of the programs this one ships with (web-extensions/ too): the folder of this
// program's executable, as a release and a build's bin/ folder lay them out, unless a program
// that runs the app inside itself (a test, a benchmark) named the build's folder with
// use_programs_folder. The error is the system's text. Any thread.
std::expected<std::filesystem::path, std::string> programs_folder();

// Makes programs_folder() answer `folder` from now on. Any thread.
void use_programs_folder(std::filesystem::path folder);

// A helper program that ships beside this one: the value of the environment variable
// `variable` when it is set (used as it is: tests and development point it elsewhere), else
// `name` in programs_folder(), else the bare `name`, found along PATH.
std::string beside_self(const char* variable, std::string_view name);

// Why the helper program `program` (named by beside_self) cannot be started: "<what> isn’t in
// this install (<program>): <the system's text>", or nothing when it is a file this program may
// run (a bare name is looked up along PATH when it starts, so it is not checked here). A helper
// that is not there is a fault of the install, never a permission the user could grant.
std::optional<std::string> not_installed(std::string_view what, const std::string& program);

// Starts `program` in this process's place, with the same environment and no arguments: only
// the standard streams stay open, no signal is blocked and SIGPIPE is back to its default.
// Returns only when that failed, with the system's text. Main thread, with no other thread
// about to start a child.
std::string replace(const std::string& program);

}  // namespace hallmere::process
