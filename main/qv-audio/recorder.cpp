#include "main/qv-audio/recorder.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "common/crypto.hpp"
#include "main/qv-audio/capture.hpp"

namespace qv_audio {

using namespace std::chrono_literals;

namespace {

// Ticks come at least five times a second, so levels and live frames stay lively even with
// 30-second chunks.
constexpr auto kLongestTick = std::chrono::milliseconds(kFrameMs);
// The computer's sound may stop for a while (nothing plays, a device sleeps); after this long
// without a block the tap is rebuilt, and rebuilt again until sound comes.
constexpr auto kSystemSilence = 3s;
// Device changes come in bursts; one rebuild after the burst serves them all.
constexpr auto kReopenDelay = 300ms;
// A microphone delivers blocks every tenth of a second or so, even when the room is silent; one
// that sends nothing for this long has stalled, and recording on would only record nothing.
constexpr auto kMicSilence = 5s;
// When the microphone falls behind the computer's sound (it stalled, or its clock runs slow),
// the computer's sound would pile up without end: beyond two seconds the oldest is dropped,
// down to one and a half, so that the drops stay rare.
constexpr std::size_t kSystemBound = 2 * kSampleRate;
constexpr std::size_t kSystemKept = 3 * kSampleRate / 2;

constexpr const char* kAacType = "audio/aac";
constexpr const char* kPcmType = "audio/l16;rate=16000";

}  // namespace

std::expected<std::unique_ptr<Recorder>, std::string> Recorder::make(std::int64_t chunk_ms, bool pcm, bool live,
                                                                     Emit emit) {
  auto encoder = AdtsEncoder::make();
  if (!encoder) return std::unexpected(encoder.error());
  return std::unique_ptr<Recorder>(new Recorder(chunk_ms, pcm, live, std::move(emit), std::move(*encoder)));
}

Recorder::Recorder(std::int64_t chunk_ms, bool pcm, bool live, Emit emit, AdtsEncoder encoder)
    : emit_(std::move(emit)),
      chunk_ms_(chunk_ms),
      chunk_samples_(chunk_ms * (kSampleRate / 1000)),
      pcm_(pcm),
      live_(live),
      encoder_(std::move(encoder)),
      mic_at_(Clock::now()),
      system_at_(Clock::now()) {}

Recorder::~Recorder() {
  // The sound server's thread hands blocks to the queue: it goes before the queue does.
  queue_.sync([this] {
    stopping_ = true;
    if (timer_) queue_.cancel(*timer_);
    microphone_.reset();
    tap_.reset();
    server_.reset();
  });
}

// ---- start, stop, pause ---------------------------------------------------------------

std::expected<void, std::string> Recorder::start(bool meeting) {
  std::expected<void, std::string> started;
  queue_.sync([&] { started = begin(meeting); });
  return started;
}

std::expected<void, std::string> Recorder::begin(bool meeting) {
  auto server = pulse::Connection::open();
  if (!server) return std::unexpected(server.error().text);
  server_ = std::move(*server);
  if (auto heard = listen(); !heard) return heard;
  if (meeting) {
    if (auto opened = open_system(); !opened) return opened;
  }
  auto followed = server_->follow([this] {
    if (!following_.exchange(true)) queue_.post([this] { follow_devices(); });
  });
  if (!followed)
    return std::unexpected(meeting ? could_not("follow the output device", followed.error().code)
                                   : followed.error().text);
  timer_ = queue_.every(std::min<Clock::duration>(std::chrono::milliseconds(chunk_ms_), kLongestTick),
                        [this] { pump(Flush::none); });
  return {};
}

void Recorder::stop() {
  // No more microphone samples, and no reopening of it while stopping; blocks that the
  // microphone handed over before still run first.
  queue_.sync([this] {
    stopping_ = true;
    microphone_.reset();
  });
  // This also makes a rebuild that is scheduled now do nothing.
  queue_.sync([this] {
    if (tap_) tap_->stop();
    tap_.reset();
  });
  queue_.sync([this] {
    if (timer_) queue_.cancel(*timer_);
    timer_.reset();
    pump(Flush::stop);
  });
}

void Recorder::pause() {
  queue_.post([this] { paused_ = true; });
}

void Recorder::resume() {
  queue_.post([this] { paused_ = false; });
}

// ---- the microphone -------------------------------------------------------------------

std::expected<void, std::string> Recorder::listen() {
  const std::string none = "No microphone found";
  auto defaults = server_->defaults();
  if (!defaults) return std::unexpected(defaults.error().text);
  if (defaults->source.empty()) return std::unexpected(none);
  auto device = server_->source(defaults->source);
  if (!device) return std::unexpected(device.error().missing() ? none : device.error().text);
  if (device->format.channels <= 0) return std::unexpected(none);
  auto stream = capture(
      *server_, *device, "microphone", pulse::Stream::Gone::move,
      [this](Samples samples) { take_mic(std::move(samples)); },
      [this] { queue_.post([this] { reopen_mic(); }); });
  if (!stream) return std::unexpected(stream.error().text);
  microphone_ = std::move(*stream);
  mic_device_ = *device;
  mic_at_ = Clock::now();
  return {};
}

// The input changed under the microphone (another default input, a new format, the device or
// the server went away): open the default input again, or end the recording.
void Recorder::reopen_mic() {
  if (stopping_) return;
  microphone_.reset();
  if (auto heard = listen(); !heard) fail("The microphone changed and could not be opened again: " + heard.error());
}

void Recorder::take_mic(Samples samples) {
  queue_.post([this, samples = std::move(samples)] {
    mic_at_ = Clock::now();
    if (!paused_) mic_.insert(mic_.end(), samples.begin(), samples.end());
  });
}

// ---- the computer's sound -------------------------------------------------------------

std::expected<void, std::string> Recorder::open_system() {
  if (tap_) tap_->stop();
  // Kept before it starts, so that a tap whose start fails is still the one the next open stops.
  tap_ = std::make_unique<SystemTap>();
  system_at_ = Clock::now();
  return tap_->start(*server_, [this](Samples samples) { take_system(std::move(samples)); });
}

void Recorder::reopen_system(std::string reason) {
  if (reopening_) return;
  reopening_ = true;
  queue_.post_after(kReopenDelay, [this, reason = std::move(reason)] {
    if (!tap_) return;  // the recording has stopped
    reopening_ = false;
    fmt::print(stderr, "qv-audio: {}, recording the computer’s sound again\n", reason);
    if (auto opened = open_system(); !opened) fmt::print(stderr, "qv-audio: {}\n", opened.error());
  });
}

void Recorder::take_system(Samples samples) {
  queue_.post([this, samples = std::move(samples)] {
    system_at_ = Clock::now();
    if (paused_) return;
    system_.insert(system_.end(), samples.begin(), samples.end());
    if (system_.size() > kSystemBound) {
      const auto dropped = system_.size() - kSystemKept;
      system_.erase(system_.begin(), system_.begin() + static_cast<std::ptrdiff_t>(dropped));
      fmt::print(stderr,
                 "qv-audio: the microphone fell behind the computer’s sound; dropped the oldest {} samples of it\n",
                 dropped);
    }
  });
}

// ---- device changes -------------------------------------------------------------------

void Recorder::follow_devices() {
  following_ = false;
  if (stopping_ || !server_) return;
  auto defaults = server_->defaults();
  if (!defaults) return;  // a server that went away shows itself through the streams
  if (defaults->source != mic_device_.name) {
    reopen_mic();
  } else if (auto source = server_->source(mic_device_.name); source && source->format != mic_device_.format) {
    reopen_mic();
  }
  if (!tap_ || reopening_) return;
  if (defaults->sink != tap_->sink()) {
    reopen_system("the output device changed");
  } else if (auto sink = server_->sink(tap_->sink()); sink && sink->format.rate != tap_->rate()) {
    reopen_system("the output rate changed");
  }
}

// ---- ticks ----------------------------------------------------------------------------

void Recorder::pump(Flush flush) {
  if (flush == Flush::none) {
    const auto now = Clock::now();
    if (tap_ && now - system_at_ > kSystemSilence) reopen_system("the computer’s sound stopped coming");
    if (microphone_ && now - mic_at_ > kMicSilence) fail("The microphone stopped delivering sound");
  }

  const std::size_t n = std::min(mic_.size(), system_.size());
  if (!paused_) {
    send_event(emit_, Level{rms(mic_), rms({system_.data(), n})});
  }

  // The microphone drives the timeline: the mix has exactly as many samples as it delivered,
  // and the computer's sound is taken one sample per microphone sample, in arrival order. When
  // the computer's sound lags, the missing part counts as silence; when it runs ahead, the
  // surplus waits for later ticks.
  Samples mixed(mic_.size());
  for (std::size_t i = 0; i < mic_.size(); ++i) {
    const float sum = mic_[i] + (i < system_.size() ? system_[i] : 0.0f);
    mixed[i] = std::clamp(sum, -1.0f, 1.0f);
  }
  system_.erase(system_.begin(), system_.begin() + static_cast<std::ptrdiff_t>(n));
  mic_.clear();

  // One tick can complete a chunk and start the next one. For AAC the encoder's own delay makes
  // a chunk's bytes trail its samples slightly; what it holds back goes into a later chunk.
  for (std::size_t at = 0; at < mixed.size();) {
    const auto room = static_cast<std::size_t>(chunk_samples_ - chunk_fill_);
    const auto take = std::min(mixed.size() - at, room);
    const std::span<const float> piece(mixed.data() + at, take);
    chunk_ += pcm_ ? linear16(piece) : encoder_.encode(piece, false);
    chunk_fill_ += static_cast<std::int64_t>(take);
    at += take;
    if (chunk_fill_ == chunk_samples_) send(false);
  }

  if (live_) {
    push_frames(mixed);
    if (flush != Flush::none && frame_fill_ > 0) push_frames(Samples(static_cast<std::size_t>(kFrameSamples - frame_fill_)));
  }

  if (flush == Flush::none) return;
  if (!pcm_) chunk_ += encoder_.encode({}, true);
  if (flush == Flush::stop) {
    send(true);
  } else if (chunk_fill_ > 0 || !chunk_.empty()) {
    // What was recorded before a failure still reaches the program; the "failed" event that
    // follows, not this chunk, ends the recording.
    send(false);
  }
}

void Recorder::send(bool last) {
  const auto start_ms = index_ * static_cast<std::uint64_t>(chunk_ms_);
  send_event(emit_,
             Chunk{index_, start_ms, start_ms + static_cast<std::uint64_t>(chunk_fill_) * 1000 / kSampleRate,
                   pcm_ ? kPcmType : kAacType, common::crypto::base64(chunk_), last});
  ++index_;
  chunk_.clear();
  chunk_fill_ = 0;
}

void Recorder::push_frames(std::span<const float> samples) {
  for (std::size_t at = 0; at < samples.size();) {
    const auto take = std::min(samples.size() - at, static_cast<std::size_t>(kFrameSamples - frame_fill_));
    frame_ += linear16(samples.subspan(at, take));
    frame_fill_ += static_cast<int>(take);
    at += take;
    if (frame_fill_ == kFrameSamples) {
      send_event(emit_, Frame{frame_index_ * kFrameMs, common::crypto::base64(frame_)});
      ++frame_index_;
      frame_.clear();
      frame_fill_ = 0;
    }
  }
}

// Sends what was recorded so far, then the failure, and ends the program from this thread:
// every line has been written whole before it exits.
void Recorder::fail(const std::string& message) {
  stopping_ = true;
  if (timer_) queue_.cancel(*timer_);
  pump(Flush::failure);
  send_event(emit_, Failed{message});
  ::_exit(1);
}

}  // namespace qv_audio
