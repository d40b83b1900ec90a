// The configuration built into the program: identity, the window table, the link scheme and the
// updater's settings. Nothing is read at run time; every value is a constant of the build (the
// service's addresses come from config/service.json when the program is built).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hallmere::context {

// The page is served under a scheme of our own, never the sign-in link scheme "quillon", on
// one host; only pages of this scheme and host may reach the native commands.
inline constexpr std::string_view kPageScheme = "hallmere";
inline constexpr std::string_view kPageHost = "app";
inline constexpr std::string_view kLinkScheme = "quillon";

struct Window {
  std::string label;
  std::string url;  // the page inside the program, relative to the page's root
  std::string title;
  int width = 0;
  int height = 0;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool drag_drop = false;  // the program takes drops; otherwise they reach the page's own handling
  bool resizable = true;
  bool focus = true;  // focused when first shown
  bool transparent = false;
  bool visible = true;  // shown when built
  bool decorations = true;
  bool always_on_top = false;
  bool all_workspaces = false;
  bool skip_taskbar = false;
  bool accept_first_mouse = false;
  bool shadow = true;
};

struct Updater {
  bool dangerous_insecure_transport = false;
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
  bool require_signed_version = true;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string dev_url;  // the page's development server; release builds never trust it
  std::vector<Window> windows;  // built in this order
  std::vector<std::string> link_schemes;
  std::optional<Updater> updater;  // absent in a build that has no updater key
};

// The configuration, built once on first use. Any thread.
const Config& config();

// Builds the configuration from the service's download server and updater key.
Config build(std::string_view downloads, std::string_view updater_key);

}  // namespace hallmere::context
