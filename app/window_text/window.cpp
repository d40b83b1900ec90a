/*
 * Remembers which application was in front at a key press and turns it into offers, reads and
 * choices to keep. key_down starts a note on a thread, front waits for it, and offer, read and
 * decline begin with offerable, which filters what front gives. mutex_ guards front_, pending_ and
 * generation_, and is not held while the reader is asked anything. A choice comes back as a Kept
 * value, which save_app then puts in the settings.
 */
#include "app/window_text/window.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/settings.hpp"

namespace hallmere::window_text {

namespace {

using namespace std::chrono_literals;

constexpr auto kNoteWait = 1s;
constexpr std::string_view kCannotNote = "Quillon could not start a thread to note the window in front: {}\n";

}  // namespace

void Window::key_down() {
  std::uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    // The note carries the number of its press. With two quick presses, note 1 finds generation_
    // at 2 and is dropped, so a slow answer cannot replace a newer one.
    generation = ++generation_;
    front_.reset();
    pending_ = true;
  }
  auto started = notes_.start([this, generation] { note_front(generation); });
  if (started) return;
  fmt::print(stderr, fmt::runtime(kCannotNote), started.error());
  std::lock_guard lock(mutex_);
  // The lock was released in between, so a newer press may own pending_ by now.
  if (generation_ != generation) return;
  pending_ = false;  // nothing is noted: the offer says so, as for a press with nothing in front
  noted_.notify_all();
}

void Window::note_front(std::uint64_t generation) {
  auto app = reader_->front();
  std::lock_guard lock(mutex_);
  // A later press or a forget has superseded this note.
  if (generation_ != generation) return;
  front_ = std::move(app);
  pending_ = false;
  noted_.notify_all();
}

void Window::forget() {
  std::lock_guard lock(mutex_);
  ++generation_;
  front_.reset();
  pending_ = false;
  noted_.notify_all();
}

bool Window::noting() const {
  std::lock_guard lock(mutex_);
  // pending_ starts out true, so before the first press only the zero generation_ tells that no
  // note is running.
  return generation_ > 0 && pending_;
}

std::optional<FrontApp> Window::front() {
  std::unique_lock lock(mutex_);
  if (generation_ == 0) return std::nullopt;
  // A press during the wait leaves pending_ true, so the wait goes on for the newer note within
  // the same second.
  noted_.wait_for(lock, kNoteWait, [this] { return !pending_; });
  if (pending_) return std::nullopt;
  return front_;
}

std::variant<FrontApp, Offer> Window::offerable() {
  auto app = front();
  if (!app || is_own(*app, ::getpid())) return Offer{};
  if (never_read(*app)) return named_offer(OfferState::never, *app);
  return *app;
}

Offer Window::read_now(const FrontApp& app) {
  // A missing reader program and a refused permission both end as no_access.
  if (auto trusted = reader_->trusted(); !trusted || !*trusted) return named_offer(OfferState::no_access, app);
  auto read = reader_->read(app.pid);
  if (!read) return named_offer(read.error() == ReadError::no_access ? OfferState::no_access : OfferState::unreadable, app);
  return read_offer(app, std::move(*read));
}

Offer Window::offer(const settings::DesktopSettings& settings) {
  auto found = offerable();
  if (auto* refused = std::get_if<Offer>(&found)) return *refused;
  const auto& app = std::get<FrontApp>(found);
  auto choice = settings.window_apps.find(app.bundle_id);
  if (choice == settings.window_apps.end()) return named_offer(OfferState::ask, app);
  // "Not this app" stays silent from then on.
  if (choice->second.choice == Choice::never) return Offer{};
  return read_now(app);
}

// Without a saved choice, once reads and keeps nothing, always reads and returns a choice to keep,
// and again only gets ask. The choice to keep does not depend on the read succeeding.
Read Window::read(const settings::DesktopSettings& settings, Ask ask, common::time::Time now) {
  auto found = offerable();
  if (auto* refused = std::get_if<Offer>(&found)) return {*refused, std::nullopt};
  const auto& app = std::get<FrontApp>(found);
  auto choice = settings.window_apps.find(app.bundle_id);
  std::optional<Choice> saved;
  if (choice != settings.window_apps.end()) saved = choice->second.choice;
  // A saved refusal outranks even Ask::always, so asking for a read cannot overturn it.
  if (saved == Choice::never) return {Offer{}, std::nullopt};
  if (ask == Ask::again && !saved) return {named_offer(OfferState::ask, app), std::nullopt};
  std::optional<Kept> kept;
  if (ask == Ask::always) kept = Kept{app.bundle_id, WindowApp{app.name, Choice::always, now}};
  return {read_now(app), std::move(kept)};
}

std::optional<Kept> Window::decline(common::time::Time now) {
  auto found = offerable();
  const auto* app = std::get_if<FrontApp>(&found);
  if (!app) return std::nullopt;
  return Kept{app->bundle_id, WindowApp{app->name, Choice::never, now}};
}

Window* find(App& app) {
  auto* shared = app.states().find<Shared>();
  return shared ? shared->get() : nullptr;
}

void key_down(App& app) {
  if (auto* window = find(app)) window->key_down();
}

void forget(App& app) {
  if (auto* window = find(app)) window->forget();
}

bool noting(App& app) {
  auto* window = find(app);
  return window && window->noting();
}

Context context_of(App& app) {
  // The function holds app by reference, so a Context must not outlive the App.
  return {.update = [&app](const settings::Edit& edit) { return settings::update(app, edit); }};
}

std::expected<void, std::string> save_app(const Context& context, const std::optional<Kept>& kept) {
  if (!kept) return {};
  auto saved = context.update([&](settings::DesktopSettings& record) { record.window_apps[kept->bundle_id] = kept->app; });
  if (!saved) return std::unexpected(saved.error());
  return {};
}

std::expected<std::map<std::string, WindowApp>, std::string> window_app_remove(const Context& context,
                                                                               const std::string& bundle_id) {
  // Erasing an identity that has no entry leaves the map as it was. Once the entry is gone, offer
  // goes back to ask for that application.
  auto saved = context.update([&](settings::DesktopSettings& record) { record.window_apps.erase(bundle_id); });
  if (!saved) return std::unexpected(saved.error());
  return saved->window_apps;
}

}  // namespace hallmere::window_text
