/*
 * Turns PulseAudio's callback-driven client API into blocking calls that return a value or an
 * Error. A request takes the loop's lock, starts an operation whose callback fills an answer on
 * the caller's stack, and sleeps in `wait` until the callback has signalled, the context has
 * failed or the time is up. Streams borrow the connection's loop, context and lock, so a Stream
 * must be destroyed before its Connection. Callbacks run on the loop's thread with the lock held;
 * they must not make requests here or destroy these objects, but hand such work to another thread.
 */
#include "main/qv-audio/pulse.hpp"

#include <pulse/pulseaudio.h>

#include <vector>

namespace qv_audio::pulse {

namespace {

// How long any one request to the server may take before we give up on it.
constexpr pa_usec_t kServerLimit = 5 * PA_USEC_PER_SEC;
// The size of the blocks a record stream delivers, in frames: small enough for five level
// readings a second, large enough to keep wake-ups rare.
constexpr std::uint32_t kBlockFrames = 4096;
constexpr const char* kClientName = "Quillon recorder";

Error error_of(int code) { return {code, pa_strerror(code)}; }

}  // namespace

bool Error::missing() const { return code == PA_ERR_NOENTITY; }

// The loop's lock, held while our thread talks to the server's objects.
class Connection::Locked {
 public:
  // PulseAudio forbids taking this lock on the loop's own thread, so no callback may construct
  // one.
  explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~Locked() { pa_threaded_mainloop_unlock(loop_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

namespace {

// Ends a wait when the server's answer is overdue.
struct Alarm {
  pa_threaded_mainloop* loop;
  bool rang = false;
};

void ring(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* alarm) {
  auto* a = static_cast<Alarm*>(alarm);
  a->rang = true;
  pa_threaded_mainloop_signal(a->loop, 0);
}

void signal_loop(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

}  // namespace

// Sleeps until `done()` holds. The limit covers the whole wait, however many unrelated signals
// wake it in between.
template <class Done>
bool Connection::wait(Done done) {
  // Cleared for each wait, so that `error` does not blame an earlier timeout for a new failure.
  overdue_ = false;
  Alarm alarm{loop_};
  pa_time_event* event = pa_context_rttime_new(context_, pa_rtclock_now() + kServerLimit, ring, &alarm);
  bool ok = false;
  while (true) {
    // Tested before the alarm and the context, so an answer that arrives just as the time runs out
    // still counts.
    if (done()) {
      ok = true;
      break;
    }
    // The "good" states include those of a context that is still connecting, which lets `open` use
    // this wait too.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) || alarm.rang) break;
    // Releases the lock while asleep, which lets the loop's thread run callbacks, and holds it
    // again on return.
    pa_threaded_mainloop_wait(loop_);
  }
  // The timer points at `alarm` on this stack frame, so it must be gone before we return.
  if (event) pa_threaded_mainloop_get_api(loop_)->time_free(event);
  if (!ok && alarm.rang && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) overdue_ = true;
  return ok;
}

// Picks the most telling cause: why the connection died, then a timeout, then the context's last
// error. PA_OK becomes PA_ERR_UNKNOWN, so a failure never carries the code for success.
Error Connection::error() const {
  if (lost_ != PA_OK) return error_of(lost_);
  if (overdue_) return error_of(PA_ERR_TIMEOUT);
  int code = pa_context_errno(context_);
  return error_of(code == PA_OK ? PA_ERR_UNKNOWN : code);
}

namespace {

// Waits for a request to be answered; a request that is given up on is cancelled, so its
// callback never sees the caller's (then gone) result.
template <class Wait>
bool finish(pa_operation* op, Wait&& wait) {
  if (!op) return false;
  // Leaving the running state only means that the request is over, not that it succeeded; callers
  // also check the flag their callback sets.
  bool ok = wait([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
  if (!ok) pa_operation_cancel(op);
  pa_operation_unref(op);
  return ok;
}

}  // namespace

std::expected<std::unique_ptr<Connection>, Error> Connection::open() {
  // Owned from the start: each early return below destroys a half-built connection, which the
  // destructor allows for by testing `loop_` and `context_`.
  std::unique_ptr<Connection> c(new Connection);
  c->loop_ = pa_threaded_mainloop_new();
  if (!c->loop_) return std::unexpected(error_of(PA_ERR_INTERNAL));
  c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), kClientName);
  if (!c->context_) return std::unexpected(error_of(PA_ERR_INTERNAL));
  // Both callbacks are set before the loop's thread starts, so no lock is needed yet.
  pa_context_set_state_callback(
      c->context_,
      [](pa_context* context, void* self) {
        auto* connection = static_cast<Connection*>(self);
        // Later requests on a dead connection only say "Bad state"; keep why it died.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && connection->lost_ == PA_OK) {
          const int code = pa_context_errno(context);
          connection->lost_ = code == PA_OK ? PA_ERR_CONNECTIONTERMINATED : code;
        }
        signal_loop(connection->loop_);
      },
      c.get());
  pa_context_set_subscribe_callback(
      c->context_,
      [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
        auto* connection = static_cast<Connection*>(self);
        if (connection->changed_) connection->changed_();
      },
      c.get());
  if (pa_threaded_mainloop_start(c->loop_) < 0) return std::unexpected(error_of(PA_ERR_INTERNAL));

  // Declared after `c`, so on an early return the lock is released before the connection is
  // destroyed, which stops the loop.
  Locked lock(c->loop_);
  // Never start a server of our own: the desktop's server is the one that has the devices.
  if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return std::unexpected(c->error());
  if (!c->wait([&] { return pa_context_get_state(c->context_) == PA_CONTEXT_READY; }))
    return std::unexpected(c->error());
  return c;
}

Connection::~Connection() {
  if (!loop_) return;
  if (context_) {
    Locked lock(loop_);
    // Callbacks are detached first, because disconnecting changes the state and would call back
    // into an object being destroyed.
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  // Stopping joins the loop's thread, which may need the lock to finish; that is why the block
  // above has already released it.
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

std::expected<Defaults, Error> Connection::defaults() {
  struct Answer {
    pa_threaded_mainloop* loop;
    Defaults defaults{};
    bool got = false;
  } answer{loop_, {}};
  Locked lock(loop_);
  auto* op = pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* info, void* a) {
        auto* answer = static_cast<Answer*>(a);
        if (info) {
          answer->defaults.sink = info->default_sink_name ? info->default_sink_name : "";
          answer->defaults.source = info->default_source_name ? info->default_source_name : "";
          answer->got = true;
        }
        signal_loop(answer->loop);
      },
      &answer);
  if (!finish(op, [this](auto done) { return wait(done); }) || !answer.got) return std::unexpected(error());
  return answer.defaults;
}

namespace {

// Collects the answer to a lookup by name. PulseAudio calls `take` with the device and then once
// more with a null `info` to end the list; for an unknown name only the null call comes, and `got`
// stays false.
struct DeviceAnswer {
  pa_threaded_mainloop* loop;
  Device device{};
  bool got = false;

  template <class Info>
  static void take(pa_context*, const Info* info, int, void* a) {
    auto* answer = static_cast<DeviceAnswer*>(a);
    if (info) {
      answer->device.name = info->name ? info->name : "";
      answer->device.format = {static_cast<int>(info->sample_spec.rate), info->sample_spec.channels};
      // Only sinks have a monitor source; the field does not exist in pa_source_info, so the test
      // must be made at compile time.
      if constexpr (std::is_same_v<Info, pa_sink_info>)
        answer->device.monitor = info->monitor_source_name ? info->monitor_source_name : "";
      answer->got = true;
    }
    signal_loop(answer->loop);
  }
};

}  // namespace

std::expected<Device, Error> Connection::source(const std::string& name) { return device(name, false); }

std::expected<Device, Error> Connection::sink(const std::string& name) { return device(name, true); }

std::expected<Device, Error> Connection::device(const std::string& name, bool sink) {
  DeviceAnswer answer{loop_, {}};
  Locked lock(loop_);
  auto* op = sink ? pa_context_get_sink_info_by_name(context_, name.c_str(), DeviceAnswer::take<pa_sink_info>, &answer)
                  : pa_context_get_source_info_by_name(context_, name.c_str(), DeviceAnswer::take<pa_source_info>,
                                                       &answer);
  if (!finish(op, [this](auto done) { return wait(done); }) || !answer.got) return std::unexpected(error());
  return answer.device;
}

std::expected<void, Error> Connection::follow(std::function<void()> changed) {
  struct Answer {
    pa_threaded_mainloop* loop;
    bool ok = false;
  } answer{loop_};
  Locked lock(loop_);
  // Stored before subscribing and under the lock, so the first event already finds it.
  changed_ = std::move(changed);
  auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                                  PA_SUBSCRIPTION_MASK_SOURCE);
  auto* op = pa_context_subscribe(
      context_, mask,
      [](pa_context*, int success, void* a) {
        auto* answer = static_cast<Answer*>(a);
        answer->ok = success != 0;
        signal_loop(answer->loop);
      },
      &answer);
  if (!finish(op, [this](auto done) { return wait(done); }) || !answer.ok) return std::unexpected(error());
  return {};
}

// ---- Stream ---------------------------------------------------------------------------

std::expected<std::unique_ptr<Stream>, Stream::Failure> Stream::record(Connection& connection, const Device& device,
                                                                       const std::string& name, Gone gone,
                                                                       Deliver deliver, Ended ended) {
  std::unique_ptr<Stream> s(new Stream(connection));
  s->deliver_ = std::move(deliver);
  s->ended_ = std::move(ended);
  s->channels_ = device.format.channels;
  pa_sample_spec wanted{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(device.format.rate),
                      static_cast<std::uint8_t>(device.format.channels)};
  // Besides sparing the server a bad request, this keeps `channels_` above zero, which `on_read`
  // divides by.
  if (device.format.rate <= 0 || device.format.channels <= 0 || !pa_sample_spec_valid(&wanted))
    return std::unexpected(Failure{Step::create, error_of(PA_ERR_INVALID)});

  Connection::Locked lock(connection.loop_);
  s->stream_ = pa_stream_new(connection.context_, name.c_str(), &wanted, nullptr);
  if (!s->stream_) return std::unexpected(Failure{Step::create, connection.error()});
  pa_stream_set_state_callback(s->stream_, on_state, s.get());
  pa_stream_set_read_callback(s->stream_, on_read, s.get());

  pa_buffer_attr attr{};
  // The value -1 leaves a field to the server; the next three concern playback only.
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
  // In bytes: for stereo, 4096 frames of 2 samples of 4 bytes make 32768, about 85 ms at 48 kHz.
  attr.fragsize = kBlockFrames * static_cast<std::uint32_t>(pa_frame_size(&wanted));
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                              (gone == Gone::end ? PA_STREAM_DONT_MOVE : PA_STREAM_NOFLAGS));
  if (pa_stream_connect_record(s->stream_, device.name.c_str(), &attr, flags) < 0)
    return std::unexpected(Failure{Step::connect, connection.error()});
  // A failed stream counts as settled too, so that the wait ends at once; the state is then
  // checked again for READY.
  auto settled = [&] {
    auto state = pa_stream_get_state(s->stream_);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
  };
  if (!connection.wait(settled) || pa_stream_get_state(s->stream_) != PA_STREAM_READY)
    return std::unexpected(Failure{Step::connect, connection.error()});
  // Set while the lock is still held, so no state change slips in between. Failures before this
  // point are returned, later ones go to `ended_`.
  s->ready_ = true;
  return s;
}

Stream::~Stream() {
  if (!stream_) return;
  Connection::Locked lock(connection_.loop_);
  // With the lock held no callback is running, and once detached none can start; the disconnect
  // below therefore does not count as an ended stream.
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
}

void Stream::on_state(pa_stream* stream, void* self) {
  auto* s = static_cast<Stream*>(self);
  // Wakes `record`, which may be waiting for the stream to settle.
  signal_loop(s->connection_.loop_);
  auto state = pa_stream_get_state(stream);
  if (s->ready_ && !s->told_end_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
    s->told_end_ = true;
    if (s->ended_) s->ended_();
  }
}

void Stream::on_read(pa_stream* stream, std::size_t, void* self) {
  auto* s = static_cast<Stream*>(self);
  const std::size_t frame_bytes = sizeof(float) * static_cast<std::size_t>(s->channels_);
  while (pa_stream_readable_size(stream) > 0) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    // Zero bytes means the buffer is empty, and then nothing may be dropped. Null data with a size
    // is a gap, handled below, and must be dropped like a block.
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
    const std::size_t frames = bytes / frame_bytes;
    if (data) {
      // The samples belong to the server's buffer until the drop below, so `deliver_` must copy
      // what it keeps.
      s->deliver_(static_cast<const float*>(data), frames);
    } else {
      // A gap in the stream (the server lost audio): it still takes its time in the recording.
      std::vector<float> silence(frames * static_cast<std::size_t>(s->channels_), 0.0f);
      s->deliver_(silence.data(), frames);
    }
    pa_stream_drop(stream);
  }
}

}  // namespace qv_audio::pulse
