#include "app/context.hpp"

#include "service_config.hpp"

namespace hallmere::context {

namespace {

constexpr std::string_view kProductName = "Quillon";
constexpr std::string_view kVersion = QV_APP_VERSION;
constexpr std::string_view kIdentifier = "com.quillonhq.desktop";
constexpr std::string_view kPackageName = "hallmere";
constexpr std::string_view kDevUrl = "http://localhost:1420/";
constexpr std::string_view kUpdatePath = "/desktop/stable/{{target}}/{{arch}}/latest.json";

Window main_window() {
  return Window{
      .label = "main",
      .url = "index.html",
      .title = std::string(kProductName),
      .width = 1280,
      .height = 820,
      .min_width = 960,
      .min_height = 640,
      .drag_drop = false,
  };
}

// The quick bar: a borderless 72-point square, hidden at start, above other windows on every
// workspace; the quick-bar module turns it into a panel that does not take focus.
Window pip_window() {
  return Window{
      .label = "pip",
      .url = "index.html?pip=1",
      .title = "Quick bar",
      .width = 72,
      .height = 72,
      .min_width = std::nullopt,
      .min_height = std::nullopt,
      .drag_drop = true,
      .resizable = false,
      .focus = false,
      .transparent = true,
      .visible = false,
      .decorations = false,
      .always_on_top = true,
      .all_workspaces = true,
      .skip_taskbar = true,
      .accept_first_mouse = true,
      .shadow = false,
  };
}

}  // namespace

Config build(std::string_view downloads, std::string_view updater_key) {
  Config config{
      .product_name = std::string(kProductName),
      .version = std::string(kVersion),
      .identifier = std::string(kIdentifier),
      .package_name = std::string(kPackageName),
      .dev_url = std::string(kDevUrl),
      .windows = {main_window(), pip_window()},
      .link_schemes = {std::string(kLinkScheme)},
      .updater = std::nullopt,
  };
  // A build without a key cannot check an update's signature, so it carries no updater at all
  // (the tray then shows no update lines and no update thread runs).
  if (!downloads.empty() && !updater_key.empty()) {
    std::string base(downloads);
    while (!base.empty() && base.back() == '/') base.pop_back();
    config.updater = Updater{.endpoints = {base + std::string(kUpdatePath)}, .pubkey = std::string(updater_key)};
  }
  return config;
}

const Config& config() {
  static const Config built = build(service_config::downloads, service_config::updater_public_key);
  return built;
}

}  // namespace hallmere::context
