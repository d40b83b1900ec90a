/*
 * Turns the arguments into a Command. The first word picks the mode and with it how the rest is
 * read: status and request look at one device word and ignore what follows, while record looks for
 * its options.
 */
#include "main/qv-audio/command_line.hpp"

#include <algorithm>
#include <limits>

#include "common/options.hpp"

namespace qv_audio {

using common::options::value_of;
using common::options::whole_number;

namespace {

constexpr std::int64_t kDefaultChunkMs = 30000;
// A chunk holds chunk_ms × 16 samples, which must fit in 64 bits.
constexpr std::int64_t kLongestChunkMs = std::numeric_limits<std::int64_t>::max() / 16;

}  // namespace

std::optional<Command> parse(std::span<const std::string_view> args) {
  if (args.empty()) return std::nullopt;
  Command command;
  const auto mode = args[0];
  const auto rest = args.subspan(1);

  if (mode == "status" || mode == "request") {
    command.mode = mode == "status" ? Mode::status : Mode::request;
    if (rest.empty()) return std::nullopt;
    if (rest[0] == "microphone") command.device = Device::microphone;
    else if (rest[0] == "system-audio") command.device = Device::system_audio;
    else return std::nullopt;
    return command;
  }
  if (mode != "record") return std::nullopt;

  command.mode = Mode::record;
  if (auto kind = value_of(rest, "--kind")) command.record.kind = std::string(*kind);
  // An absent length and one that whole_number rejects both become the default, but a number
  // outside the range below is refused, not replaced.
  const auto chunk_ms = value_of(rest, "--chunk-ms").and_then(whole_number).value_or(kDefaultChunkMs);
  // A chunk of no samples could never be completed, and a negative length means nothing.
  if (chunk_ms < 1 || chunk_ms > kLongestChunkMs) return std::nullopt;
  command.record.chunk_ms = chunk_ms;
  // Matched as an exact word anywhere after the mode, so its place among the options does not
  // matter.
  command.record.live = std::find(rest.begin(), rest.end(), "--live") != rest.end();
  return command;
}

}  // namespace qv_audio
