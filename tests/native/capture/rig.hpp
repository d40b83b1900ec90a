// A recorder with everything around it in reach: a window end of the recording channel that
// keeps what it receives (and can go away), a source the test speaks through, and a prompter
// whose answers the test chooses.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/audio/recorder.hpp"
#include "app/sources/live.hpp"
#include "tests/support/testing.hpp"

namespace capture_rig {

using namespace hallmere;
namespace json = common::json;

// What a window receives on one recording channel.
struct Window {
  // Guards the fields below. Sends may come from another thread than the test's, so a test that
  // changes a field while a recording runs should hold it too.
  std::mutex lock;
  std::vector<json::Value> messages;
  bool gone = false;
  // When set, the page goes after it took this many messages: later ones are refused.
  std::optional<std::size_t> takes_only;
  // While set, messages are posted but not handed over yet, as on their way to the page.
  bool on_the_way = false;
  std::vector<std::function<void()>> lost_if_gone;  // of the messages on their way

  // Hands out a copy, so callers can walk it without the lock while more messages arrive. The
  // three readers below go through here; the mutex is not recursive, so none of them may be called
  // with the lock held.
  std::vector<json::Value> got() {
    std::lock_guard guard(lock);
    return messages;
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& m : got()) out.push_back(m["event"].get<std::string>());
    return out;
  }
  // Keeps the order of arrival and any repeats, so a test can see a chunk sent twice or out of
  // turn.
  std::vector<std::uint32_t> chunk_indexes() {
    std::vector<std::uint32_t> out;
    for (const auto& m : got())
      if (m["event"] == "chunk") out.push_back(m["data"]["index"].get<std::uint32_t>());
    return out;
  }
  // Fits only events whose data holds a text under "message".
  std::vector<std::string> messages_of(const std::string& event) {
    std::vector<std::string> out;
    for (const auto& m : got())
      if (m["event"] == event) out.push_back(m["data"]["message"].get<std::string>());
    return out;
  }
  // Later sends are refused, but the callbacks in lost_if_gone stay uncalled;
  // reload_with_messages_on_the_way() is what runs those.
  void go_away() {
    std::lock_guard guard(lock);
    gone = true;
  }
  // The page is loaded again while messages are on their way: they never arrive, and their
  // senders learn it.
  void reload_with_messages_on_the_way() {
    // The callbacks are moved out under the lock and run after it is released: one that sends on
    // this window again would otherwise wait for a mutex its own thread holds. As gone is already
    // set by then, such a send is refused.
    std::vector<std::function<void()>> lost;
    {
      std::lock_guard guard(lock);
      gone = true;
      lost = std::move(lost_if_gone);
    }
    for (auto& each : lost)
      if (each) each();
  }
};

class WindowChannel final : public audio::Deliver {
 public:
  explicit WindowChannel(std::shared_ptr<Window> window) : window_(std::move(window)) {}
  std::expected<void, std::string> send(const audio::CaptureEvent& event, std::function<void()> lost) override {
    std::lock_guard guard(window_->lock);
    // With takes_only at 2, the first two sends find 0 and 1 messages and are kept; the third
    // finds 2, sets gone and is refused just below. Messages on their way are not in the list, so
    // they don't count towards the limit.
    if (window_->takes_only && window_->messages.size() >= *window_->takes_only) window_->gone = true;
    if (window_->gone) return std::unexpected(std::string("the window is gone"));
    // Only the callback is kept, not the event, so a message sent in this state never shows up in
    // got(), even after on_the_way is cleared.
    if (window_->on_the_way) window_->lost_if_gone.push_back(std::move(lost));
    else window_->messages.push_back(audio::to_json(event));
    return {};
  }

 private:
  std::shared_ptr<Window> window_;
};

// Each call makes a new channel to the same window, and the test's own pointer keeps the window
// readable after the recorder has dropped the channel.
inline std::unique_ptr<audio::Deliver> channel_to(const std::shared_ptr<Window>& window) {
  return std::make_unique<WindowChannel>(window);
}

// What the recorder asked of the sources it started.
struct SourceLog {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> calls;

