#include "app/audio/helper.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "app/process/beside.hpp"
#include "app/process/run.hpp"
#include "common/posix.hpp"
#include "common/text.hpp"

namespace hallmere::audio::helper {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kProgram = "qv-audio";
constexpr std::string_view kRecorder = "Quillon’s recorder";
constexpr std::string_view kCannotStart = "Could not start the recorder: {}";
constexpr std::string_view kDroppedLine = "Quillon could not read a line of {} bytes from the recorder, and dropped it.";
// Sent when the child's output ends without its last chunk or a failure of its own.
constexpr std::string_view kEndedEarly = "The recorder stopped unexpectedly, so the end of this recording is lost.";
// The longest line read from the child. A thirty-second chunk of its AAC is far below this; a
// child that writes without line ends must not make the program hold everything it writes.
constexpr std::size_t kLineLimit = 1024 * 1024;

// The helper's own spelling of a device, with a hyphen.
std::string_view device_word(permissions::Device device) {
  return device == permissions::Device::microphone ? "microphone" : "system-audio";
}

}  // namespace

std::string helper_path() { return process::beside_self("QV_AUDIO_HELPER", kProgram); }

std::optional<std::string> not_installed() { return process::not_installed(kRecorder, helper_path()); }

Helper::Helper(process::Child child) : child_(std::move(child)) {}

std::expected<void, std::string> Helper::read(Sink sink) {
  // The sink moves on into the reader, which lets go of it once the output ends.
  auto started = reader_.start([this, sink = std::move(sink)]() mutable { read_events(std::move(sink)); });
  reading_ = started.has_value();
  return started;
}

Helper::~Helper() { stop(); }

void Helper::send(std::string_view word) {
  std::lock_guard guard(input_lock_);
  if (child_.input()) common::posix::write_all(child_.input().get(), fmt::format("{}\n", word));  // a child gone is ignored
}

void Helper::pause() { send("pause"); }

void Helper::resume() { send("resume"); }

void Helper::stop() {
  if (std::exchange(stopped_, true)) return;
  if (!reading_) return;  // a child nobody reads is killed when the Helper drops it
  auto deadline = SteadyClock::now() + kStopLimit;
  send("stop");
  {
    std::lock_guard guard(input_lock_);
    child_.input().reset();  // the end of input is a stop too
  }
  {
    std::unique_lock lock(done_lock_);
    if (!done_changed_.wait_until(lock, deadline, [this] { return reader_done_; })) child_.kill();
  }
  if (!child_.wait_until(deadline)) {
    child_.kill();
    child_.wait();
  }
  // The reader tells the page how the recording ended (its last chunk, or that the end is lost)
  // before the stop returns, so the stop is the last thing the page hears of it.
  std::unique_lock lock(done_lock_);
  done_changed_.wait(lock, [this] { return reader_done_; });
}

void Helper::read_events(Sink sink) {
  bool ended = false;  // the last chunk or a failure came
  auto handle = [&](std::string_view line) {
    if (!common::text::is_utf8(line)) return false;
    auto event = parse_line(line);
    if (!event) {
      fmt::print(stderr, "{}\n", fmt::format(kDroppedLine, line.size()));
      return true;
    }
    const auto* chunk = std::get_if<Chunk>(&*event);
    if ((chunk && chunk->last) || std::holds_alternative<Failed>(*event)) ended = true;
    sink(*event);
    return true;
  };

  const int fd = child_.output().get();
  std::string pending;
  std::size_t scanned = 0;  // bytes of `pending` known to hold no line end
  std::size_t overlong = 0;  // bytes of a line past the limit, dropped so far; 0: none
  auto drop_overlong = [&] {
    fmt::print(stderr, "{}\n", fmt::format(kDroppedLine, overlong));
    overlong = 0;
  };
  char buffer[8192];
  for (bool reading = true; reading;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0 && overlong) drop_overlong();
      else if (n == 0 && !pending.empty()) handle(pending);
      break;
    }
    std::string_view read(buffer, static_cast<std::size_t>(n));
    if (overlong) {
      auto end = read.find('\n');
      overlong += std::min(end, read.size());
      if (end == std::string_view::npos) continue;
      drop_overlong();
      read.remove_prefix(end + 1);
    }
    pending.append(read);
    std::size_t begin = 0;
    for (auto end = pending.find('\n', scanned); end != std::string::npos; end = pending.find('\n', begin)) {
      if (!handle(std::string_view(pending).substr(begin, end - begin))) {
        reading = false;
        break;
      }
      begin = end + 1;
    }
    pending.erase(0, begin);
    scanned = pending.size();
    if (reading && pending.size() > kLineLimit) {
      overlong = pending.size();
      pending = std::string();
      scanned = 0;
    }
  }
  child_.output().reset();
  if (!ended) sink(Failed{std::string(kEndedEarly)});
  sink = nullptr;
  {
    std::lock_guard guard(done_lock_);
    reader_done_ = true;
  }
  done_changed_.notify_all();
}

std::expected<std::unique_ptr<Source>, CaptureError> start(Kind kind, std::uint64_t chunk_ms, bool live, Sink sink) {
  std::vector<std::string> args{"record", "--kind", std::string(json::word(kind)), "--chunk-ms",
                                std::to_string(chunk_ms)};
  if (live) args.emplace_back("--live");
  if (auto missing = not_installed()) return std::unexpected(CaptureError::failed(*missing));
  auto child = process::Child::start(helper_path(), args, {.pipe_input = true, .pipe_output = true});
  if (!child) return std::unexpected(CaptureError::failed(fmt::format(kCannotStart, child.error())));
  auto helper = std::make_unique<Helper>(std::move(*child));
  if (auto reading = helper->read(std::move(sink)); !reading)
    return std::unexpected(CaptureError::failed(fmt::format(kCannotStart, reading.error())));
  return helper;
}

permissions::Answer HelperPrompter::status(permissions::Device device) { return run("status", device); }

permissions::Answer HelperPrompter::request(permissions::Device device) { return run("request", device); }

permissions::Answer HelperPrompter::run(std::string_view word, permissions::Device device) {
  if (auto missing = not_installed()) return std::unexpected(*missing);
  auto ran = process::RealRunner().run(helper_path(), {std::string(word), std::string(device_word(device))}, {},
                                     kPermissionLimit);
  if (!ran) return permissions::Status::denied;
  auto answer = common::text::trim_ascii(ran->stdout);
  if (answer == "granted") return permissions::Status::granted;
  if (answer == "denied") return permissions::Status::denied;
  return permissions::Status::not_determined;
}

}  // namespace hallmere::audio::helper
