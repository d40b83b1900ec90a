#include "main/qv-window/front.hpp"

#include <gio/gdesktopappinfo.h>

#include <memory>

#include "main/qv-window/accessible.hpp"

namespace qv_window {

namespace {

// The whole of "front" must stay well inside the main program's one second.
constexpr int kApplicationNameTimeoutMs = 300;

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<std::string> entry_name(std::string_view wm_class) {
  if (wm_class.empty()) return std::nullopt;
  GList* all = g_app_info_get_all();
  std::optional<std::string> by_class, by_id;
  for (GList* it = all; it; it = it->next) {
    auto* info = G_APP_INFO(it->data);
    if (!G_IS_DESKTOP_APP_INFO(info)) continue;
    const char* name = g_app_info_get_name(info);
    if (!name) continue;
    const char* startup = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info));
    if (!by_class && startup && same_ignoring_case(startup, wm_class)) by_class = name;
    std::string_view id = g_app_info_get_id(info) ? g_app_info_get_id(info) : "";
    if (id.ends_with(".desktop")) id.remove_suffix(8);
    if (!by_id && same_ignoring_case(id, wm_class)) by_id = name;
  }
  g_list_free_full(all, g_object_unref);
  return by_class ? by_class : by_id;
}

std::optional<common::window_text::FrontApp> front(x11::Display* display) {
  if (!display) return std::nullopt;
  auto window = display->active();
  if (!window || window->pid <= 0) return std::nullopt;
  common::window_text::FrontApp app{.bundle_id = window->wm_class, .name = {}, .pid = window->pid};
  if (auto name = entry_name(window->wm_class)) app.name = *name;
  else if (auto spoken = accessible::application_name(window->pid, kApplicationNameTimeoutMs); spoken && !spoken->empty())
    app.name = *spoken;
  else app.name = window->wm_class;
  return app;
}

}  // namespace qv_window
