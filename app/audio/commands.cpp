#include "app/audio/commands.hpp"

#include "app/app.hpp"
#include "app/audio/capture.hpp"
#include "app/bridge/bridge.hpp"
#include "app/open_meeting.hpp"
#include "app/settings.hpp"
#include "app/sources/clock.hpp"
#include "app/sources/live.hpp"
#include "app/sources/status.hpp"
#include "app/spool.hpp"

namespace hallmere::audio {

namespace {

// The page channel of the window that listens to a recording. A send fails once the window's
// page has been loaded again; the recorder then holds what follows (chunks and a failure) for
// the page that attaches next, and so it does with a failure that was on its way when the page
// went.
class PageChannel final : public Deliver {
 public:
  explicit PageChannel(bridge::Channel channel) : channel_(std::move(channel)) {}
  std::expected<void, std::string> send(const CaptureEvent& event, std::function<void()> lost) override {
    return channel_.send(to_json(event), std::move(lost));
  }

 private:
  bridge::Channel channel_;
};

std::unique_ptr<Deliver> page(bridge::Channel channel) { return std::make_unique<PageChannel>(std::move(channel)); }

std::optional<std::filesystem::path> spool_root(App& app) {
  auto* store = app.states().find<spool::Store>();
  return store ? std::optional(store->root) : std::nullopt;
}

// What this run's recorder holds is never listed or removed behind its back.
spool::Held held_by(App& app) {
  return [&recorder = app.state<Recorder>()](const std::string& id) { return recorder.keeps(id); };
}

}  // namespace

Context context_of(App& app) {
  auto* note_store = app.states().find<open_meeting::Store>();
  return {.recorder = app.state<Recorder>(),
          .live = app.state<sources::Live>(),
          .spool_root = spool_root(app),
          .open_meeting = note_store ? std::optional(note_store->path) : std::nullopt,
          .signed_in = [&app] { return settings::current(app).signed_in_account; },
          .tell = [&app](bool forced) { sources::tell(app, forced); },
          .stopped = [&app](const std::string& id) { sources::capture_stopped(app, id); },
          .start = start,
          .prompter = prompter};
}

std::expected<void, std::string> note_clock(App& app, const std::string& id, const sources::Clock& clock) {
  return note_clock(context_of(app), id, clock);
}

void register_commands(bridge::Dispatcher& commands) {
  commands.pool("capture_start", {"kind", "live", "onEvent"},
                [](const bridge::Call& call, Kind kind, bool live, bridge::Channel on_event) {
                  return capture_start(context_of(call.app), call.window, kind, live, page(std::move(on_event)));
                });
  commands.pool("capture_stop", {"id"},
                [](const bridge::Call& call, std::string id) { capture_stop(context_of(call.app), id); });
  commands.main("capture_pause", {"id"},
                [](const bridge::Call& call, std::string id) { capture_pause(call.app.state<Recorder>(), id); });
  commands.main("capture_resume", {"id"},
                [](const bridge::Call& call, std::string id) { capture_resume(call.app.state<Recorder>(), id); });
  commands.pool("capture_ack", {"id", "index"}, [](const bridge::Call& call, std::string id, std::uint32_t index) {
    capture_ack(call.app.state<Recorder>(), id, index);
  });
  commands.pool("capture_attach", {"id", "onEvent"},
                [](const bridge::Call& call, std::string id, bridge::Channel on_event) {
                  return attach(context_of(call.app), call.window, id, page(std::move(on_event)));
                });
  commands.pool("capture_handed_over", {"id", "delivered"}, [](const bridge::Call& call, std::string id, bool delivered) {
    return handed_over(context_of(call.app), id, delivered);
  });
  commands.main("capture_mode", {}, [](const bridge::Call&) { return std::string(capture_mode()); });

  commands.pool("spool_list", {},
                [](const bridge::Call& call) { return spool::spool_list(spool_root(call.app), held_by(call.app)); });
  commands.pool("spool_read", {"id", "index"}, [](const bridge::Call& call, std::string id, std::uint32_t index) {
    return spool::spool_read(spool_root(call.app), id, index);
  });
  commands.pool("spool_ack", {"id", "index"}, [](const bridge::Call& call, std::string id, std::uint32_t index) {
    return spool::spool_ack(spool_root(call.app), held_by(call.app), id, index);
  });
  commands.pool("spool_discard", {"id"}, [](const bridge::Call& call, std::string id) {
    return spool::spool_discard(spool_root(call.app), held_by(call.app), id);
  });
  commands.pool("spool_name", {"id", "recordingId", "cortelId"},
                [](const bridge::Call& call, std::string id, std::string recording_id, std::string cortel_id) {
                  return spool::spool_name(spool_root(call.app), held_by(call.app), id, recording_id, cortel_id);
                });
}

}  // namespace hallmere::audio
