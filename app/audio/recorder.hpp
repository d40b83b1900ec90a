// The recorder: one recording at a time, its events forwarded to the window that listens, and,
// for meetings and voice notes, every chunk held in memory and kept on disk until the page
// acknowledges it.
//
// Locks: the recorder's running lock (the running recording and the claim), its kept-map lock,
// each slot's lock, and the live-capture registry's lock. None is taken while another is held,
// except that a slot's lock is held while an event goes to the window and while a part or
// note file is written, and the running lock is held while the source pauses or resumes. The
// registry's lock is always released before the kept map or a slot is touched.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/audio/events.hpp"
#include "app/audio/level_pace.hpp"
#include "app/permissions.hpp"
#include "app/sources/live.hpp"
#include "app/spool.hpp"
#include "common/threads.hpp"

namespace hallmere::audio {

// At the 30 s chunk length, four hours of audio the page has not acknowledged yet.
inline constexpr std::size_t kMostHeld = 480;

// One recording's buffer, shared by the kept map and the recording's event callback. Every
// member function takes the slot's lock. Any thread.
class Slot : public std::enable_shared_from_this<Slot> {
 public:
  Slot(std::unique_ptr<Deliver> channel, bool kept, std::optional<spool::Spool> spool,
       std::chrono::milliseconds level_every);

  // Handles one event of the source: holds and keeps chunks, holds failures and warnings no
  // window received (also one that was on its way when its page went), and passes everything
  // to the window that listens, levels at the pace its page shows them (level_pace.hpp).
  void push(const CaptureEvent& event);
  // The page has chunk `index`: drops the held copy and removes its part file.
  void ack(std::uint32_t index);

  struct Replayed {
    std::uint64_t flushed = 0;       // chunks sent again
    std::uint32_t next_index = 0;    // the index the next chunk will carry
  };
  // A window listens again: it gets every chunk not acknowledged yet, in index order, those
  // held in memory and those kept only on disk (read back from it); they all stay kept. Then
  // every held failure and warning, oldest first (each dropped once delivered), then the new
  // events. The error is the channel's; what was not delivered stays held.
  std::expected<Replayed, std::string> attach(std::unique_ptr<Deliver> channel);
  // Drops the held chunks and removes the recording's folder from the spool.
  std::expected<void, std::string> discard();
  // As discard, but the parts the page never acknowledged stay on disk, and with them the
  // recording's note, for the next recovery; gives how many stayed.
  std::expected<std::size_t, std::string> discard_confirmed();
  // Writes the spool's note of the recording; nothing without a spool folder.
  std::expected<void, std::string> write_meta(const spool::Meta& meta);

 private:
  std::expected<void, std::string> send_or_detach(const CaptureEvent& event);
  // Sends a failure or a warning, or holds it for the next window when no page can have it now
  // (a kept slot's only). True when sent.
  bool tell(const CaptureEvent& notice);
  bool keep_on_disk(const Chunk& chunk);  // true when written
  void keep_unwritten_on_disk();          // writes the held parts the disk refused, while it takes them
  // Called when a failure or warning sent down the channel of `serial` found its page gone.
  void notice_lost(std::uint64_t serial, const CaptureEvent& notice);

  std::mutex lock_;
  std::vector<Chunk> held_;
  std::vector<std::uint32_t> on_disk_only_;  // chunks not acknowledged and kept on disk alone
  std::vector<std::uint32_t> unwritten_;     // held chunks the disk refused, oldest first
  std::vector<CaptureEvent> untold_;  // failures and warnings no page had yet, oldest first
  std::optional<spool::Spool> spool_;
  std::unique_ptr<Deliver> channel_;
  std::uint64_t channel_serial_ = 0;  // one more for each window that attached
  std::uint32_t next_index_ = 0;
  bool kept_ = false;
  bool overflowed_ = false;
  bool disk_warned_ = false;
  LevelPace level_pace_;
};

struct Running {
  std::string id;
  std::unique_ptr<Source> source;
  Kind kind = Kind::meeting;
};

// The shared state object.
class Recorder {
 public:
  // While a claim lives, no other recording may start.
  class Claim {
   public:
    Claim(Claim&& other) noexcept : recorder_(std::exchange(other.recorder_, nullptr)) {}
    Claim& operator=(Claim&&) = delete;
    ~Claim();
    // Stores the running recording and ends the claim.
    void run(Running running);

   private:
    friend class Recorder;
    explicit Claim(Recorder* recorder) : recorder_(recorder) {}
    Recorder* recorder_;
  };

