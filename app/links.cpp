#include "app/links.hpp"

#include "app/app.hpp"
#include "app/context.hpp"
#include "app/module.hpp"
#include "app/url.hpp"
#include "service_config.hpp"

#include <algorithm>
#include <array>

namespace hallmere::links {

std::expected<void, std::string> build_windows(App& app) {
  for (const auto& entry : context::config().windows) {
    if (auto built = app.windows().build(entry); !built) return built;
  }
  return {};
}

bool is_app_page(std::string_view address, std::optional<std::string_view> dev_address) {
  auto page = url::parse(address);
  if (!page) return false;
  if (page->scheme == "blob" || page->scheme == "data" || page->scheme == "about") return true;
  // The page is served only under the program's own scheme, so that scheme stands for both the
  // program's scheme and its local host name.
  if (page->scheme == context::kPageScheme) return true;
  if (!dev_address) return false;
  auto dev = url::parse(*dev_address);
  return dev && url::same_origin(*page, *dev);
}

namespace {
// The install links of the two AI tools that publish one, exactly as the settings page builds
// them: the tool's own program asks the person before it adds anything.
constexpr std::array<std::string_view, 2> kToolInstallLinks = {
    "cursor://anysphere.cursor-deeplink/mcp/install?",
    "vscode:mcp/install?",
};
}  // namespace

bool may_open_in_browser(std::string_view address) {
  auto target = url::parse(address);
  if (!target) return false;
  if (target->scheme == "http" || target->scheme == "https" || target->scheme == "mailto") return true;
  return std::ranges::any_of(kToolInstallLinks, [&](std::string_view prefix) { return address.starts_with(prefix); });
}

namespace {
void hand_to_browser(App& app, std::string_view address) {
  // A refused hand-over changes nothing: the window keeps its page either way.
  if (may_open_in_browser(address)) (void)app.opener().open(address);
}
}  // namespace

Navigation guard(App& app, std::string_view address) {
  if (is_app_page(address, std::nullopt)) return Navigation::allow;
  hand_to_browser(app, address);
  return Navigation::refuse;
}

namespace {
// A connection service reached over plain http on this computer: the service file allows plain
// http nowhere else, so only a build against the loopback service has one.
bool is_on_this_computer(const url::Url& service) {
  return service.scheme == "http" && (service.host == "127.0.0.1" || service.host == "localhost" ||
                                      service.host == "[::1]" || service.host == "::1");
}
}  // namespace

bool is_connect_page(std::string_view address, std::string_view connect) {
  auto target = url::parse(address);
  auto service = url::parse(connect);
  if (!target || !service || !url::same_origin(*target, *service)) return false;
  return target->scheme == "https" || is_on_this_computer(*service);
}

bool opens_as_popup(std::string_view address, std::optional<std::string_view> popup_origin) {
  if (is_connect_page(address, service_config::connect)) return true;
  auto target = url::parse(address);
  auto extra = popup_origin ? url::parse(*popup_origin) : std::nullopt;
  return target && extra && url::same_origin(*target, *extra);
}

NewWindow new_window(App& app, std::string_view address, std::optional<std::string_view> popup_origin) {
  if (opens_as_popup(address, popup_origin)) return NewWindow::popup;
  auto target = url::parse(address);
  if (!target || target->scheme != "about") hand_to_browser(app, address);
  return NewWindow::browser;
}

run::Module module() { return {.name = "links", .start_up = run::Step{"windows", build_windows}}; }

}  // namespace hallmere::links
