// The front-window reader's state: the application the user was in when the talk key went down,
// noted on a thread of its own, and the offers and reads made of it under the user's
// per-application choices (the settings' windowApps).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "app/settings.hpp"
#include "app/window_text/records.hpp"
#include "app/window_text/reader.hpp"
#include "common/threads.hpp"
#include "common/time.hpp"

namespace hallmere {
class App;
}

namespace hallmere::window_text {

// A choice to keep: the application's identity and the choice.
struct Kept {
  std::string bundle_id;
  WindowApp app;
  bool operator==(const Kept&) const = default;
};

struct Read {
  Offer offer;
  std::optional<Kept> kept;
};

// Shared by reference count; its end waits for the notes still running. Any thread.
class Window : public std::enable_shared_from_this<Window> {
 public:
  explicit Window(std::unique_ptr<Reader> reader) : reader_(std::move(reader)) {}

  Reader& reader() { return *reader_; }

  // Notes the application in front now, on a thread of its own; returns at once. When no
  // thread can be started, nothing is noted, and standard error says why.
  void key_down();
  // Forgets the noted application; a note still running is dropped when it ends.
  void forget();
  // A note is being taken.
  bool noting() const;

  // The noted application, waiting up to 1 s for a note still running; none when nothing was
  // noted since start.
  std::optional<FrontApp> front();
  Offer offer(const settings::DesktopSettings& settings);
  Read read(const settings::DesktopSettings& settings, Ask ask, common::time::Time now);
  std::optional<Kept> decline(common::time::Time now);

 private:
  void note_front(std::uint64_t generation);
  Offer read_now(const FrontApp& app);
  // The noted application when it may be offered at all (not this program, not on the
  // never-read list), else the offer that refuses it.
  std::variant<FrontApp, Offer> offerable();

  std::unique_ptr<Reader> reader_;
  mutable std::mutex mutex_;
  std::condition_variable noted_;
  bool pending_ = true;
  std::optional<FrontApp> front_;
  std::uint64_t generation_ = 0;
  // Last, so that it goes first: its end waits for the notes, which use the rest.
  common::Threads notes_;
};

// The shared state object as start-up registers it.
using Shared = std::shared_ptr<Window>;

// The program's reader; none when it is not registered. Any thread.
Window* find(App& app);
void key_down(App& app);  // main thread
void forget(App& app);    // main thread
bool noting(App& app);    // any thread

// What keeping and forgetting the choices use of the settings: a function that stands in for
// their change (settings::update: saved, then every window told). The running program uses
// `context_of`; a test may hand in its own.
struct Context {
  std::function<std::expected<settings::DesktopSettings, std::string>(const settings::Edit&)> update;
};

Context context_of(App& app);

// Keeps a choice in the settings; the error is the save's.
std::expected<void, std::string> save_app(const Context& context, const std::optional<Kept>& kept);
// Forgets the choice for one application; the choices left.
std::expected<std::map<std::string, WindowApp>, std::string> window_app_remove(const Context& context,
                                                                               const std::string& bundle_id);

}  // namespace hallmere::window_text
