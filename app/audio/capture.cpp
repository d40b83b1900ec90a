#include "app/audio/capture.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "app/audio/helper.hpp"
#include "app/audio/mock.hpp"

namespace hallmere::audio {

bool mock_forced() {
  const char* chosen = std::getenv("QV_FORCE_MOCK");
  return chosen && std::string_view(chosen) == "1";
}

std::string_view capture_mode() { return mock_forced() ? "mock" : "live"; }

namespace {

// A meeting's or voice note's chunk length: 30 s, or the whole milliseconds (1000 or more) that
// QV_AUDIO_CHUNK_MS names, with which the tests that crash the app in the middle of a recording
// get many chunks from a few seconds of it.
std::uint64_t kept_chunk_ms() {
  const char* chosen = std::getenv("QV_AUDIO_CHUNK_MS");
  if (!chosen) return kChunkMs;
  std::uint64_t ms = 0;
  std::string_view text(chosen);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  return error == std::errc() && end == text.data() + text.size() && ms >= 1000 && ms <= kChunkMs ? ms : kChunkMs;
}

}  // namespace

std::expected<std::unique_ptr<Source>, CaptureError> start(Kind kind, bool live, Sink sink) {
  auto chunk_ms = kind == Kind::dictation ? kDictationChunkMs : kept_chunk_ms();
  if (mock_forced()) return mock::start(mock::fixtures_folder(), kind, chunk_ms, live, std::move(sink));
  return helper::start(kind, chunk_ms, live, std::move(sink));
}

std::unique_ptr<permissions::Prompter> prompter() {
  if (mock_forced()) return std::make_unique<mock::MockPrompter>();
  return std::make_unique<helper::HelperPrompter>();
}

void open_settings(std::string_view) {}

}  // namespace hallmere::audio
