// The updater: what the updater entry of the built-in configuration asks for (the
// release description's address, the public key every package must be signed with), the three
// operations of one update run (check for a newer release; download its package, whose
// signature is checked when the bytes are complete; install it, checking the signature once
// more), and the cycle's own state: the ready update, whether a run is in progress, and the
// update thread. updates::start registers it as a shared state object.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/context.hpp"
#include "app/updates/updates.hpp"
#include "app/updates/minisign.hpp"
#include "app/updates/release.hpp"
#include "app/updates/version.hpp"

namespace hallmere::updates {

struct Options {
  std::vector<std::string> endpoints;  // release description addresses, with {{target}} and {{arch}}
  minisign::PublicKey key;
  Version running;                        // the running program's version
  std::filesystem::path running_program;  // its real path, which names the install to update
  // Root certificates (PEM) to trust instead of the system's store. The shipped program never
  // sets them (it has no way to); the tests do, for their loopback server's throw-away authority.
  std::string roots;
};

// The options the configuration's updater entry gives for the running program; an error when
// the entry cannot be used (a key that is not a minisign key, an address that is not https).
std::expected<Options, std::string> options_from(const context::Updater& entry, std::string_view running_version,
                                                 const std::filesystem::path& running_program);

// One update found by a check.
using Update = Offer;

class Updater {
 public:
  explicit Updater(Options options) : options_(std::move(options)) {}
  // Ends the update thread; a download or unpacking in progress stops at once.
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  const Options& options() const { return options_; }
  bool stopping() const { return stopping_.load(); }

  // ---- one update run (any thread) ----
  // Nothing when no newer release is offered.
  std::expected<std::optional<Update>, std::string> check() const;
  // The package's bytes, once their signature matches the key and names the update's version.
  std::expected<std::string, std::string> download(const Update& update) const;
  // Checks the bytes' signature again, then unpacks them beside the running version and makes
  // them the version that starts next.
  std::expected<void, std::string> install(const Update& update, std::string_view bytes) const;

  // ---- the ready update (any thread; the lock is held only to copy) ----
  std::optional<Ready> waiting() const;
  void remember(const Ready& ready);

  // ---- one run at a time (any thread) ----
  bool take_run();  // false when a run is in progress; else the caller runs and calls end_run
  void end_run();
  bool run_in_progress() const { return checking_.load(); }

  // ---- the update thread ----
  enum class Wake { due, asked, stop };
  // Starts the update thread with `body`. Once, at start-up.
  void start_thread(std::function<void()> body);
  // What the update thread waits for: the time `due`, a check the user asked for, or the end.
  // Update thread only.
  Wake wait_until(std::chrono::steady_clock::time_point due);
  // Wakes the update thread for a check the user asked for. Any thread.
  void ask();

 private:
  // A check the bytes' signature must pass: the key, and the version it names.
  std::expected<void, std::string> verified(const Update& update, std::string_view bytes) const;

  Options options_;

  mutable std::mutex ready_lock_;
  std::optional<Ready> ready_;

  std::atomic<bool> checking_{false};

  std::mutex thread_lock_;
  std::condition_variable wake_;
  bool asked_ = false;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace hallmere::updates
