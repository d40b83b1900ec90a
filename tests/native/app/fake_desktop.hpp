// A desktop without a display for the app's tests: the main loop is a queue that the test runs,
// windows are labels, and every page message, browser hand-over and notification is recorded.
#pragma once

#include <condition_variable>
#include <deque>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "common/json.hpp"

#include <fmt/format.h>

namespace testing_support {

class FakeDesktop : public hallmere::desktop::Loop,
                    public hallmere::desktop::Windows,
                    public hallmere::desktop::Opener,
                    public hallmere::desktop::Notifier,
                    public hallmere::desktop::FolderPicker,
                    public hallmere::desktop::Keys,
                    public hallmere::desktop::Tray,
                    public hallmere::desktop::Panel {
 public:
  // Loop
  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
  }
  void quit() override { quit_asked = true; }
  void restart(const std::filesystem::path& program) override { restarts.push_back(program); }
  // The tests stand in for the main thread on whichever thread they call from.
  bool on_main_thread() const override { return true; }
  // Runs what was posted, on the calling thread (the test's "main thread").
  void drain() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  // Waits until `done` holds, running posted tasks meanwhile.
  template <class Pred>
  bool run_until(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      drain();
      if (done()) return true;
      std::unique_lock lock(mutex_);
      if (!posted_.wait_until(lock, until, [&] { return !tasks_.empty(); })) return done();
    }
    return true;
  }

  // Windows
  std::expected<void, std::string> build(const hallmere::context::Window& entry) override {
    built.push_back(entry.label);
    if (entry.label == fail_build) return std::unexpected("the window " + entry.label + " could not be made");
    labels_.push_back(entry.label);
    return {};
  }
  void add(std::string label) {
    hallmere::context::Window entry;
    entry.label = std::move(label);
    (void)build(entry);
  }
  std::vector<std::string> labels() const override { return labels_; }
  bool exists(std::string_view label) const override {
    return std::find(labels_.begin(), labels_.end(), label) != labels_.end();
  }
  bool visible(std::string_view label) const override { return exists(label) && !hidden.contains(std::string(label)); }
  std::expected<void, std::string> apply(std::string_view label, hallmere::desktop::WindowOp op) override {
    ops.emplace_back(std::string(label), op);
    if (failing_ops.contains(op)) return std::unexpected("that failed");
    if (op == hallmere::desktop::WindowOp::hide) hidden.insert(std::string(label));
    if (op == hallmere::desktop::WindowOp::show) hidden.erase(std::string(label));
    return {};
  }
  std::expected<void, std::string> set_theme(std::string_view label, std::optional<std::string> theme) override {
    themes.emplace_back(std::string(label), theme);
    return {};
  }
  void deliver(std::string_view label, const std::string& message) override {
    delivered.emplace_back(std::string(label), common::json::parse(message).value());
  }

  // Opener
  std::expected<void, std::string> open(std::string_view address) override {
    opened.emplace_back(address);
    if (!opener_error.empty()) return std::unexpected(opener_error);
    return {};
  }
  std::expected<void, std::string> launch(const hallmere::desktop::Launch& program) override {
    launched.push_back(program);
    if (!opener_error.empty()) return std::unexpected(opener_error);
    return {};
  }
  // Notifier
  std::expected<void, std::string> notify(std::string_view title, std::string_view body) override {
    notes.emplace_back(std::string(title), std::string(body));
    return {};
  }
  // FolderPicker
  void pick_folder(std::string_view, std::function<void(std::optional<std::string>)> done) override {
    done(picked);
  }

  // Keys: what is taken, in order of taking; combinations in `taken_elsewhere` are refused.
  std::expected<void, std::string> grab(const hallmere::shortcut::Combo& combo) override {
    if (on_grab) on_grab();
    if (std::find(taken_elsewhere.begin(), taken_elsewhere.end(), combo) != taken_elsewhere.end())
      return std::unexpected(std::string("BadAccess (attempt to access private resource denied)"));
    grabbed.push_back(combo);
    return {};
  }
  void release(const hallmere::shortcut::Combo& combo) override { std::erase(grabbed, combo); }

  // Tray: the item's state as the desktop would show it; a click is `clicked(id)`.
  std::expected<void, std::string> create(std::string_view icon_png, std::string_view tooltip,
                                          std::function<void(const std::string&)> on_click) override {
    tray_icon = icon_png;
    tray_tooltip = tooltip;
    clicked = std::move(on_click);
    tray_created = true;
    return {};
  }
  bool exists() const override { return tray_created; }
  std::expected<void, std::string> set_menu(const std::vector<hallmere::desktop::MenuLine>& lines) override {
    menus.push_back(lines);
    return {};
  }
  std::expected<void, std::string> set_text(std::string_view id, std::string_view text) override {
    for (auto& line : menus.back())
      if (auto* item = std::get_if<hallmere::desktop::MenuItem>(&line); item && item->id == id) item->text = text;
    return {};
  }
  std::expected<void, std::string> set_tooltip(std::string_view text) override {
    tray_tooltip = text;
    return {};
  }
  std::expected<void, std::string> set_title(std::string_view text) override {
    tray_title = text;
    return {};
  }

  // Panel: the screen is `screen`, `primary`, `pointer_at` and `scale_factor`; a window's frame
  // is in `frames` (physical pixels), moved by the requests. Every request is written to
  // `panel_ops` as a line: "size pip 72x72", "position pip 10,20", "keep", "take pip 123",
  // "drop pip", "activate". The keyboard is on the panel while `key_on` holds a label.
  // `later` tasks wait in `timers` until run_timers.
  std::expected<void, std::string> make_panel(std::string_view label) override {
    panel_ops.push_back("panel " + std::string(label));
    if (!panel_error.empty()) return std::unexpected(panel_error);
    return {};
  }
  std::vector<hallmere::desktop::Monitor> monitors() const override { return screen; }
  std::optional<hallmere::desktop::Monitor> primary_monitor() const override { return primary; }
  std::optional<hallmere::desktop::Monitor> current_monitor(std::string_view label) const override {
    auto frame = frames.find(std::string(label));
    if (!current_known || frame == frames.end()) return std::nullopt;
    for (const auto& m : screen)
      if (frame->second[0] >= m.origin[0] && frame->second[0] < m.origin[0] + m.size[0] &&
          frame->second[1] >= m.origin[1] && frame->second[1] < m.origin[1] + m.size[1])
        return m;
    return std::nullopt;
  }
  std::optional<std::array<std::int32_t, 2>> pointer() const override { return pointer_at; }
  std::optional<double> scale(std::string_view label) const override {
    if (!exists(label)) return std::nullopt;
    return scale_factor;
  }
  std::optional<std::array<std::int32_t, 2>> outer_position(std::string_view label) const override {
    auto frame = frames.find(std::string(label));
    if (frame == frames.end()) return std::nullopt;
    return std::array<std::int32_t, 2>{frame->second[0], frame->second[1]};
  }
  std::expected<void, std::string> set_frame(std::string_view label, double x, double y, double width, double height) override {
    panel_ops.push_back(fmt::format("frame {} {}x{} at {},{}", label, width, height, x, y));
    auto& frame = frames[std::string(label)];
    frame = {static_cast<std::int32_t>(std::lround(x * scale_factor)), static_cast<std::int32_t>(std::lround(y * scale_factor)),
             static_cast<std::int32_t>(width * scale_factor), static_cast<std::int32_t>(height * scale_factor)};
    return {};
  }
  void keep_active() override { panel_ops.push_back("keep"); }
  std::expected<void, std::string> take_key(std::string_view label, std::uint32_t time) override {
    panel_ops.push_back(fmt::format("take {} {}", label, time));
    key_on = std::string(label);
    return {};
  }
  void drop_key(std::string_view label) override { panel_ops.push_back("drop " + std::string(label)); }
  bool has_key(std::string_view label) const override { return key_on == label; }
  void activate_kept() override {
    panel_ops.push_back("activate");
    key_on.clear();
  }
  void later(std::chrono::milliseconds delay, std::function<void()> task) override {
    timers.emplace_back(delay, std::move(task));
  }
  // Runs the timers that wait now (not those they set); how many ran.
  std::size_t run_timers() {
    auto due = std::move(timers);
    timers.clear();
    for (auto& [delay, task] : due) task();
    return due.size();
  }

  hallmere::desktop::Ports ports() { return {*this, *this, *this, *this, *this, *this, *this, *this}; }

  // The events delivered to a window's page: name and payload, with whether they were meant for it.
  std::vector<common::json::Value> events(std::string_view label) const {
    std::vector<common::json::Value> out;
    for (const auto& [to, message] : delivered)
      if (to == label && message["kind"] == "event") out.push_back(message);
    return out;
  }

  std::string fail_build;
  std::set<hallmere::desktop::WindowOp> failing_ops;
  std::string opener_error;
  std::optional<std::string> picked;
  std::vector<std::string> built;
  std::vector<std::pair<std::string, hallmere::desktop::WindowOp>> ops;
  std::vector<std::pair<std::string, std::optional<std::string>>> themes;
  std::vector<std::pair<std::string, common::json::Value>> delivered;
  std::vector<std::string> opened;
  std::vector<hallmere::desktop::Launch> launched;
  std::vector<hallmere::shortcut::Combo> grabbed;
  std::vector<hallmere::shortcut::Combo> taken_elsewhere;
  std::function<void()> on_grab;  // runs at the start of every grab
  std::vector<std::pair<std::string, std::string>> notes;
  bool quit_asked = false;
  bool tray_created = false;
  std::string tray_icon, tray_tooltip, tray_title;
  std::vector<std::vector<hallmere::desktop::MenuLine>> menus;  // every menu set, the current one last
  std::function<void(const std::string&)> clicked;
  std::set<std::string> hidden;  // windows built but not shown
  std::vector<std::filesystem::path> restarts;  // the programs asked to start in the program's place
  std::vector<hallmere::desktop::Monitor> screen;
  std::optional<hallmere::desktop::Monitor> primary;
  std::optional<std::array<std::int32_t, 2>> pointer_at;
  double scale_factor = 1;
  bool current_known = true;  // the window's own monitor can be read
  std::map<std::string, std::array<std::int32_t, 4>> frames;  // x, y, width, height
  std::vector<std::string> panel_ops;
  std::string panel_error;
  std::string key_on;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::string> labels_;
};

// Sends one page message (JSON text) from a window of the program's own page and waits, running
// the desktop's main loop, for its answer.
inline hallmere::bridge::Answer call(hallmere::App& app, FakeDesktop& desktop, std::string_view text,
                                     std::string_view window = "main",
                                     std::string_view page = "hallmere://app/index.html") {
  auto inbound = hallmere::bridge::parse_inbound(text);
  if (!inbound) return hallmere::bridge::Answer::error("not a page message");
  std::optional<hallmere::bridge::Answer> answer;
  hallmere::bridge::receive(app, window, page, *inbound, [&](hallmere::bridge::Answer a) {
    desktop.post([&answer, a = std::move(a)] { answer = a; });
  });
  if (!desktop.run_until([&] { return answer.has_value(); }, std::chrono::seconds(30)))
    return hallmere::bridge::Answer::error("no answer");
  return *answer;
}

}  // namespace testing_support
