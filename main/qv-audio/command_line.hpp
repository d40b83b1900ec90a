// qv-audio's command line: "status|request microphone|system-audio" and
// "record [--kind meeting|voice_note|dictation] [--chunk-ms N] [--live]".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv_audio {

inline constexpr std::string_view kUsage =
    "usage: qv-audio status|request microphone|system-audio, or qv-audio record --kind "
    "meeting|voice_note|dictation --chunk-ms 30000 [--live]";

enum class Mode { status, request, record };
enum class Device { microphone, system_audio };

struct RecordOptions {
  std::string kind = "meeting";  // any word but these three records like "voice_note"
  std::int64_t chunk_ms = 30000;
  bool live = false;

  bool meeting() const { return kind == "meeting"; }  // also the computer's sound
  bool pcm() const { return kind == "dictation"; }    // 16-bit PCM instead of AAC
};

struct Command {
  Mode mode = Mode::record;
  Device device = Device::microphone;  // status and request
  RecordOptions record;                // record
};

// The arguments without the program's own path. Nothing when they ask for the usage text:
// an unknown mode, a missing or unknown device, or a chunk length that cannot be recorded.
std::optional<Command> parse(std::span<const std::string_view> args);

}  // namespace qv_audio
