// A stand-in for the app's recorder, for the crash test: it records a meeting through the
// qv-audio driver into the spool folder it is given, tells its standard output each chunk
// index its window was sent, and runs until it is killed.
#include <unistd.h>

#include <cstdio>

#include "app/audio/capture.hpp"
#include "app/audio/mock.hpp"
#include "app/audio/recorder.hpp"
#include "app/sources/live.hpp"

using namespace hallmere;

namespace {

class ReportingWindow final : public audio::Deliver {
 public:
  std::expected<void, std::string> send(const audio::CaptureEvent& event, std::function<void()>) override {
    if (const auto* chunk = std::get_if<audio::Chunk>(&event)) {
      std::printf("chunk %llu\n", static_cast<unsigned long long>(chunk->index));
      std::fflush(stdout);
    }
    return {};
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  audio::Recorder recorder;
  sources::Live live;
  audio::Context context{.recorder = recorder,
                         .live = live,
                         .spool_root = std::filesystem::path(argv[1]),
                         .open_meeting = std::nullopt,
                         .signed_in = [] { return std::optional<std::string>(); },
                         .tell = [](bool) {},
                         .stopped = [&live](const std::string& id) { sources::mark_stopped(live, id); },
                         .start = audio::start,
                         .prompter = [] { return std::make_unique<audio::mock::MockPrompter>(); }};
  auto started = audio::capture_start(context, "main", audio::Kind::meeting, false, std::make_unique<ReportingWindow>());
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().message.c_str());
    return 1;
  }
  std::printf("started %s\n", started->id.c_str());
  std::fflush(stdout);
  for (;;) ::pause();
}
