#include "main/qv-window/command_line.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/options.hpp"

namespace qv_window {

using common::options::value_of;
using common::options::whole_number;

namespace {

std::int64_t limit(std::span<const std::string_view> args, std::string_view option, std::int64_t otherwise) {
  return value_of(args, option).and_then(whole_number).value_or(otherwise);
}

}  // namespace

std::optional<Command> parse(std::span<const std::string_view> args) {
  if (args.empty()) return std::nullopt;
  Command command;
  const auto mode = args[0];
  if (mode == "front") command.mode = Mode::front;
  else if (mode == "trusted") command.mode = Mode::trusted;
  else if (mode == "request") command.mode = Mode::request;
  else if (mode == "read") command.mode = Mode::read;
  else return std::nullopt;
  if (command.mode != Mode::read) return command;

  const auto rest = args.subspan(1);
  // A process id is 32 bits; a larger number names no process and counts as not given.
  if (auto pid = value_of(rest, "--pid").and_then(whole_number);
      pid && *pid >= std::numeric_limits<std::int32_t>::min() && *pid <= std::numeric_limits<std::int32_t>::max())
    command.pid = static_cast<pid_t>(*pid);
  const Caps defaults;
  command.caps = Caps{.chars = limit(rest, "--max-chars", defaults.chars),
                      .depth = limit(rest, "--max-depth", defaults.depth),
                      .nodes = limit(rest, "--max-nodes", defaults.nodes),
                      .deadline_ms = limit(rest, "--deadline-ms", defaults.deadline_ms)};
  return command;
}

}  // namespace qv_window
