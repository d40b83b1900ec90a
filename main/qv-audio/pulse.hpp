// The sound server: one connection to PulseAudio (or PipeWire's PulseAudio service) through its
// asynchronous client API, the devices it names, and record streams. The asynchronous API is
// used because the simple one blocks for ever in a read when a source stops delivering.
//
// The server's own thread runs every callback. A routine of this file that waits for the
// server (all but the constructors of callbacks) gives up after a few seconds, so a server that
// hangs never hangs the recorder.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace qv_audio::pulse {

// A failure: the server's error code and its text ("Connection refused", "No such entity").
struct Error {
  int code = 0;
  std::string text;
  bool missing() const;  // the server has no such device
};

struct Format {
  int rate = 0;
  int channels = 0;
  bool operator==(const Format&) const = default;
};

struct Device {
  std::string name;
  Format format;
  std::string monitor;  // sinks only: the source that carries what the sink plays
};

struct Defaults {
  std::string sink;    // empty when the server has no output
  std::string source;  // empty when the server has no input
};

class Connection {
 public:
  // Connects as "Quillon recorder".
  static std::expected<std::unique_ptr<Connection>, Error> open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::expected<Defaults, Error> defaults();
  std::expected<Device, Error> source(const std::string& name);
  std::expected<Device, Error> sink(const std::string& name);

  // Calls `changed` on the server's thread whenever a device or a default device changes
  // (also for changes that turn out to matter to nobody: callers compare what they hold).
  std::expected<void, Error> follow(std::function<void()> changed);

 private:
  friend class Stream;
  class Locked;
  Connection() = default;
  std::expected<Device, Error> device(const std::string& name, bool sink);
  template <class Done>
  bool wait(Done done);  // with the loop locked; false when the server failed or took too long
  Error error() const;

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::function<void()> changed_;
  bool overdue_ = false;  // the last wait ended because the server took too long
  int lost_ = 0;          // why the connection died, once it has
};

// A record stream of 32-bit float samples in the device's own rate and channel count.
class Stream {
 public:
  // Both run on the server's thread. `deliver` gets interleaved samples (silence for a gap in
  // the stream); `ended` is called once when the stream dies after it started (its device went
  // away, the server went away or killed it).
  using Deliver = std::function<void(const float* interleaved, std::size_t frames)>;
  using Ended = std::function<void()>;

  enum class Step { create, connect };
  struct Failure {
    Step step;
    Error error;
  };

  // What the server does with the stream when its device goes away: move it to the default
  // source (a microphone is still a microphone), or end it (a sink's monitor must never be
  // moved onto the microphone).
  enum class Gone { move, end };

  // Creates and connects a stream named `name` on the device, asking for blocks of about 4096
  // frames; returns once audio can flow.
  static std::expected<std::unique_ptr<Stream>, Failure> record(Connection& connection, const Device& device,
                                                                const std::string& name, Gone gone,
                                                                Deliver deliver, Ended ended);
  // Disconnects; no callback runs after it returns.
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

 private:
  Stream(Connection& connection) : connection_(connection) {}
  static void on_state(pa_stream* stream, void* self);
  static void on_read(pa_stream* stream, std::size_t bytes, void* self);

  Connection& connection_;
  pa_stream* stream_ = nullptr;
  Deliver deliver_;
  Ended ended_;
  int channels_ = 1;
  bool ready_ = false;
  bool told_end_ = false;
};

}  // namespace qv_audio::pulse
