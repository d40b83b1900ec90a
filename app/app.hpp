// The application handle that every command and routine of the program receives: the shared
// state objects (one per type, looked up by type), the command dispatcher, the blocking-work
// pool, the desktop's ports, events to the pages and the sign-in link hand-over.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "app/desktop.hpp"
#include "common/json.hpp"

namespace hallmere {

namespace bridge {
class Dispatcher;
}
namespace pool {
class Pool;
}

// Shared state objects, at most one per type. Objects are registered at start-up and never
// replaced or removed; each guards its own data. Any thread.
class States {
 public:
  template <class T>
  void manage(std::shared_ptr<T> object) {
    std::unique_lock lock(mutex_);
    auto [_, added] = objects_.emplace(std::type_index(typeid(T)), std::move(object));
    if (!added) {
      // Two objects of one type would leave half the program looking at the wrong one.
      std::fprintf(stderr, "Quillon registered a shared state object twice: %s\n", typeid(T).name());
      std::abort();
    }
  }

  // The object of type T, or null when none is registered.
  template <class T>
  T* find() const {
    std::shared_lock lock(mutex_);
    auto it = objects_.find(std::type_index(typeid(T)));
    return it == objects_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

class App {
 public:
  explicit App(desktop::Ports ports, unsigned pool_threads = 0);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  States& states() { return states_; }

  // Registers state object T (in order; see run.cpp). Main thread, at start-up.
  template <class T>
  void manage(std::shared_ptr<T> object) {
    states_.manage(std::move(object));
    std::lock_guard lock(order_mutex_);
    state_order_.push_back(std::type_index(typeid(T)));
  }
  // The registered object of type T; a missing one is a start-up fault and stops the program.
  template <class T>
  T& state() const {
    if (T* found = states_.find<T>()) return *found;
    std::fprintf(stderr, "Quillon asked for a shared state object that was never registered: %s\n",
                 typeid(T).name());
    std::abort();
  }
  std::vector<std::type_index> state_order() const {
    std::lock_guard lock(order_mutex_);
    return state_order_;
  }

  bridge::Dispatcher& commands() { return *commands_; }
  pool::Pool& pool() { return *pool_; }

  desktop::Windows& windows() { return ports_.windows; }  // main thread only
  desktop::Opener& opener() { return ports_.opener; }     // main thread only
  desktop::Notifier& notifier() { return ports_.notifier; }
  desktop::FolderPicker& folders() { return ports_.folders; }
  desktop::Keys& keys() { return ports_.keys; }  // main thread only
  desktop::Tray& tray() { return ports_.tray; }  // main thread only
  desktop::Panel& panel() { return ports_.panel; }  // main thread only
  // What the tray does when something it shows changes; the tray fills it in when it is built.
  // Main thread only.
  desktop::TrayListener& tray_listener() { return tray_listener_; }

  // Main thread. Ends the program (exit status 0) once the running task returns.
  void quit() { ports_.loop.quit(); }
  // Main thread. Ends the program as quit does and starts `program` in its place.
  void restart(const std::filesystem::path& program) { ports_.loop.restart(program); }

  // Any thread: whether the caller runs on the main thread.
  bool on_main_thread() const { return ports_.loop.on_main_thread(); }

  // Any thread: runs `task` on the main thread.
  void post(std::function<void()> task) { ports_.loop.post(std::move(task)); }

  // Any thread. Sends an event to one window's page ("main" or "pip") or to every window. Each
  // page hears every event; it is told whether the event was meant for its own window, which
  // is what its window-scoped registrations listen to.
  void emit_to(std::string_view label, std::string_view event, common::json::Value payload);
  void emit_all(std::string_view event, common::json::Value payload);
  // Any thread. Hands one native message (JSON text) to a window's page, on the main thread.
  void deliver(std::string label, std::string message);

  // Main thread. A window began to load a page (again, for a reload). Until it is known whether
  // the new page replaces the shown one, messages for the shown page wait: handed over now, they
  // would reach a page that is about to go.
  void page_leaving(std::string_view label);
  // Main thread. A window's page was loaded (again, for a reload): messages meant for its
  // earlier page no longer reach it (those that waited are lost, see deliver_to_load), and what
  // that page listened for is forgotten.
  void page_loaded(std::string_view label);
  // Main thread. The load that began ended without replacing the shown page (it failed, or it
  // turned into a download): the messages that waited are handed over to it, in order.
  void page_stayed(std::string_view label);
  // Any thread. Which load of a window's page is shown: 0 before the first, one more for each.
  std::uint64_t page_load(std::string_view label) const;
  // Any thread. As deliver, but dropped when the window no longer shows the page of `load`;
  // `lost`, when given, then runs on the main thread: that page never had the message. While
  // the window loads another page, the message waits for the outcome (see page_leaving).
  void deliver_to_load(std::string label, std::uint64_t load, std::string message,
                       std::function<void()> lost = {});

  // Main thread. The page of a window listens for `event` from now on.
  void page_listens(std::string_view label, std::string_view event);
  // Any thread. Sends an event to one window's page as emit_to does once that page has said it
  // listens for it; until then the event is held (in order) for the page, across reloads.
  void emit_when_heard(std::string_view label, std::string_view event, common::json::Value payload);

  // Links of the program's own scheme opened while it runs (a second launch hands them over).
  // Main thread only. Links that arrive before a handler is set are dropped.
  void on_links(std::function<void(const std::vector<std::string>&)> handler);
  void open_links(const std::vector<std::string>& links);

 private:
  void emit(std::optional<std::string> target, std::string_view event, common::json::Value payload);

  desktop::Ports ports_;
  desktop::TrayListener tray_listener_;
  States states_;
  mutable std::mutex order_mutex_;
  std::vector<std::type_index> state_order_;
  std::unique_ptr<pool::Pool> pool_;
  std::unique_ptr<bridge::Dispatcher> commands_;
  std::function<void(const std::vector<std::string>&)> link_handler_;

  // The loads of each window's page, the events its shown page listens for, the events held
  // until it does, and the messages that wait while another page loads.
  struct Waiting {
    std::string message;
    std::function<void()> lost;
  };
  struct Page {
    std::uint64_t load = 0;
    std::set<std::string, std::less<>> listens;
    std::vector<std::pair<std::string, common::json::Value>> held;
    bool leaving = false;
    std::vector<Waiting> waiting;
  };
  mutable std::mutex pages_mutex_;
  std::map<std::string, Page, std::less<>> pages_;
};

}  // namespace hallmere
