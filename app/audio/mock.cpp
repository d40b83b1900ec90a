/*
 * Builds the whole event list of a pretend recording up front, then lets one thread pass it to the
 * sink. Dictation is cut from a generated tone and paced at one chunk per chunk length; the other
 * kinds are cut from a fixture file and sent without a pause. start picks the list and the pace,
 * deliver hands both to the thread, and stop raises a shared flag before it waits for that thread.
 * The flag shortens only a paced delivery: a replay runs to its end.
 */
#include "app/audio/mock.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>

#include <fmt/format.h>

#include "common/crypto.hpp"
#include "common/files.hpp"

#ifndef QV_DEFAULT_AUDIO_FIXTURES
// A build that defines no path gets this relative one, which depends on the working directory.
#define QV_DEFAULT_AUDIO_FIXTURES "fixtures/audio"
#endif

namespace hallmere::audio::mock {

namespace {

constexpr std::string_view kManifest = "manifest.json";
constexpr std::string_view kNoRecording = "No {} recording in {}";
constexpr std::string_view kNoChunkLength = "A recording needs chunks of at least 1 ms.";
constexpr std::string_view kCannotStart = "Could not start the recorder: {}";
constexpr std::string_view kPcm = "audio/l16;rate=16000";

constexpr std::uint64_t kDictationMs = 3000;      // the tone a dictation plays
constexpr std::uint64_t kBytesPerMs = 32;         // 16000 samples a second, 2 bytes each
constexpr std::size_t kFrameBytes = 6400;         // 200 ms
constexpr std::size_t kFrameToneSamples = 160000;  // 10 s of live frames
constexpr float kLevel = 0.05f;

// 16-bit little-endian samples of a 220 Hz sine at a tenth of full scale.
std::string tone(std::size_t samples) {
  std::string bytes;
  bytes.reserve(samples * 2);
  for (std::size_t i = 0; i < samples; ++i) {
    double value = std::sin(2 * std::numbers::pi * 220.0 * static_cast<double>(i) / 16000.0) * 0.1 * 32767.0;
    auto sample = static_cast<std::int16_t>(std::clamp(std::trunc(value), -32768.0, 32767.0));
    // Going through the unsigned type makes the shift independent of the sign: -2 becomes 0xfffe,
    // pushed as fe and then ff.
    auto bits = static_cast<std::uint16_t>(sample);
    bytes.push_back(static_cast<char>(bits & 0xff));
    bytes.push_back(static_cast<char>(bits >> 8));
  }
  return bytes;
}

// Rounds up, so a remainder gets a piece of its own: 3000 ms in chunks of 700 gives 3699 / 700 =
// 5. A length of 0 gives 0, and chunk_ms must not be 0.
std::uint64_t pieces(std::uint64_t length, std::uint64_t chunk_ms) { return (length + chunk_ms - 1) / chunk_ms; }

std::vector<CaptureEvent> dictation(std::uint64_t chunk_ms) {
  const std::string bytes = tone(kDictationMs * kBytesPerMs / 2);
  const std::uint64_t piece = chunk_ms * kBytesPerMs;
  const std::uint64_t count = pieces(kDictationMs, chunk_ms);
  std::vector<CaptureEvent> events;
  for (std::uint64_t j = 0; j < count; ++j) {
    // With chunks of 700 ms a piece is 22400 bytes, and the fifth is cut short to bytes 89600 to
    // 96000, which are 2800 to 3000 ms.
    auto from = std::min<std::uint64_t>(j * piece, bytes.size());
    auto to = std::min<std::uint64_t>((j + 1) * piece, bytes.size());
    events.emplace_back(Chunk{.index = static_cast<std::uint32_t>(j),
                              .start_ms = j * chunk_ms,
                              .end_ms = std::min((j + 1) * chunk_ms, kDictationMs),
                              .media_type = std::string(kPcm),
                              .base64 = common::crypto::base64(std::string_view(bytes).substr(from, to - from)),
                              .last = j == count - 1});
  }
  return events;
}

std::expected<std::vector<CaptureEvent>, std::string> replay(const std::filesystem::path& fixtures, Kind kind,
                                                             std::uint64_t chunk_ms, bool live) {
  auto text = common::files::read_all(fixtures / kManifest);
  if (!text) return std::unexpected(text.error());
  auto manifest = json::read<Manifest>(*text);
  if (!manifest) return std::unexpected(manifest.error());
  auto entry = std::find_if(manifest->files.begin(), manifest->files.end(),
                            [&](const ManifestFile& file) { return file.kind == kind; });
  if (entry == manifest->files.end()) return std::unexpected(fmt::format(kNoRecording, json::word(kind), fixtures.string()));
  auto recording = common::files::read_all(fixtures / entry->file);
  if (!recording) return std::unexpected(recording.error());

  std::vector<CaptureEvent> events{Level{.mic = kLevel, .system = kLevel}};
  if (live && kind == Kind::meeting) {
    const std::string samples = tone(kFrameToneSamples);
    // 160000 samples are 320000 bytes, so this makes 50 frames, starting at 0, 200 and so on up to
    // 9800 ms, all ahead of the first chunk.
    for (std::size_t j = 0; j * kFrameBytes < samples.size(); ++j)
      events.emplace_back(Frame{.start_ms = 200 * j,
                                .base64 = common::crypto::base64(std::string_view(samples).substr(j * kFrameBytes, kFrameBytes))});
  }
  const std::uint64_t length = recording->size();
  // At least one chunk, so that a manifest entry with a duration of 0 still ends with a chunk
  // marked last.
  const std::uint64_t count = std::max<std::uint64_t>(1, pieces(entry->duration_ms, chunk_ms));
  for (std::uint64_t o = 0; o < count; ++o) {
    // The bytes are shared out evenly whatever time a chunk covers, and the ranges meet without a
    // gap: 1000 bytes in three chunks are cut at 333 and 666, so the chunks joined in order give
    // the file again.
    auto from = length * o / count;
    auto to = length * (o + 1) / count;
    events.emplace_back(Chunk{.index = static_cast<std::uint32_t>(o),
                              .start_ms = chunk_ms * o,
                              .end_ms = std::min(chunk_ms * (o + 1), entry->duration_ms),
                              .media_type = entry->media_type,
                              .base64 = common::crypto::base64(std::string_view(*recording).substr(from, to - from)),
                              .last = o == count - 1});
  }
  return events;
}

}  // namespace

std::filesystem::path fixtures_folder() {
  // A variable that is set but empty counts as chosen and makes the paths relative to the working
  // directory.
  if (const char* chosen = std::getenv("QV_AUDIO_FIXTURES")) return chosen;
  return QV_DEFAULT_AUDIO_FIXTURES;
}

std::expected<void, std::string> Mock::deliver(std::vector<CaptureEvent> events, std::uint64_t pace_ms, Sink sink) {
  return delivery_->start([events = std::move(events), pace_ms, sink = std::move(sink), stopping = stopping_]() mutable {
    for (auto& event : events) {
      auto* chunk = std::get_if<Chunk>(&event);
      if (pace_ms > 0) {
        // Dictation: one chunk per chunk length, and the one after a stop is the last.
        std::this_thread::sleep_for(std::chrono::milliseconds(pace_ms));
        if (chunk && stopping->load()) chunk->last = true;
      }
      sink(event);
      if (pace_ms > 0 && chunk && chunk->last) break;
    }
    // Lets go of what the sink holds once the last event is out, whenever the closure itself is
    // destroyed.
    sink = nullptr;
  });
}

Mock::~Mock() { stop(); }

void Mock::stop() {
  // The flag has to be up before the wait, or a dictation would play to its end first. A second
  // call, as from the destructor, finds no thread left to wait for.
  stopping_->store(true);
  delivery_.reset();  // waits for the delivery thread
}

std::expected<std::unique_ptr<Source>, CaptureError> start(const std::filesystem::path& fixtures, Kind kind,
                                                           std::uint64_t chunk_ms, bool live, Sink sink) {
  // pieces() divides by the chunk length, so 0 is refused before a list is built.
  if (chunk_ms == 0) return std::unexpected(CaptureError::failed(std::string(kNoChunkLength)));
  std::vector<CaptureEvent> events;
  if (kind == Kind::dictation) {
    events = dictation(chunk_ms);
  } else {
    auto replayed = replay(fixtures, kind, chunk_ms, live);
    if (!replayed) return std::unexpected(CaptureError::failed(replayed.error()));
    events = std::move(*replayed);
  }
  auto mock = std::make_unique<Mock>();
  if (auto delivering = mock->deliver(std::move(events), kind == Kind::dictation ? chunk_ms : 0, std::move(sink)); !delivering)
    return std::unexpected(CaptureError::failed(fmt::format(fmt::runtime(kCannotStart), delivering.error())));
  return mock;
}

}  // namespace hallmere::audio::mock
