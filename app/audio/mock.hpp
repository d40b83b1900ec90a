// The mock capture source and prompter, used when QV_FORCE_MOCK is exactly "1": recording runs
// without a microphone, a sound server or the helper program. Meetings and voice notes replay a
// file from the fixtures folder; dictation plays a 220 Hz tone.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/audio/events.hpp"
#include "app/permissions.hpp"
#include "common/threads.hpp"

namespace hallmere::audio::mock {

// One recording of "manifest.json" in the fixtures folder.
struct ManifestFile {
  std::string file;  // relative to the fixtures folder
  Kind kind = Kind::meeting;
  std::string media_type;  // copied into every chunk
  std::uint64_t duration_ms = 0;
  static constexpr std::string_view json_name = "ManifestFile";
  static constexpr auto fields() {
    return std::tuple{json::field("file", &ManifestFile::file), json::field("kind", &ManifestFile::kind),
                      json::field("mediaType", &ManifestFile::media_type),
                      json::field("durationMs", &ManifestFile::duration_ms)};
  }
};

struct Manifest {
  std::vector<ManifestFile> files;
  static constexpr std::string_view json_name = "Manifest";
  static constexpr auto fields() { return std::tuple{json::field("files", &Manifest::files)}; }
};

// QV_AUDIO_FIXTURES when set, else the fixtures folder of the source tree this was built from.
std::filesystem::path fixtures_folder();

// The running mock: pause and resume do nothing; stop sets the flag and waits for the delivery
// thread, which for dictation ends with a chunk marked last within one chunk length.
class Mock final : public Source {
 public:
  Mock() = default;
  ~Mock() override;
  // Starts the delivery thread. The error is the system's when no thread can be started.
  std::expected<void, std::string> deliver(std::vector<CaptureEvent> events, std::uint64_t pace_ms, Sink sink);
  void pause() override {}
  void resume() override {}
  void stop() override;

 private:
  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<common::Threads> delivery_ = std::make_unique<common::Threads>();
};

std::expected<std::unique_ptr<Source>, CaptureError> start(const std::filesystem::path& fixtures, Kind kind,
                                                           std::uint64_t chunk_ms, bool live, Sink sink);

// Grants everything.
class MockPrompter final : public permissions::Prompter {
 public:
  permissions::Answer status(permissions::Device) override { return permissions::Status::granted; }
  permissions::Answer request(permissions::Device) override { return permissions::Status::granted; }
};

}  // namespace hallmere::audio::mock
