// qv-audio: answers whether the microphone and the computer's sound can be recorded, and
// records them into chunks and live frames written as event lines on standard output, taking
// "pause", "resume" and "stop" on standard input. Exit status 0 when done, 1 after a "failed"
// event, 64 for a command line it does not know.
#include <csignal>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/text.hpp"
#include "main/qv-audio/command_line.hpp"
#include "main/qv-audio/events.hpp"
#include "main/qv-audio/pulse.hpp"
#include "main/qv-audio/recorder.hpp"

namespace qv_audio {
namespace {

constexpr int kUsageStatus = 64;

// A device may be recorded when the sound server answers with it. Nobody is asked on Linux, so
// the answer is never "not_determined", and a request answers like a status question.
std::string_view permission(Device device) {
  constexpr std::string_view kGranted = "granted", kDenied = "denied";
  auto server = pulse::Connection::open();
  if (!server) return kDenied;
  auto defaults = (*server)->defaults();
  if (!defaults) return kDenied;
  if (device == Device::microphone) {
    if (defaults->source.empty()) return kDenied;
    auto source = (*server)->source(defaults->source);
    return source && source->format.channels > 0 ? kGranted : kDenied;
  }
  if (defaults->sink.empty()) return kDenied;
  auto sink = (*server)->sink(defaults->sink);
  return sink && !sink->monitor.empty() ? kGranted : kDenied;
}

int record(const RecordOptions& options) {
  // When the main program goes away, its end of our standard input closes and the recording
  // stops; a write to its closed pipe must not kill us before that.
  std::signal(SIGPIPE, SIG_IGN);
  const Emit out = emit;
  auto made = Recorder::make(options.chunk_ms, options.pcm(), options.live, out);
  if (!made) {
    send_event(out, Failed{made.error()});
    return 1;
  }
  auto& recorder = **made;
  if (auto started = recorder.start(options.meeting()); !started) {
    send_event(out, Failed{started.error()});
    return 1;
  }
  // Control words, one a line; the end of input counts as "stop". A line longer than any word
  // is no word, and is not kept.
  constexpr std::size_t kMostControlBytes = 64;
  std::string line;
  for (common::text::LineRead read; (read = common::text::read_line(std::cin, line, kMostControlBytes)) !=
                                    common::text::LineRead::end;) {
    if (read == common::text::LineRead::too_long) continue;
    const auto word = common::text::trim_ascii(line);
    if (word == "pause") recorder.pause();
    else if (word == "resume") recorder.resume();
    else if (word == "stop") break;
  }
  recorder.stop();
  return 0;
}

}  // namespace
}  // namespace qv_audio

int main(int argc, char** argv) {
  using namespace qv_audio;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto command = parse(args);
  if (!command) {
    fmt::print(stderr, "{}\n", kUsage);
    return kUsageStatus;
  }
  if (command->mode == Mode::record) return record(command->record);
  fmt::print("{}\n", permission(command->device));
  return 0;
}
