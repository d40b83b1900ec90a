// The record mode: the microphone (the sound server's default input) and, for a meeting, the
// computer's own sound, brought to 16 kHz mono, mixed with the microphone setting the
// timeline, cut into chunks of a fixed number of samples (AAC, or 16-bit PCM for dictation)
// and optionally into 200 ms live frames, with a level reading at every tick.
//
// All of the recorder's state lives on its serial queue "qv-audio": capture threads only
// convert audio and hand blocks to it, so nothing here takes a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "main/qv-audio/codec.hpp"
#include "main/qv-audio/events.hpp"
#include "main/qv-audio/pulse.hpp"
#include "main/qv-audio/queue.hpp"
#include "main/qv-audio/system_tap.hpp"

namespace qv_audio {

inline constexpr int kFrameMs = 200;
inline constexpr int kFrameSamples = kSampleRate * kFrameMs / 1000;  // 3200 samples per live frame

class Recorder {
 public:
  // chunk_ms at least 1; pcm for dictation; live adds "frame" events. Fails when the AAC
  // encoder cannot be made.
  static std::expected<std::unique_ptr<Recorder>, std::string> make(std::int64_t chunk_ms, bool pcm, bool live,
                                                                    Emit emit);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Opens the microphone and, for a meeting, the computer's sound, then starts the ticks.
  // Called once, from the main thread; on failure nothing has been emitted.
  std::expected<void, std::string> start(bool meeting);
  // Stops both sources and sends what is left, ending with the chunk marked last. Called once;
  // no event follows it.
  void stop();
  void pause();   // any thread
  void resume();  // any thread

  // Sample deliveries, as the capture threads make them: handed to the queue; any thread.
  void take_mic(Samples samples);
  void take_system(Samples samples);

  // One tick: levels, mixing, chunks and frames. On the queue only.
  enum class Flush { none, stop, failure };
  void pump(Flush flush);

  Queue& queue() { return queue_; }

 private:
  Recorder(std::int64_t chunk_ms, bool pcm, bool live, Emit emit, AdtsEncoder encoder);

  // On the queue, all of them.
  std::expected<void, std::string> begin(bool meeting);
  std::expected<void, std::string> listen();
  void reopen_mic();
  std::expected<void, std::string> open_system();
  void reopen_system(std::string reason);
  void follow_devices();
  void send(bool last);
  void push_frames(std::span<const float> samples);
  [[noreturn]] void fail(const std::string& message);

  Emit emit_;
  const std::int64_t chunk_ms_;
  const std::int64_t chunk_samples_;
  const bool pcm_;
  const bool live_;
  AdtsEncoder encoder_;

  Samples mic_;     // microphone samples since the last tick
  Samples system_;  // computer-sound samples not yet mixed
  std::string chunk_;
  std::int64_t chunk_fill_ = 0;
  std::uint64_t index_ = 0;
  std::string frame_;
  int frame_fill_ = 0;
  std::uint64_t frame_index_ = 0;
  bool paused_ = false;
  bool stopping_ = false;
  std::optional<Queue::TimerId> timer_;

  std::unique_ptr<pulse::Connection> server_;
  std::unique_ptr<pulse::Stream> microphone_;
  pulse::Device mic_device_;  // the input the microphone was opened on
  Clock::time_point mic_at_;  // when the microphone last delivered or was opened
  std::unique_ptr<SystemTap> tap_;
  Clock::time_point system_at_;  // when the computer's sound last arrived or the tap was opened
  bool reopening_ = false;
  std::atomic<bool> following_ = false;  // a look at the devices is already on the queue

  Queue queue_{"qv-audio"};  // last: stopped first, before the state its blocks touch goes
};

}  // namespace qv_audio