  // Refused with "Already recording. Stop the current recording first." while a recording
  // runs or another start holds the claim. Any thread.
  std::expected<Claim, std::string> claim();
  // Takes the running recording out when it has this id; the recorder is then free at once.
  std::optional<Running> take_running(const std::string& id);
  void pause(const std::string& id);
  void resume(const std::string& id);

  std::uint64_t next_sequence() { return ++sequence_; }

  std::vector<std::string> kept_ids() const;  // in id order
  bool keeps(const std::string& id) const;
  std::shared_ptr<Slot> kept_slot(const std::string& id) const;
  void keep(const std::string& id, std::shared_ptr<Slot> slot);
  std::shared_ptr<Slot> forget(const std::string& id);

  // Stops a failed recording's source on a thread of its own (a stop waits for the thread that
  // delivers the events, which is where a failure is seen). When no thread can be started, the
  // source waits for the next call or for the recorder's end, and the program goes on. Any
  // thread.
  void stop_failed(std::unique_ptr<Source> source);

  Recorder() = default;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  // Stops what found no thread, and waits for the stops still running, so none outlives what
  // its source uses.
  ~Recorder();

 private:
  std::mutex stopping_lock_;
  std::vector<std::shared_ptr<std::unique_ptr<Source>>> unstopped_;  // found no thread yet
  std::mutex running_lock_;
  std::optional<Running> running_;
  bool claimed_ = false;
  std::atomic<std::uint64_t> sequence_{0};
  mutable std::mutex kept_lock_;
  std::map<std::string, std::shared_ptr<Slot>> kept_;
  // Last, so that it goes first: its end waits for the stops, whose sinks use the rest.
  common::Threads stopping_;
};

// What the recorder's operations use of the rest of the program. Recorder and registry live
// as long as the program; the functions stand in for the parts that choose or tell.
struct Context {
  Recorder& recorder;
  sources::Live& live;
  std::optional<std::filesystem::path> spool_root;    // none when the spool is not registered
  std::optional<std::filesystem::path> open_meeting;  // none when the note is not registered
  std::function<std::optional<std::string>()> signed_in;  // the signed-in account tag
  std::function<void(bool forced)> tell;                  // tells the capture status again
  // A meeting or voice note stopped or failed: the registry marks it, its time leaves the tray
  // and the status is told.
  std::function<void(const std::string& id)> stopped;
  std::function<std::expected<std::unique_ptr<Source>, CaptureError>(Kind, bool live, Sink)> start;
  std::function<std::unique_ptr<permissions::Prompter>()> prompter;
};

// The reply of "capture_attach".
struct Attached {
  std::string id;
  Kind kind = Kind::meeting;
  std::optional<std::string> recording_id;
  std::uint32_t next_index = 0;
  std::uint64_t flushed = 0;
  sources::Clock clock;
  bool stop_requested = false;
  bool stopping = false;
  bool meters = true;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &Attached::id),
                      json::field("kind", &Attached::kind),
                      json::field("recordingId", &Attached::recording_id),
                      json::field("nextIndex", &Attached::next_index),
                      json::field("flushed", &Attached::flushed),
                      json::field("clock", &Attached::clock),
                      json::field("stopRequested", &Attached::stop_requested),
                      json::field("stopping", &Attached::stopping),
                      json::field("meters", &Attached::meters)};
  }
};

// The capture commands. Those that block (start, stop, attach, hand-over, acknowledgement) run
// on the blocking-work pool; pause and resume answer at once.
std::expected<Started, CaptureError> capture_start(const Context& context, const std::string& window, Kind kind,
                                                   bool live, std::unique_ptr<Deliver> channel);
void capture_pause(Recorder& recorder, const std::string& id);
void capture_resume(Recorder& recorder, const std::string& id);
void capture_stop(const Context& context, const std::string& id);
void capture_ack(Recorder& recorder, const std::string& id, std::uint32_t index);
std::expected<std::optional<Attached>, CaptureError> attach(const Context& context, const std::string& window,
                                                            const std::string& id, std::unique_ptr<Deliver> channel);
std::expected<void, CaptureError> handed_over(const Context& context, const std::string& id, bool delivered);

// Starts a recording under a claim: its id, its slot and spool note, its registry entry and
// its source. Gives the recording id.
std::expected<std::string, CaptureError> begin(const Context& context, Recorder::Claim& claim,
                                               const std::string& window, Kind kind,
                                               std::unique_ptr<Deliver> channel, bool live);

// The recording's first clock names its meeting: the spool's note of it is written again.
std::expected<void, std::string> note_clock(const Context& context, const std::string& id,
                                            const sources::Clock& clock);

}  // namespace hallmere::audio
