// Measures the watched files on a generated tree: adding it as a watched folder (the walk and
// one inotify watch per folder), its first listing, a rebuild of the watcher, and the delay from
// a file written to its "file-changed" event reaching the main window. Started by
// bench/files.sh; prints its figures.
//   files_bench [files] [folders]      (default 100000 files in 5000 folders)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/files/context.hpp"
#include "app/files/listing.hpp"
#include "app/files/watched.hpp"
#include "app/files/watcher.hpp"
#include "app/run.hpp"
#include "app/settings.hpp"
#include "common/json.hpp"

namespace {

namespace fs = std::filesystem;
using namespace hallmere;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A desktop without windows: posted work runs at once, on the thread that posts it, and the
// main window's events are handed to a waiter with the time they arrived.
class Desktop : public desktop::Loop,
                public desktop::Windows,
                public desktop::Opener,
                public desktop::Notifier,
                public desktop::FolderPicker,
                public desktop::Keys,
                public desktop::Tray,
                public desktop::Panel {
 public:
  // The task runs inside post, so deliver can be called on whichever thread posts; that is why
  // arrived_ needs mutex_.
  void post(std::function<void()> task) override { task(); }
  void quit() override {}
  void restart(const std::filesystem::path&) override {}
  // True on every thread, to match post, which never hands work to another one.
  bool on_main_thread() const override { return true; }
  std::expected<void, std::string> build(const context::Window&) override { return {}; }
  std::vector<std::string> labels() const override { return {"main"}; }
  bool exists(std::string_view label) const override { return label == "main"; }
  bool visible(std::string_view label) const override { return exists(label); }
  std::expected<void, std::string> apply(std::string_view, desktop::WindowOp) override { return {}; }
  std::expected<void, std::string> set_theme(std::string_view, std::optional<std::string>) override { return {}; }
  void deliver(std::string_view, const std::string& message) override {
    auto value = common::json::parse(message).value();
    if (value["event"] != "file-changed") return;
    std::lock_guard lock(mutex_);
    // The clock is read here, before the waiter is notified, so its waking up does not lengthen
    // the measured delay.
    arrived_.push_back({value["payload"]["path"].get<std::string>(), Clock::now()});
    changed_.notify_all();
  }
  std::expected<void, std::string> open(std::string_view) override { return {}; }
  std::expected<void, std::string> launch(const desktop::Launch&) override { return {}; }
  std::expected<void, std::string> notify(std::string_view, std::string_view) override { return {}; }
  void pick_folder(std::string_view, std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
  std::expected<void, std::string> grab(const shortcut::Combo&) override { return {}; }
  void release(const shortcut::Combo&) override {}
  std::expected<void, std::string> create(std::string_view, std::string_view,
                                          std::function<void(const std::string&)>) override {
    return {};
  }
  bool exists() const override { return false; }
  std::expected<void, std::string> set_menu(const std::vector<desktop::MenuLine>&) override { return {}; }
  std::expected<void, std::string> set_text(std::string_view, std::string_view) override { return {}; }
  std::expected<void, std::string> set_tooltip(std::string_view) override { return {}; }
  std::expected<void, std::string> set_title(std::string_view) override { return {}; }
  // No quick bar here.
  std::expected<void, std::string> make_panel(std::string_view) override { return {}; }
  std::vector<desktop::Monitor> monitors() const override { return {}; }
  std::optional<desktop::Monitor> primary_monitor() const override { return std::nullopt; }
  std::optional<desktop::Monitor> current_monitor(std::string_view) const override { return std::nullopt; }
  std::optional<std::array<std::int32_t, 2>> pointer() const override { return std::nullopt; }
  std::optional<double> scale(std::string_view) const override { return std::nullopt; }
  std::optional<std::array<std::int32_t, 2>> outer_position(std::string_view) const override { return std::nullopt; }
  std::expected<void, std::string> set_frame(std::string_view, double, double, double, double) override { return {}; }
  void keep_active() override {}
  std::expected<void, std::string> take_key(std::string_view, std::uint32_t) override { return {}; }
  void drop_key(std::string_view) override {}
  bool has_key(std::string_view) const override { return false; }
  void activate_kept() override {}
  void later(std::chrono::milliseconds, std::function<void()>) override {}
  // The one object serves as all eight ports, by reference to itself, so it has to outlive the App
  // built on them.
  desktop::Ports ports() { return {*this, *this, *this, *this, *this, *this, *this, *this}; }

  // When the event for `path` arrived, or none within two seconds.
  std::optional<Clock::time_point> wait_for(const std::string& path) {
    std::unique_lock lock(mutex_);
    std::optional<Clock::time_point> at;
    // arrived_ is kept for the whole run, so an event that came before this call is found on the
    // first test, without waiting. If several events for the path are there, the time of the last
    // one counts.
    changed_.wait_for(lock, std::chrono::seconds(2), [&] {
      for (const auto& [p, t] : arrived_)
        if (p == path) at = t;
      return at.has_value();
    });
    return at;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Clock::time_point>> arrived_;
};

// A file that cannot be opened is skipped without a word; in the measured loop it then shows as a
// write without an event.
void write_small(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

// Takes the value at index p times the size, rounded down and held to the last one: of 200 values,
// 0.5 gives index 100, 0.95 gives 190 and 1.0 gives 199 instead of 200. The list must not be
// empty, since size() - 1 would wrap around. It is a copy, so sorting leaves the caller's order
// alone.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

}  // namespace

// Builds the tree, runs the measurements in turn inside the App's scope, then removes the tree.
// The order matters: the listing and the rebuild work on the folder that watch_add set up, and the
// writes at the end need its watches.
int main(int argc, char** argv) {
  int file_count = argc > 1 ? std::atoi(argv[1]) : 100000;
  int folder_count = argc > 2 ? std::atoi(argv[2]) : 5000;
  // mkdtemp replaces the X's in place, so the pattern has to be a writable string.
  std::string pattern = (fs::temp_directory_path() / "qv-files-bench-XXXXXX").string();
  fs::path scratch = ::mkdtemp(pattern.data());
  ::setenv("HOME", (scratch / "home").c_str(), 1);
  fs::path root = scratch / "Documents";

  // 50 top folders, each with its share of sub-folders; the files spread evenly over all.
  auto start = Clock::now();
  // 5000 folders give 50 areas, and i % 50 puts 100 topics in each: folder 4999 becomes
  // area-49/topic-4999. With fewer than 100 folders the floor of 1 keeps the modulo from dividing
  // by zero.
  int tops = std::max(1, folder_count / 100);
  std::vector<std::string> folders;
  for (int i = 0; i < folder_count; ++i) {
    auto folder = root / fmt::format("area-{:02}", i % tops) / fmt::format("topic-{:04}", i);
    fs::create_directories(folder);
    folders.push_back(folder.string());
  }
  // Dealt out in turn: with the defaults each folder gets 20 files, and file 5000 lands in folder
  // 0 again.
  for (int i = 0; i < file_count; ++i)
    write_small(fmt::format("{}/note-{:06}.md", folders[static_cast<std::size_t>(i % folder_count)], i), "# note\n");
  fmt::print("tree: {} files in {} folders (+{} area folders) made in {:.0f} ms\n", file_count, folder_count, tops,
             ms_since(start));

  // Declared outside the block so that it is destroyed after the App that uses its ports.
  Desktop desktop;
  {
    App app(desktop.ports());
    app.manage(std::make_shared<files::Watcher>());
    auto desktop_settings = std::make_shared<settings::Settings>();
    run::listen_to_settings(*desktop_settings);
    app.manage(desktop_settings);
    (void)settings::update(app, [](settings::DesktopSettings& s) { s.signed_in_account = "0123456789abcdef"; });

    auto around = files::context_of(app, app.state<files::Watcher>());
    start = Clock::now();
    auto added = files::watch_add(around, root.string(), files::WatchKind::folder);
    if (!added) {
      fmt::print(stderr, "watch_add failed: {}\n", added.error());
      return 1;
    }
    auto& state = app.state<files::Watcher>();
    fmt::print("watch set-up (watch_add: walk, watches, list and settings saved): {:.0f} ms, {} folders watched\n",
               ms_since(start), state.running->watches());

    start = Clock::now();
    auto all = files::all_files(root.string());
    double walk_ms = ms_since(start);
    start = Clock::now();
    auto listed = files::watch_files(around, root.string());
    fmt::print("initial listing (watch_files): {:.0f} ms for {} files kept of {} ({:.0f} ms for the walk alone)\n",
               ms_since(start), listed ? listed->size() : 0, all.size(), walk_ms);

    // The count printed here can be compared with the one after watch_add: the same number means
    // the rebuild ended with as many watches as before.
    start = Clock::now();
    (void)files::rewatch_all(app);
    fmt::print("rebuild with the same set: {:.0f} ms, {} folders watched (no watch taken twice)\n", ms_since(start),
               state.running->watches());

    // A fixed seed picks the same folders on every run with the same number of folders, so runs
    // can be compared.
    std::mt19937 pick(42);
    std::vector<double> delays;
    int lost = 0;
    for (int i = 0; i < 200; ++i) {
      // Each name is new, so no earlier event can be mistaken for this write's.
      auto path = fmt::format("{}/written-{:03}.md", folders[pick() % folders.size()], i);
      // Taken before the write, so the delay includes creating and writing the file.
      auto written = Clock::now();
      write_small(path, "changed\n");
      // One write is settled before the next begins, so the delays do not overlap; a lost one
      // costs the full two seconds and stays out of the percentiles.
      if (auto at = desktop.wait_for(path)) delays.push_back(std::chrono::duration<double, std::milli>(*at - written).count());
      else ++lost;
    }
    if (!delays.empty())
      fmt::print("write to \"file-changed\": median {:.2f} ms, p95 {:.2f} ms, max {:.2f} ms over {} writes{}\n",
                 percentile(delays, 0.5), percentile(delays, 0.95), percentile(delays, 1.0), delays.size(),
                 lost ? fmt::format(", {} without an event", lost) : "");

    // The running watcher is let go under its lock while the App and the desktop still exist. The
    // guard was declared after the App, so it unlocks before the App is destroyed.
    std::lock_guard lock(state.lock);
    state.running.reset();
  }
  // Comes after the App's scope has closed, so that deleting the tree is not itself watched.
  fs::remove_all(scratch);
  return 0;
}
