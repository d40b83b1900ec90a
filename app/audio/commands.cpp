/*
 * Connects the page's capture and spool commands to the recorder and the spool. Starting,
 * stopping, attaching and handing over build a Context first, which links the recorder to the rest
 * of the program; pause, resume and ack need the recorder alone. Spool commands work on the
 * store's root folder, and those that list or change it also pass a test that asks the recorder
 * what it still holds.
 */
#include "app/audio/commands.hpp"

#include "app/app.hpp"
#include "app/audio/capture.hpp"
#include "app/bridge/bridge.hpp"
#include "app/module.hpp"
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
  // The returned error tells of a send that was refused; lost tells of an event that was accepted
  // but whose page went before it arrived.
  std::expected<void, std::string> send(const CaptureEvent& event, std::function<void()> lost) override {
    return channel_.send(to_json(event), std::move(lost));
  }

 private:
  bridge::Channel channel_;
};

std::unique_ptr<Deliver> page(bridge::Channel channel) { return std::make_unique<PageChannel>(std::move(channel)); }

std::optional<std::filesystem::path> spool_root(const spool::Store* store) {
  return store ? std::optional(store->root) : std::nullopt;
}

// What this run's recorder holds is never listed or removed behind its back.
spool::Held held_by(Recorder& recorder) {
  // Asks the recorder at each call, so the answer follows what it holds at that moment. The
  // recorder is captured by reference and must outlive the function.
  return [&recorder](const std::string& id) { return recorder.keeps(id); };
}

// The spool and the note of open meetings are registered by start-up steps; none before them.
Context context_with(App& app, Recorder& recorder, sources::Live& live, const spool::Store* spool,
                     const open_meeting::Store* note) {
  // The two paths are copied now, but the account is read only when signed_in is called, so a
  // long-lived Context does not keep an old one. The lambdas refer to app, which must outlive the
  // Context. start and prompter read QV_FORCE_MOCK at each call.
  return {.recorder = recorder,
          .live = live,
          .spool_root = spool_root(spool),
          .open_meeting = note ? std::optional(note->path) : std::nullopt,
          .signed_in = [&app] { return settings::current(app).signed_in_account; },
          .tell = [&app](bool forced) { sources::tell(app, forced); },
          .stopped = [&app](const std::string& id) { sources::capture_stopped(app, id); },
          .start = start,
          .prompter = prompter};
}

}  // namespace

// Recorder and Live must be registered by now, since state stops the program when one is missing;
// the other two come from find and may be null.
Context context_of(App& app) {
  return context_with(app, app.state<Recorder>(), app.state<sources::Live>(), app.states().find<spool::Store>(),
                      app.states().find<open_meeting::Store>());
}

std::expected<void, std::string> note_clock(App& app, const std::string& id, const sources::Clock& clock) {
  return note_clock(context_of(app), id, clock);
}

// In each registration the names in braces follow the order of the lambda's last parameters, so
// the two must change together. The Call and the shared state before them are not named there.
void register_commands(bridge::Dispatcher& commands) {
  using bridge::Call;
  using bridge::Channel;
  using bridge::State;
  using Spool = bridge::OptionalState<spool::Store>;
  using Note = bridge::OptionalState<open_meeting::Store>;
  using Live = State<sources::Live>;
  commands.pool("capture_start", {"kind", "live", "onEvent"},
                [](const Call& call, State<Recorder> recorder, Live captures, Spool parts, Note note, Kind kind,
                   bool live, Channel on_event) {
                  return capture_start(context_with(call.app, recorder, captures, parts, note), call.window, kind, live,
                                       page(std::move(on_event)));
                });
  commands.pool("capture_stop", {"id"},
                [](const Call& call, State<Recorder> recorder, Live captures, Spool parts, Note note, std::string id) {
                  capture_stop(context_with(call.app, recorder, captures, parts, note), id);
                });
  commands.main("capture_pause", {"id"}, [](const Call&, State<Recorder> recorder, std::string id) {
    capture_pause(recorder, id);
  });
  commands.main("capture_resume", {"id"}, [](const Call&, State<Recorder> recorder, std::string id) {
    capture_resume(recorder, id);
  });
  // Goes to the recorder alone, while spool_ack works on the spool's folder and takes the held
  // test.
  commands.pool("capture_ack", {"id", "index"}, [](const Call&, State<Recorder> recorder, std::string id, std::uint32_t index) {
    capture_ack(recorder, id, index);
  });
  // The page that attaches brings a channel of its own, since the one given to capture_start fails
  // once its page has been loaded again.
  commands.pool("capture_attach", {"id", "onEvent"},
                [](const Call& call, State<Recorder> recorder, Live captures, Spool parts, Note note, std::string id,
                   Channel on_event) {
                  return attach(context_with(call.app, recorder, captures, parts, note), call.window, id,
                                page(std::move(on_event)));
                });
  commands.pool("capture_handed_over", {"id", "delivered"},
                [](const Call& call, State<Recorder> recorder, Live captures, Spool parts, Note note, std::string id,
                   bool delivered) {
                  return handed_over(context_with(call.app, recorder, captures, parts, note), id, delivered);
                });
  commands.main("capture_mode", {}, [](const Call&) { return std::string(capture_mode()); });

  commands.pool("spool_list", {}, [](const Call&, State<Recorder> recorder, Spool parts) {
    return spool::spool_list(spool_root(parts), held_by(recorder));
  });
  // The one spool command without the held test: the recorder is not asked before a part is read.
  commands.pool("spool_read", {"id", "index"}, [](const Call&, Spool parts, std::string id, std::uint32_t index) {
    return spool::spool_read(spool_root(parts), id, index);
  });
  commands.pool("spool_ack", {"id", "index"},
                [](const Call&, State<Recorder> recorder, Spool parts, std::string id, std::uint32_t index) {
                  return spool::spool_ack(spool_root(parts), held_by(recorder), id, index);
                });
  commands.pool("spool_discard", {"id"}, [](const Call&, State<Recorder> recorder, Spool parts, std::string id) {
    return spool::spool_discard(spool_root(parts), held_by(recorder), id);
  });
  commands.pool("spool_name", {"id", "recordingId", "cortelId"},
                [](const Call&, State<Recorder> recorder, Spool parts, std::string id, std::optional<std::string> recording_id,
                   std::string cortel_id) {
                  return spool::spool_name(spool_root(parts), held_by(recorder), id, recording_id, cortel_id);
                });
}

// Pairs the commands with the Recorder they take as state. The Live object and the two stores they
// also use are not set up here.
run::Module module() {
  return {.name = "audio", .manage = run::manage_new<Recorder>, .commands = register_commands};
}

}  // namespace hallmere::audio
