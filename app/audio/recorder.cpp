/*
 * Keeps at most one current recording and holds its chunks until the page confirms them.
 * capture_start claims the recorder, asks for permission and lets begin start a source, whose
 * thread pushes events into a slot. The slot sends them down the window's channel and, except for
 * dictation, keeps the chunks until ack drops them; attach replays what is left to a page that
 * comes back. A stop or a failure takes the source out of the recorder, and handed_over lets go of
 * the slot. The current recording, the kept slots and each slot have locks of their own.
 */
#include "app/audio/recorder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/audio/capture.hpp"
#include "app/open_meeting.hpp"
#include "common/posix.hpp"
#include "common/time.hpp"

namespace hallmere::audio {

namespace {

constexpr std::string_view kAlreadyRecording = "Already recording. Stop the current recording first.";
constexpr std::string_view kNoWindow = "No window is listening to the recording.";
constexpr std::string_view kDiskWarning =
    "Quillon can't keep this recording on disk, so it would not survive Quillon closing.";
constexpr std::string_view kDiskBack = "Quillon can keep this recording on disk again.";
constexpr std::string_view kTooLong =
    "The recording is longer than Quillon can hold while its window is away. The end of it is lost.";
constexpr std::string_view kCannotKeepOnDisk = "Quillon can't keep this recording on disk: {}";
constexpr std::string_view kStillRunning = "The recording {} is still running, so it can't be handed over.";
constexpr std::string_view kNothingToHandOver = "The recording {} is still running, so it has nothing to hand over.";
constexpr std::string_view kFolderNotRemoved = "Quillon could not remove a recording from its recordings folder: {}";
constexpr std::string_view kNoteNotCleared = "Quillon could not clear its note of the meeting that was recorded: {}";

constexpr std::string_view kPartNotKept = "Quillon could not keep part {} of a recording on disk: {}";
constexpr std::string_view kWarningNotSent = "Quillon could not tell its window that: {}";
constexpr std::string_view kEventNotSent =
    "Quillon could not send a recording event to its window, and holds them for the next: {}";
constexpr std::string_view kTooLongLine = "Quillon: {}";
constexpr std::string_view kPartNotRemoved = "Quillon could not remove part {} of a recording from its recordings folder: {}";
constexpr std::string_view kPartNotRead = "Quillon could not read part {} of a recording back from its recordings folder: {}";
constexpr std::string_view kUnconfirmedKept =
    "Quillon keeps {} parts of the recording {} that its window never confirmed, for the next recovery";
constexpr std::string_view kFolderOfUnstarted = "Quillon could not remove the folder of a recording that never started: {}";
constexpr std::string_view kCannotStopFailed =
    "Quillon could not start a thread to stop a recording that failed, and tries again with the next one: {}";

using common::posix::say;

// Failures and warnings: what no page may miss.
bool is_notice(const CaptureEvent& event) {
  return std::holds_alternative<Failed>(event) || std::holds_alternative<Warning>(event);
}

std::string make_id(Recorder& recorder, Kind kind) {
  auto ms = std::max<std::int64_t>(0, common::time::to_millis(common::time::now()));
  return fmt::format("{}-{}-{}", json::word(kind), ms, recorder.next_sequence());
}

// Called by the source once per event, on the source's own thread. `failure_seen` is set before
// the running recording is looked for, so that a failure that comes before the start has
// stored it is still acted on by the start (see begin).
Sink event_callback(const Context& context, const std::string& id, Kind kind, std::shared_ptr<Slot> slot,
                    std::shared_ptr<std::atomic<bool>> failure_seen) {
  // The callback shares the slot, so an event that arrives after forget has removed the slot from
  // the kept ones still has a place to go.
  return [context, id, kind, slot = std::move(slot), failure_seen = std::move(failure_seen)](const CaptureEvent& event) {
    if (std::holds_alternative<Failed>(event) && kind != Kind::dictation) {
      failure_seen->store(true);
      context.stopped(id);
      // capture_stop may be after the same recording; take_running gives the source to one of
      // them. It goes to stop_failed because stopping it here would wait for the very thread this
      // runs on.
      if (auto running = context.recorder.take_running(id)) context.recorder.stop_failed(std::move(running->source));
    }
    slot->push(event);
  };
}

// Removes what begin had set up for a recording that does not start.
void undo_begin(const Context& context, const std::string& id, Slot& slot) {
  context.recorder.forget(id);
  if (auto removed = slot.discard(); !removed) say(fmt::format(kFolderOfUnstarted, removed.error()));
}

}  // namespace

// ---- Slot ---------------------------------------------------------------------------

Slot::Slot(std::unique_ptr<Deliver> channel, bool kept, std::optional<spool::Spool> spool,
           std::chrono::milliseconds level_every)
    : spool_(std::move(spool)), channel_(std::move(channel)), kept_(kept), level_pace_(level_every) {}

// The caller holds lock_. One failed send ends the channel: until attach brings a new one, later
// events get kNoWindow at once.
std::expected<void, std::string> Slot::send_or_detach(const CaptureEvent& event) {
  if (!channel_) return std::unexpected(std::string(kNoWindow));
  // A failure or a warning must reach a page: one that was on its way when its page went is
  // held again.
  std::function<void()> lost;
  if (kept_ && is_notice(event)) {
    // The weak pointer keeps a message still on its way from holding the slot alive. The serial
    // tells notice_lost which channel the message went down.
    lost = [slot = weak_from_this(), serial = channel_serial_, event] {
      if (auto alive = slot.lock()) alive->notice_lost(serial, event);
    };
  }
  auto sent = channel_->send(event, std::move(lost));
  if (!sent) {
    say(fmt::format(kEventNotSent, sent.error()));
    channel_.reset();
  }
  return sent;
}

void Slot::notice_lost(std::uint64_t serial, const CaptureEvent& notice) {
  std::lock_guard guard(lock_);
  // The channel it went down ended with its page. A later page's channel may be here already.
  if (serial == channel_serial_) channel_.reset();
  // A notice sent with serial 1 and lost after attach has moved on to 2 goes straight down the new
  // channel; with the serial still 1 there is no channel left, and tell holds it.
  tell(notice);
}

// True when the notice went out now. Otherwise it waits in untold_ for the next attach, except in
// a slot that isn't kept, where it is dropped.
bool Slot::tell(const CaptureEvent& notice) {
  if (send_or_detach(notice)) return true;
  if (kept_) untold_.push_back(notice);
  return false;
}

// True only when this part is now on disk, which push relies on before it lists an index in
// on_disk_only_.
bool Slot::keep_on_disk(const Chunk& chunk) {
  if (!spool_) return false;
  auto written = spool_->write_part(chunk);
  // The window's warning stays up while the disk refuses parts, so it hears when that ends too.
  if (written) {
    keep_unwritten_on_disk();
    // disk_warned_ stays set from the first refused part to the next one taken, so the page gets
    // one warning for the whole stretch, however many parts were refused.
    if (!disk_warned_) return true;
    disk_warned_ = false;
    if (!tell(Warning{std::string(kDiskBack)})) say(fmt::format(kWarningNotSent, kDiskBack));
    return true;
  }
  say(fmt::format(kPartNotKept, chunk.index, written.error()));
  unwritten_.push_back(chunk.index);
  if (disk_warned_) return false;
  disk_warned_ = true;
  if (!tell(Warning{std::string(kDiskWarning)})) say(fmt::format(kWarningNotSent, kDiskWarning));
  return false;
}

void Slot::keep_unwritten_on_disk() {
  // Parts the disk refused are held in memory alone: a crash would lose them. The disk that
  // takes a part again takes them at once, in the order they came.
  while (!unwritten_.empty()) {
    // An index leaves the front of the list once its part is written. With 4, 5 and 6 listed and 5
    // refused, 5 and 6 stay for the next try.
    auto held = std::find_if(held_.begin(), held_.end(), [&](const Chunk& chunk) { return chunk.index == unwritten_.front(); });
    // An index whose chunk is not in held_, such as one that came when memory was full, has
    // nothing to write from and just leaves the list.
    if (held != held_.end()) {
      if (auto written = spool_->write_part(*held); !written) {
        say(fmt::format(kPartNotKept, held->index, written.error()));
        return;
      }
    }
    unwritten_.erase(unwritten_.begin());
  }
}

void Slot::push(const CaptureEvent& event) {
  std::lock_guard guard(lock_);
  if (const auto* level = std::get_if<Level>(&event)) {
    if (auto paced = level_pace_.take(*level, LevelPace::Clock::now())) (void)send_or_detach(*paced);
    return;
  }
  if (is_notice(event)) {
    tell(event);
    return;
  }
  if (const auto* chunk = std::get_if<Chunk>(&event); chunk && kept_) {
    next_index_ = static_cast<std::uint32_t>(chunk->index + 1);  // wraps at 2^32 like the index itself
    if (held_.size() < kMostHeld) {
      // Held before it is sent, so a send that fails below leaves it for the next attach.
      held_.push_back(*chunk);
      keep_on_disk(*chunk);
    } else if (!channel_) {
      // Nobody receives it and there is no room to hold it: the end of the recording is lost.
      if (!overflowed_) {
        // The failure is recorded once, however many chunks are lost after it, and attach sends it
        // after the chunks that were kept.
        overflowed_ = true;
        say(fmt::format(kTooLongLine, kTooLong));
        untold_.emplace_back(Failed{std::string(kTooLong)});
      }
      return;
    } else if (keep_on_disk(*chunk)) {
      // Beyond what memory holds the window still gets each chunk, and the disk still keeps it
      // until the page acknowledges it, so neither a crash nor a reload loses it.
      on_disk_only_.push_back(chunk->index);
    }
  }
  (void)send_or_detach(event);
}

void Slot::ack(std::uint32_t index) {
  std::lock_guard guard(lock_);
  std::erase_if(held_, [&](const Chunk& chunk) { return chunk.index == index; });
  std::erase(on_disk_only_, index);
  std::erase(unwritten_, index);
  if (!spool_) return;
  if (auto removed = spool_->remove_part(index); !removed) say(fmt::format(kPartNotRemoved, index, removed.error()));
}

std::expected<Slot::Replayed, std::string> Slot::attach(std::unique_ptr<Deliver> channel) {
  // The lock is held for the whole replay, so an event the source pushes meanwhile waits and
  // reaches the page after the older chunks.
  std::lock_guard guard(lock_);
  channel_ = std::move(channel);
  // With a new serial, a late loss report about the earlier channel no longer closes this one.
  ++channel_serial_;
  // Memory and disk in one run by index, the order in which the page first got them.
  std::vector<std::pair<std::uint32_t, const Chunk*>> due;
  for (const auto& chunk : held_) due.emplace_back(chunk.index, &chunk);
  for (auto index : on_disk_only_) due.emplace_back(index, nullptr);
  // The two lists can interleave: with 0, 1 and 3 in memory, where an ack made room again, and 2
  // on disk alone, the page gets 0, 1, 2, 3.
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::uint64_t flushed = 0;
  std::vector<std::uint32_t> unreadable;
  for (const auto& [index, held] : due) {
    std::optional<Chunk> read;
    if (!held) {
      // An index enters on_disk_only_ only after a write to the spool, and both discards clear
      // that list when they drop the spool, so spool_ is set here.
      auto back = spool_->read_part(index);
      if (!back) {
        say(fmt::format(kPartNotRead, index, back.error()));
        unreadable.push_back(index);
        continue;
      }
      read = std::move(*back);
    }
    // Sending removes nothing from the lists, so a replay that breaks off here starts again from
    // the first unconfirmed chunk at the next attach.
    if (auto sent = send_or_detach(held ? *held : *read); !sent) return std::unexpected(sent.error());
    ++flushed;
  }
  for (auto index : unreadable) std::erase(on_disk_only_, index);
  while (!untold_.empty()) {
    // Not tell, which would put a notice that can't be sent into untold_ a second time. The notice
    // is erased only after it went out.
    if (auto sent = send_or_detach(untold_.front()); !sent) return std::unexpected(sent.error());
    untold_.erase(untold_.begin());
  }
  return Replayed{.flushed = flushed, .next_index = next_index_};
}

std::expected<void, std::string> Slot::discard() {
  std::lock_guard guard(lock_);
  held_.clear();
  on_disk_only_.clear();
  unwritten_.clear();
  // With the spool taken out under the lock, a chunk that still arrives can't write into the
  // folder being removed.
  auto spool = std::exchange(spool_, std::nullopt);
  if (!spool) return {};
  return spool->remove_all();
}

std::expected<std::size_t, std::string> Slot::discard_confirmed() {
  {
    std::lock_guard guard(lock_);
    std::size_t unconfirmed = held_.size() + on_disk_only_.size();
    if (spool_ && unconfirmed > 0) {
      // What the disk refused until now is its last chance: memory goes with the hand-over.
      keep_unwritten_on_disk();
      unwritten_.clear();
      held_.clear();
      on_disk_only_.clear();
      // Dropping the spool without remove_all leaves the folder, with the unconfirmed parts, for
      // recovery.
      spool_.reset();
      return unconfirmed;
    }
  }
  // Here everything was confirmed, or there is no spool to keep the rest in, so all of it goes.
  if (auto removed = discard(); !removed) return std::unexpected(removed.error());
  return 0;
}

std::expected<void, std::string> Slot::write_meta(const spool::Meta& meta) {
  std::lock_guard guard(lock_);
  if (!spool_) return {};
  return spool_->write_meta(meta);
}

// ---- Recorder -----------------------------------------------------------------------

Recorder::Claim::~Claim() {
  // run() clears recorder_, so this frees the claim only when no recording came of it, such as
  // after a refused permission.
  if (!recorder_) return;
  std::lock_guard guard(recorder_->running_lock_);
  recorder_->claimed_ = false;
}

void Recorder::Claim::run(Running running) {
  std::lock_guard guard(recorder_->running_lock_);
  recorder_->running_ = std::move(running);
  recorder_->claimed_ = false;
  recorder_ = nullptr;
}

std::expected<Recorder::Claim, std::string> Recorder::claim() {
  std::lock_guard guard(running_lock_);
  // claimed_ covers the time before there is a running recording, while permissions are asked and
  // the source starts.
  if (running_ || claimed_) return std::unexpected(std::string(kAlreadyRecording));
  claimed_ = true;
  return Claim(this);
}

std::optional<Running> Recorder::take_running(const std::string& id) {
  std::lock_guard guard(running_lock_);
  // The id guards against a late stop that names an earlier recording. Whoever gets the value owns
  // the source and has to stop it.
  if (!running_ || running_->id != id) return std::nullopt;
  return std::exchange(running_, std::nullopt);
}

void Recorder::pause(const std::string& id) {
  std::lock_guard guard(running_lock_);
  // The lock is held during the call so that the source can't be taken out and destroyed in the
  // middle of it.
  if (running_ && running_->id == id) running_->source->pause();
}

void Recorder::resume(const std::string& id) {
  std::lock_guard guard(running_lock_);
  if (running_ && running_->id == id) running_->source->resume();
}

void Recorder::stop_failed(std::unique_ptr<Source> source) {
  std::lock_guard guard(stopping_lock_);
  unstopped_.push_back(std::make_shared<std::unique_ptr<Source>>(std::move(source)));
  // Sources that found no thread before try again with this one. A source moves into its thread
  // only once the thread runs: one that cannot start leaves it here, never to be dropped on the
  // thread that delivers its events (which its stop waits for).
  while (!unstopped_.empty()) {
    auto held = unstopped_.back();
    auto started = stopping_.start([held] {
      // Moved into a local, the source is stopped and destroyed on this thread, whichever copy of
      // `held` goes last.
      auto source = std::move(*held);
      source->stop();
    });
    if (!started) {
      say(fmt::format(kCannotStopFailed, started.error()));
      return;
    }
    unstopped_.pop_back();
  }
}

Recorder::~Recorder() {
  std::lock_guard guard(stopping_lock_);
  for (auto& held : unstopped_) (*held)->stop();
}

std::vector<std::string> Recorder::kept_ids() const {
  std::lock_guard guard(kept_lock_);
  std::vector<std::string> ids;
  for (const auto& [id, slot] : kept_) ids.push_back(id);
  return ids;
}

bool Recorder::keeps(const std::string& id) const {
  std::lock_guard guard(kept_lock_);
  return kept_.contains(id);
}

std::shared_ptr<Slot> Recorder::kept_slot(const std::string& id) const {
  std::lock_guard guard(kept_lock_);
  auto found = kept_.find(id);
  // The caller gets a share of its own, so the slot stays alive when forget removes it meanwhile.
  return found == kept_.end() ? nullptr : found->second;
}

void Recorder::keep(const std::string& id, std::shared_ptr<Slot> slot) {
  std::lock_guard guard(kept_lock_);
  kept_[id] = std::move(slot);
}

std::shared_ptr<Slot> Recorder::forget(const std::string& id) {
  std::lock_guard guard(kept_lock_);
  auto found = kept_.find(id);
  if (found == kept_.end()) return nullptr;
  auto slot = std::move(found->second);
  kept_.erase(found);
  return slot;
}

// ---- commands -----------------------------------------------------------------------

std::expected<std::string, CaptureError> begin(const Context& context, Recorder::Claim& claim,
                                               const std::string& window, Kind kind,
                                               std::unique_ptr<Deliver> channel, bool live) {
  const std::string id = make_id(context.recorder, kind);
  const bool kept = kind != Kind::dictation;
  std::optional<spool::Spool> spool;
  if (kept && context.spool_root) {
    auto folder = spool::folder_of(*context.spool_root, id);
    if (!folder) return std::unexpected(CaptureError::failed(folder.error()));
    spool.emplace(*folder);
  }
  auto slot = std::make_shared<Slot>(std::move(channel), kept, std::move(spool), level_shown_every(kind));
  auto failure_seen = std::make_shared<std::atomic<bool>>(false);
  auto callback = event_callback(context, id, kind, slot, failure_seen);

  if (kept) {
    // The slot, its note and the capture entry are in place before the source starts, because the
    // source may send events, even a failure, before context.start returns.
    context.recorder.keep(id, slot);
    auto noted = slot->write_meta({.kind = kind, .recording_id = {}, .cortel_id = {}, .account = context.signed_in()});
    if (!noted) {
      undo_begin(context, id, *slot);
      return std::unexpected(CaptureError::failed(fmt::format(kCannotKeepOnDisk, noted.error())));
    }
    sources::Capture capture;
    capture.window = window;
    capture.kind = kind;
    context.live.locked([&](sources::Captures& captures) { captures[id] = std::move(capture); });
  }

  auto source = context.start(kind, live, std::move(callback));
  if (!source) {
    if (kept) {
      context.live.locked([&](sources::Captures& captures) { captures.erase(id); });
      undo_begin(context, id, *slot);
    }
    return std::unexpected(source.error());
  }
  // This must come before failure_seen is read. The callback sets the flag and then looks for the
  // running recording, so whichever side comes second finds the failure, and take_running gives
  // the source to just one of them.
  claim.run({.id = id, .source = std::move(*source), .kind = kind});
  if (kept) context.tell(true);
  // A source that failed at once found no running recording to take out; take it out now.
  if (failure_seen->load()) {
    if (auto running = context.recorder.take_running(id)) context.recorder.stop_failed(std::move(running->source));
  }
  return id;
}

std::expected<Started, CaptureError> capture_start(const Context& context, const std::string& window, Kind kind,
                                                   bool live, std::unique_ptr<Deliver> channel) {
  // Claimed before the permission questions, which can take a while, so a second start is refused
  // meanwhile. Each early return below gives the claim back.
  auto claim = context.recorder.claim();
  if (!claim) return std::unexpected(CaptureError::failed(claim.error()));
  live = live && kind == Kind::meeting;

  std::vector<permissions::Device> devices{permissions::Device::microphone};
  if (kind == Kind::meeting) devices.push_back(permissions::Device::system_audio);
  auto prompter = context.prompter();
  for (auto device : devices) {
    auto status = prompter->status(device);
    // Only an undecided device is asked for: a refusal already given is returned without a new
    // question.
    if (status && *status == permissions::Status::not_determined) status = prompter->request(device);
    if (!status) return std::unexpected(CaptureError::failed(status.error()));
    if (*status != permissions::Status::granted) {
      auto refused = CaptureError::denied(device);
      if (refused.settings_url) open_settings(*refused.settings_url);
      return std::unexpected(refused);
    }
  }

  auto id = begin(context, *claim, window, kind, std::move(channel), live);
  if (!id) return std::unexpected(id.error());
  return Started{.id = *id, .meters = meters()};
}

void capture_pause(Recorder& recorder, const std::string& id) { recorder.pause(id); }

void capture_resume(Recorder& recorder, const std::string& id) { recorder.resume(id); }

void capture_stop(const Context& context, const std::string& id) {
  // Taking the recording out first makes a second stop, or one after a failure, do nothing.
  auto running = context.recorder.take_running(id);
  if (!running) return;
  if (running->kind != Kind::dictation) context.stopped(id);
  // stop() waits for the source's thread, and on a failure that thread calls take_running, so
  // running_lock_ must not be held here. The recorder is already free for a new claim.
  running->source->stop();
}

void capture_ack(Recorder& recorder, const std::string& id, std::uint32_t index) {
  if (auto slot = recorder.kept_slot(id)) slot->ack(index);
}

std::expected<std::optional<Attached>, CaptureError> attach(const Context& context, const std::string& window,
                                                            const std::string& id, std::unique_ptr<Deliver> channel) {
  // The entry is copied out under the lock, so the replay below runs without it. A window that
  // didn't start the recording gets the same answer as for an unknown id.
  auto found = context.live.locked([&](sources::Captures& captures) -> std::optional<sources::CaptureInfo> {
    auto capture = captures.find(id);
    if (capture == captures.end() || capture->second.window != window) return std::nullopt;
    return sources::info(id, capture->second);
  });
  if (!found || !found->clock) return std::optional<Attached>{};
  auto slot = context.recorder.kept_slot(id);
  if (!slot) return std::optional<Attached>{};
  auto replayed = slot->attach(std::move(channel));
  if (!replayed) return std::unexpected(CaptureError::failed(replayed.error()));
  return Attached{.id = id,
                  .kind = found->kind,
                  .recording_id = found->clock->recording_id,
                  .next_index = replayed->next_index,
                  .flushed = replayed->flushed,
                  .clock = *found->clock,
                  .stop_requested = found->stop_requested,
                  .stopping = found->stopping,
                  .meters = meters()};
}

std::expected<void, CaptureError> handed_over(const Context& context, const std::string& id, bool delivered) {
  enum class Found { none, recording, other };
  std::optional<sources::Clock> clock;
  Found found = context.live.locked([&](sources::Captures& captures) {
    auto capture = captures.find(id);
    if (capture == captures.end()) return Found::none;
    if (capture->second.state == sources::CaptureState::recording) return Found::recording;
    if (delivered) {
      clock = capture->second.clock;
      captures.erase(capture);
    } else {
      capture->second.state = sources::CaptureState::kept;
    }
    return Found::other;
  });
  if (found == Found::recording)
    return std::unexpected(CaptureError::failed(fmt::format(fmt::runtime(delivered ? kStillRunning : kNothingToHandOver), id)));
  // An unknown id succeeds, so a repeated hand-over is not an error.
  if (found == Found::none) return {};
  context.tell(false);
  if (!delivered) return {};

  std::optional<std::string> folder_error, note_error;
  if (auto slot = context.recorder.forget(id)) {
    // A meeting the service knows keeps what its window never confirmed: recovery sends it
    // there. Anything else handed over is done with (a voice note's words are somewhere, a
    // meeting that never reached the service has nowhere to go).
    bool to_a_meeting = clock && clock->kind == Kind::meeting && clock->recording_id;
    // With two chunks unconfirmed, a meeting that has a recording id leaves its folder behind,
    // while a voice note loses it along with both parts.
    if (to_a_meeting) {
      auto removed = slot->discard_confirmed();
      if (!removed) folder_error = fmt::format(kFolderNotRemoved, removed.error());
      else if (*removed > 0) say(fmt::format(kUnconfirmedKept, *removed, id));
    } else if (auto removed = slot->discard(); !removed) {
      folder_error = fmt::format(kFolderNotRemoved, removed.error());
    }
  }
  if (clock && clock->recording_id && context.open_meeting) {
    if (auto cleared = open_meeting::clear_if(*context.open_meeting, *clock->recording_id); !cleared)
      note_error = fmt::format(kNoteNotCleared, cleared.error());
  }
  // Both clean-ups have been tried by now; when both failed, the folder's error is the one
  // returned.
  if (folder_error) return std::unexpected(CaptureError::failed(*folder_error));
  if (note_error) return std::unexpected(CaptureError::failed(*note_error));
  return {};
}

std::expected<void, std::string> note_clock(const Context& context, const std::string& id,
                                            const sources::Clock& clock) {
  auto slot = context.recorder.kept_slot(id);
  // A recording that isn't kept, or was handed over already, has no note to update.
  if (!slot) return {};
  return slot->write_meta(
      {.kind = clock.kind, .recording_id = clock.recording_id, .cortel_id = clock.cortel_id, .account = context.signed_in()});
}


}  // namespace hallmere::audio
