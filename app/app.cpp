/*
 * Carries messages and events to the windows' pages through tasks posted to the main thread, and
 * keeps a record per window so that a message meant for one page load does not reach a later one.
 * A load begins at page_leaving and ends in page_loaded or page_stayed, which settle the messages
 * that waited. The records are shared under pages_mutex_, which is released before anything is
 * delivered or called back.
 */
#include "app/app.hpp"

#include <utility>

#include "app/bridge/bridge.hpp"
#include "app/bridge/wire.hpp"
#include "app/pool.hpp"

namespace hallmere {

namespace json = common::json;

// The dispatcher takes the pool by reference, so pool_ must stay declared before commands_ in the
// class: members are built in declaration order.
App::App(desktop::Ports ports, unsigned pool_threads)
    : ports_(ports),
      pool_(std::make_unique<pool::Pool>(pool_threads)),
      commands_(std::make_unique<bridge::Dispatcher>(*pool_)) {}

// The pool goes first: its threads may still be answering calls through the dispatcher.
App::~App() { pool_.reset(); }

void App::deliver(std::string label, std::string message) {
  post([this, label = std::move(label), message = std::move(message)] { windows().deliver(label, message); });
}

void App::page_leaving(std::string_view label) {
  std::lock_guard lock(pages_mutex_);
  pages_[std::string(label)].leaving = true;
}

void App::page_loaded(std::string_view label) {
  std::vector<Waiting> lost;
  {
    std::lock_guard lock(pages_mutex_);
    auto& page = pages_[std::string(label)];
    ++page.load;
    page.listens.clear();
    page.leaving = false;
    // Swapped out under the lock and run after it, since a callback that calls page_load or
    // deliver_to_load would lock the same mutex again. Events in held stay, for the new page.
    lost = std::exchange(page.waiting, {});
  }
  for (auto& each : lost)
    if (each.lost) each.lost();
}

void App::page_stayed(std::string_view label) {
  std::vector<Waiting> due;
  {
    std::lock_guard lock(pages_mutex_);
    auto& page = pages_[std::string(label)];
    if (!page.leaving) return;
    page.leaving = false;
    due = std::exchange(page.waiting, {});
  }
  for (auto& each : due) windows().deliver(label, each.message);
}

std::uint64_t App::page_load(std::string_view label) const {
  std::lock_guard lock(pages_mutex_);
  auto found = pages_.find(label);
  return found == pages_.end() ? 0 : found->second.load;
}

void App::deliver_to_load(std::string label, std::uint64_t load, std::string message, std::function<void()> lost) {
  // Checked where the message is handed over: a reload is seen on the main thread, so nothing
  // meant for the earlier page can reach the new one after it.
  post([this, label = std::move(label), load, message = std::move(message), lost = std::move(lost)]() mutable {
    bool shown = false;
    {
      std::lock_guard lock(pages_mutex_);
      auto page = pages_.find(label);
      // A window without a record counts as load 0. With load 2 shown, a message for load 1 is
      // lost; with load 1 shown but leaving, it waits for page_loaded or page_stayed.
      shown = (page == pages_.end() ? 0 : page->second.load) == load;
      if (shown && page != pages_.end() && page->second.leaving) {
        page->second.waiting.push_back({std::move(message), std::move(lost)});
        return;
      }
    }
    if (shown) windows().deliver(label, message);
    else if (lost) lost();
  });
}

void App::page_listens(std::string_view label, std::string_view event) {
  std::vector<json::Value> due;
  {
    std::lock_guard lock(pages_mutex_);
    auto& page = pages_[std::string(label)];
    page.listens.insert(std::string(event));
    std::erase_if(page.held, [&](auto& held) {
      if (held.first != event) return false;
      due.push_back(std::move(held.second));
      return true;
    });
  }
  for (auto& payload : due) emit_to(label, event, std::move(payload));
}

void App::emit_when_heard(std::string_view label, std::string_view event, json::Value payload) {
  {
    std::lock_guard lock(pages_mutex_);
    auto& page = pages_[std::string(label)];
    // Tested and appended under one lock, so page_listens cannot run in between and leave the
    // event held for a page that already listens.
    if (!page.listens.contains(event)) {
      page.held.emplace_back(std::string(event), std::move(payload));
      return;
    }
  }
  emit_to(label, event, std::move(payload));
}

void App::emit(std::optional<std::string> target, std::string_view event, json::Value payload) {
  post([this, target = std::move(target), event = std::string(event), payload = std::move(payload)] {
    // Labels are read when the task runs, not when emit is called. For target "pip", the "main"
    // page gets the event with false; without a target each page gets true.
    for (const auto& label : windows().labels())
      windows().deliver(label, bridge::event_message(event, payload, !target || *target == label));
  });
}

void App::emit_to(std::string_view label, std::string_view event, json::Value payload) {
  emit(std::string(label), event, std::move(payload));
}

void App::emit_all(std::string_view event, json::Value payload) { emit(std::nullopt, event, std::move(payload)); }

void App::on_links(std::function<void(const std::vector<std::string>&)> handler) {
  link_handler_ = std::move(handler);
}

void App::open_links(const std::vector<std::string>& links) {
  if (link_handler_) link_handler_(links);
}

}  // namespace hallmere
