// qv-window's command line: "front", "trusted", "request", and
// "read --pid <pid> [--max-chars N] [--max-depth N] [--max-nodes N] [--deadline-ms N]".
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <sys/types.h>

#include "main/qv-window/walk.hpp"

namespace qv_window {

inline constexpr std::string_view kUsage = "usage: qv-window front | trusted | request | read --pid <pid>";

enum class Mode { front, trusted, request, read };

struct Command {
  Mode mode = Mode::front;
  std::optional<pid_t> pid;  // read only; nothing when it was not given usably
  Caps caps;                 // read only
};

// The arguments without the program's own path. Nothing when they ask for the usage text: no
// argument, or a first word that is not a mode. Options after another mode are not looked at.
std::optional<Command> parse(std::span<const std::string_view> args);

}  // namespace qv_window
