#include "main/qv-audio/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace qv_audio {

namespace {

constexpr std::int64_t defaultChunkMs = 30000;
// A chunk holds chunkMs × 16 samples, which must fit in 64 bits.
constexpr std::int64_t longestChunkMs = std::numeric_limits<std::int64_t>::max() / 16;

// The value of an option: the argument right after its first occurrence, if there is one.
std::optional<std::string_view> value_of(std::span<const std::string_view> args, std::string_view option) {
  auto it = std::find(args.begin(), args.end(), option);
  if (it == args.end() || it + 1 == args.end()) return std::nullopt;
  return *(it + 1);
}

// A decimal whole number with an optional leading "+" or "-" that fits in 64 bits.
std::optional<std::int64_t> whole_number(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int64_t n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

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
  const auto chunkMs = value_of(rest, "--chunk-ms").and_then(whole_number).value_or(defaultChunkMs);
  // A chunk of no samples could never be completed, and a negative length means nothing.
  if (chunkMs < 1 || chunkMs > longestChunkMs) return std::nullopt;
  command.record.chunkMs = chunkMs;
  command.record.live = std::find(rest.begin(), rest.end(), "--live") != rest.end();
  return command;
}

}  // namespace qv_audio