  // The entry is added under the lock that wait_for() checks under, so a waiter cannot miss it
  // between its check and its sleep.
  void note(std::string call) {
    {
      std::lock_guard guard(lock);
      calls.push_back(std::move(call));
    }
    changed.notify_all();
  }
  // Returns at once if the call was noted earlier, and false after five seconds without it. The
  // whole text must match, and an older identical entry satisfies it, so it cannot wait for a
  // second one.
  bool wait_for(const std::string& call) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(5),
                            [&] { return std::find(calls.begin(), calls.end(), call) != calls.end(); });
  }
  std::vector<std::string> all() {
    std::lock_guard guard(lock);
    return calls;
  }
};

class TestSource final : public audio::Source {
 public:
  TestSource(std::shared_ptr<SourceLog> log, std::string name, std::chrono::milliseconds stop_takes = {})
      : log_(std::move(log)), name_(std::move(name)), stop_takes_(stop_takes) {}
  void pause() override { log_->note("pause " + name_); }
  void resume() override { log_->note("resume " + name_); }
  void stop() override {
    // The delay comes before the note, so a "stop" entry in the log means that the stop is about
    // to return, not that it has just begun.
    std::this_thread::sleep_for(stop_takes_);
    log_->note("stop " + name_);
  }

 private:
  std::shared_ptr<SourceLog> log_;
  std::string name_;
  std::chrono::milliseconds stop_takes_;
};

// While `hold` is set, one status question at a time waits, and sets `waiting` (of this rig
// alone) while it does; any other is answered at once.
class ChosenPrompter final : public permissions::Prompter {
 public:
  // The answers are the prompter's own copies, fixed when it is made, while the log and the two
  // flags are shared with the rig, so a test can release a question already being held.
  ChosenPrompter(std::map<permissions::Device, permissions::Status> status,
                 std::map<permissions::Device, permissions::Status> request, std::shared_ptr<SourceLog> log,
                 std::shared_ptr<std::atomic<bool>> hold, std::shared_ptr<std::atomic<bool>> waiting)
      : status_(std::move(status)),
        request_(std::move(request)),
        log_(std::move(log)),
        hold_(std::move(hold)),
        waiting_(std::move(waiting)) {}
  permissions::Answer status(permissions::Device device) override {
    // The exchange succeeds for one caller only, which then waits; another finds the flag already
    // true and goes straight on. A failed exchange overwrites its expected value, hence a fresh
    // `none` for each call.
    if (bool none = false; hold_->load() && waiting_->compare_exchange_strong(none, true)) {
      while (hold_->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      waiting_->store(false);
    }
    // Noted after the wait, so a held question is missing from the log until it is released.
    log_->note(fmt::format("status {}", common::json::word(device)));
    // A device without a chosen answer counts as granted, so a test lists only the ones that
    // differ.
    return status_.contains(device) ? status_.at(device) : permissions::Status::granted;
  }
  permissions::Answer request(permissions::Device device) override {
    log_->note(fmt::format("request {}", common::json::word(device)));
    return request_.contains(device) ? request_.at(device) : permissions::Status::granted;
  }

 private:
  std::map<permissions::Device, permissions::Status> status_, request_;
  std::shared_ptr<SourceLog> log_;
  std::shared_ptr<std::atomic<bool>> hold_;
  std::shared_ptr<std::atomic<bool>> waiting_;
};

// The functions in context() keep a pointer to this rig, so it must outlive whatever still uses
// them.
struct Rig {
  testing_support::Scratch scratch;
  audio::Recorder recorder;
  sources::Live live;
  std::atomic<int> forced_tells{0}, plain_tells{0};
  std::shared_ptr<SourceLog> log = std::make_shared<SourceLog>();
  std::shared_ptr<std::atomic<bool>> hold_prompts = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> prompt_waiting = std::make_shared<std::atomic<bool>>(false);
  std::map<permissions::Device, permissions::Status> status_answers, request_answers;
  std::optional<audio::CaptureError> refuse_start;
  std::optional<std::string> fail_at_once;  // the source sends this failure before its start returns
  std::chrono::milliseconds stop_takes{0};  // how long each source's stop takes
  std::optional<std::string> account = "0123456789abcdef";
  // Guards sinks and started, which the start function changes and emit() reads.
  std::mutex sink_lock;
  std::map<std::string, audio::Sink> sinks;  // by source name: "<kind> live=<0|1> #<n>"
  int started = 0;

