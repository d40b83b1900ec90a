// Which recording source and permission prompter the recorder uses: the `qv-audio` child and
// its permission runs, or, when QV_FORCE_MOCK is exactly "1", the mock source playing fixture
// files and a prompter that grants everything.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "app/audio/events.hpp"
#include "app/permissions.hpp"

namespace hallmere::audio {

// Chunk lengths: dictation is passed on as it comes, the other kinds are kept in 30 s pieces.
inline constexpr std::uint64_t kDictationChunkMs = 100;
inline constexpr std::uint64_t kChunkMs = 30000;

bool mock_forced();                 // QV_FORCE_MOCK is exactly "1"
std::string_view capture_mode();   // "mock" or "live", the answer of "capture_mode"
constexpr bool meters() { return true; }

// Starts the recording source for a kind. Any thread.
std::expected<std::unique_ptr<Source>, CaptureError> start(Kind kind, bool live, Sink sink);

// The permission prompter in use. Any thread.
std::unique_ptr<permissions::Prompter> prompter();

// Would open a settings pane by its address. Linux has no such addresses (the sentences that
// refuse a device name the sound settings instead), so it opens nothing.
void open_settings(std::string_view url);

}  // namespace hallmere::audio
