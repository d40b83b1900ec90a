#include "app/plugins.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/app.hpp"

namespace hallmere::plugins {

namespace json = common::json;

namespace {

constexpr std::string_view kNotAllowed = "Command {} not allowed by ACL";
constexpr std::string_view kNotFound = "Command {} not found";
constexpr std::string_view kNotOnLinux = "Command {} is not available on Linux";

// The facilities the program has; a command of any other facility does not exist.
constexpr std::array<std::string_view, 15> kFacilities = {
    "app",    "deep-link",     "dialog", "event",     "global-shortcut", "image",   "menu",
    "notification",             "opener",        "path",   "resources", "tray",            "updater", "webview",
    "window"};

// The grant: the facilities' default sets plus a few single window permissions, the folder
// picker and notifications. Every other window and webview command, the dialog's message boxes
// and save dialog, and every shortcut, link, update and opener command stay out of the page's
// reach: the page opens no address itself.
constexpr std::array<std::string_view, 117> kGranted = {
    "plugin:app|bundle_type", "plugin:app|framework_version", "plugin:app|identifier", "plugin:app|name",
    "plugin:app|register_listener", "plugin:app|remove_listener", "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:dialog|open",
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba", "plugin:image|size",
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new", "plugin:menu|popup",
    "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at", "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked", "plugin:menu|set_enabled",
    "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    "plugin:notification|batch", "plugin:notification|cancel", "plugin:notification|check_permissions",
    "plugin:notification|create_channel", "plugin:notification|delete_channel", "plugin:notification|get_active",
    "plugin:notification|get_pending", "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels", "plugin:notification|notify", "plugin:notification|permission_state",
    "plugin:notification|register_action_types", "plugin:notification|register_listener",
    "plugin:notification|remove_active", "plugin:notification|remove_listener",
    "plugin:notification|request_permission", "plugin:notification|show",
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
    "plugin:tray|set_tooltip", "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|current_monitor",
    "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|hide",
    "plugin:window|inner_position", "plugin:window|inner_size", "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top", "plugin:window|is_closable", "plugin:window|is_decorated",
    "plugin:window|is_enabled", "plugin:window|is_focused", "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable", "plugin:window|is_maximized", "plugin:window|is_minimizable",
    "plugin:window|is_minimized", "plugin:window|is_resizable", "plugin:window|is_visible",
    "plugin:window|monitor_from_point", "plugin:window|outer_position", "plugin:window|outer_size",
    "plugin:window|primary_monitor", "plugin:window|scale_factor", "plugin:window|scene_identifier",
    "plugin:window|set_focus", "plugin:window|set_size", "plugin:window|set_theme", "plugin:window|show",
    "plugin:window|start_dragging", "plugin:window|theme", "plugin:window|title", "plugin:window|unminimize",
};

// The windows whose pages the grant covers.
constexpr std::array<std::string_view, 2> kGrantedWindows = {"main", "pip"};

// The events one page may send to the other. The pages cannot send the events that only the
// native side sends ("sign-in-link", "desktop-settings" and the rest): a page could otherwise
// forge a sign-in or a settings change in the other window. "pip-signed-in" only has the quick
// bar check the session with the service again.
constexpr std::array<std::string_view, 4> kPageEvents = {"navigate", "pip-signed-in", "pip-signed-out", "session-ended"};

std::string_view facility_of(std::string_view command) {
  command.remove_prefix(kPrefix.size());
  return command.substr(0, command.find('|'));
}

template <class Array>
bool contains(const Array& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

std::optional<std::string> text_arg(const json::Value& args, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(std::string(key));
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void answer(const bridge::Resolver& resolve, std::expected<void, std::string> done) {
  if (done) resolve(bridge::Answer::reply(nullptr));
  else resolve(bridge::Answer::error(done.error()));
}

void relay_event(App& app, std::string_view command, const json::Value& args, const bridge::Resolver& resolve) {
  auto event = text_arg(args, "event");
  if (!event || !contains(kPageEvents, *event)) {
    resolve(bridge::Answer::error(fmt::format("A page can't send the event {}.", event.value_or(""))));
    return;
  }
  json::Value payload = args.contains("payload") ? args["payload"] : json::Value(nullptr);
  if (command == "plugin:event|emit") {
    app.emit_all(*event, std::move(payload));
  } else {
    auto target = text_arg(args, "target");
    if (!target || !contains(kGrantedWindows, *target)) {
      resolve(bridge::Answer::error(fmt::format("There is no window {}.", target.value_or(""))));
      return;
    }
    app.emit_to(*target, *event, std::move(payload));
  }
  resolve(bridge::Answer::reply(nullptr));
}

}  // namespace

bool granted(std::string_view command) { return contains(kGranted, command); }

std::span<const std::string_view> granted_commands() { return kGranted; }

std::optional<std::string> refusal(std::string_view command, std::string_view window, bool own_page) {
  if (!command.starts_with(kPrefix) || command.find('|') == std::string_view::npos ||
      !contains(kFacilities, facility_of(command)))
    return fmt::format(fmt::runtime(kNotFound), command);
  if (!own_page || !contains(kGrantedWindows, window) || !granted(command))
    return fmt::format(fmt::runtime(kNotAllowed), command);
  return std::nullopt;
}

void run(App& app, std::string_view window, std::string_view command, const json::Value& args,
         const bridge::Resolver& resolve) {
  // Window operations act on the window the page names, or on its own.
  std::string label = text_arg(args, "label").value_or(std::string(window));
  auto window_op = [&](desktop::WindowOp op) { answer(resolve, app.windows().apply(label, op)); };

  if (command == "plugin:event|emit" || command == "plugin:event|emit_to") return relay_event(app, command, args, resolve);
  // Registrations are kept by the page's own transport: every page hears every event. A listen
  // still tells the program that the page is ready for an event held until it is.
  if (command == "plugin:event|listen") {
    if (auto event = text_arg(args, "event")) app.page_listens(window, *event);
    return resolve(bridge::Answer::reply(nullptr));
  }
  if (command == "plugin:event|unlisten") return resolve(bridge::Answer::reply(nullptr));

  if (command == "plugin:window|get_all_windows") {
    json::Value labels = json::Value::array();
    for (const auto& each : app.windows().labels()) labels.push_back(each);
    return resolve(bridge::Answer::reply(std::move(labels)));
  }
  if (command == "plugin:window|show") return window_op(desktop::WindowOp::show);
  if (command == "plugin:window|unminimize") return window_op(desktop::WindowOp::unminimize);
  if (command == "plugin:window|set_focus") return window_op(desktop::WindowOp::focus);
  if (command == "plugin:window|start_dragging") return window_op(desktop::WindowOp::start_dragging);
  if (command == "plugin:window|set_theme") {
    auto theme = text_arg(args, "value");
    if (theme && *theme != "light" && *theme != "dark") return resolve(bridge::Answer::error("A theme is light or dark."));
    return answer(resolve, app.windows().set_theme(label, theme));
  }

  if (command == "plugin:dialog|open") {
    auto title = text_arg(args, "title").value_or("");
    app.folders().pick_folder(title, [resolve](std::optional<std::string> folder) {
      resolve(bridge::Answer::reply(folder ? json::Value(*folder) : json::Value(nullptr)));
    });
    return;
  }

  // The program shows its notifications itself, so the page never has to ask the user.
  if (command == "plugin:notification|is_permission_granted") return resolve(bridge::Answer::reply(true));
  if (command == "plugin:notification|request_permission") return resolve(bridge::Answer::reply("granted"));
  if (command == "plugin:notification|notify") {
    auto title = text_arg(args, "title").value_or("");
    auto body = text_arg(args, "body").value_or("");
    return answer(resolve, app.notifier().notify(title, body));
  }

  resolve(bridge::Answer::error(fmt::format(fmt::runtime(kNotOnLinux), command)));
}

}  // namespace hallmere::plugins