  std::filesystem::path spool_root() { return scratch / "data/parts"; }
  std::filesystem::path note_path() { return scratch / "config/open-meeting.json"; }

  // Each call builds a new context around the same recorder and live state. The functions read the
  // rig's fields when they are called, so a changed account or refuse_start also affects contexts
  // handed out before.
  audio::Context context() {
    return {.recorder = recorder,
            .live = live,
            .spool_root = spool_root(),
            .open_meeting = note_path(),
            .signed_in = [this] { return account; },
            .tell = [this](bool forced) { ++(forced ? forced_tells : plain_tells); },
            .stopped = [this](const std::string& id) {
              if (sources::mark_stopped(live, id)) ++forced_tells;
            },
            .start = [this](audio::Kind kind, bool live, audio::Sink sink)
                -> std::expected<std::unique_ptr<audio::Source>, audio::CaptureError> {
              // Comes before the number is taken, so a refused start leaves no log entry and does
              // not shift the numbers that emit() uses.
              if (refuse_start) return std::unexpected(*refuse_start);
              std::lock_guard guard(sink_lock);
              // `live` is the parameter here and hides the rig's member. Numbers begin at 1 and
              // run across all kinds.
              auto name = fmt::format("{} live={} #{}", common::json::word(kind), live ? 1 : 0, ++started);
              log->note("start " + name);
              // Runs with sink_lock held, so the sink must not lead back to emit() or to another
              // start on this thread. It also has to precede the move below, which empties `sink`.
              if (fail_at_once) sink(audio::Failed{*fail_at_once});
              sinks[name] = std::move(sink);
              return std::make_unique<TestSource>(log, name, stop_takes);
            },
            .prompter = [this] {
              return std::make_unique<ChosenPrompter>(status_answers, request_answers, log, hold_prompts, prompt_waiting);
            }};
  }

  // Speaks as the source of the n-th recording started.
  void emit(int n, const audio::CaptureEvent& event) {
    // Copied under the lock and called outside it, so an event that makes the recorder start
    // another source can take sink_lock. If no source has number n, the sink stays empty, so n
    // must belong to a start that was not refused.
    audio::Sink sink;
    {
      std::lock_guard guard(sink_lock);
      for (auto& [name, s] : sinks)
        if (name.ends_with(fmt::format("#{}", n))) sink = s;
    }
    sink(event);
  }

  // Chunks are 30 seconds long and join without gaps: index 2 runs from 60000 to 90000 ms. The
  // payload is the same for each, so tests tell them apart by index.
  audio::Chunk chunk(std::uint32_t index, bool last = false) {
    return {.index = index,
            .start_ms = index * 30000ull,
            .end_ms = (index + 1) * 30000ull,
            .media_type = "audio/aac",
            .base64 = "AAEC",
            .last = last};
  }

  // A failed start marks the test as failed but does not end it, and the id comes back empty. A
  // test that expects a refusal should call audio::capture_start with context() itself.
  std::string start(audio::Kind kind, const std::shared_ptr<Window>& window, const std::string& label = "main",
                    bool live = false) {
    auto started_now = audio::capture_start(context(), label, kind, live, channel_to(window));
    EXPECT_TRUE(started_now) << (started_now ? "" : started_now.error().message);
    return started_now ? started_now->id : "";
  }

  // The capture must already be listed under this id, since at() throws otherwise. The clock takes
  // its kind from the capture, so the two agree, and it starts out unpaused.
  void set_clock(const std::string& id, std::optional<std::string> recording_id, std::string cortel = "c1") {
    live.locked([&](sources::Captures& captures) {
      auto& capture = captures.at(id);
      capture.clock = sources::Clock{.recording_id = std::move(recording_id),
                                     .kind = capture.kind,
                                     .cortel_id = std::move(cortel),
                                     .started_at_ms = 1700000000000,
                                     .paused_ms = 0,
                                     .paused_since_ms = std::nullopt};
    });
  }

  // Copies the state out while the captures are locked; nullopt means that no capture has this id.
  std::optional<sources::CaptureState> state(const std::string& id) {
    return live.locked([&](sources::Captures& captures) -> std::optional<sources::CaptureState> {
      auto found = captures.find(id);
      if (found == captures.end()) return std::nullopt;
      return found->second.state;
    });
  }
};

}  // namespace capture_rig
