// The `qv-audio` child: the only place that runs the capture helper program. A recording is one
// long-running child whose output lines become capture events; a permission question is one
// short run that prints a word.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/audio/events.hpp"
#include "app/permissions.hpp"
#include "app/process/child.hpp"
#include "common/threads.hpp"

namespace hallmere::audio::helper {

// How long a stopped child may take to flush its last chunk and exit before it is killed.
inline constexpr std::chrono::seconds kStopLimit{5};
// How long one permission run may take: a stuck helper must not hold the recording slot.
inline constexpr std::chrono::seconds kPermissionLimit{5};

// QV_AUDIO_HELPER when set (even empty), else "qv-audio" beside the running program, else the
// bare name, looked up along PATH. Worked out anew for every start.
std::string helper_path();

// One running recording child. Its reader thread hands each event line to the sink; when the
// child's output ends without its last chunk or a failure (it crashed, or was killed because it
// did not stop), the sink gets a failed event so that nobody waits for a chunk that will never
// come.
class Helper final : public Source {
 public:
  explicit Helper(process::Child child);
  ~Helper() override;
  // Starts the reader thread, which hands the child's events to `sink`. The error is the
  // system's when no thread can be started; the child is then dropped (killed) with the Helper.
  std::expected<void, std::string> read(Sink sink);
  void pause() override;
  void resume() override;
  // Asks the child to stop, waits for its output to end and reaps it; a child that has not
  // ended after kStopLimit is killed.
  void stop() override;

 private:
  void send(std::string_view word);
  void read_events(Sink sink);

  process::Child child_;
  std::mutex input_lock_;
  std::mutex done_lock_;
  std::condition_variable done_changed_;
  bool reader_done_ = false;
  bool reading_ = false;
  bool stopped_ = false;
  // Last, so that it goes first: its end waits for the reader thread, which uses the rest.
  common::Threads reader_;
};

// "Quillon’s recorder isn’t in this install (<path>): <why>" when helper_path() names no
// program this one may run, else nothing.
std::optional<std::string> not_installed();

// Starts `qv-audio record --kind <kind> --chunk-ms <n> [--live]`; a recorder that is not in this
// install fails with not_installed's sentence.
std::expected<std::unique_ptr<Source>, CaptureError> start(Kind kind, std::uint64_t chunk_ms, bool live, Sink sink);

// The real permission prompter: `qv-audio status|request microphone|system-audio`.
class HelperPrompter final : public permissions::Prompter {
 public:
  permissions::Answer status(permissions::Device device) override;
  permissions::Answer request(permissions::Device device) override;
  // One run: the printed word, trimmed; anything but "granted" or "denied" is not decided, and
  // a run that fails or does not end in time is denied. A recorder that is not in this install
  // is said as that.
  static permissions::Answer run(std::string_view word, permissions::Device device);
};

}  // namespace hallmere::audio::helper
