#include "app/audio/capture.hpp"

#include <cstdlib>

#include "app/audio/helper.hpp"
#include "app/audio/mock.hpp"

namespace hallmere::audio {

bool mock_forced() {
  const char* chosen = std::getenv("QV_FORCE_MOCK");
  return chosen && std::string_view(chosen) == "1";
}

std::string_view capture_mode() { return mock_forced() ? "mock" : "live"; }

std::expected<std::unique_ptr<Source>, CaptureError> start(Kind kind, bool live, Sink sink) {
  auto chunk_ms = kind == Kind::dictation ? kDictationChunkMs : kChunkMs;
  if (mock_forced()) return mock::start(mock::fixtures_folder(), kind, chunk_ms, live, std::move(sink));
  return helper::start(kind, chunk_ms, live, std::move(sink));
}

std::unique_ptr<permissions::Prompter> prompter() {
  if (mock_forced()) return std::make_unique<mock::MockPrompter>();
  return std::make_unique<helper::HelperPrompter>();
}

void open_settings(std::string_view) {}

}  // namespace hallmere::audio
