// The two windows and the navigation guard that keeps each window on the program's own page:
// every other address leaves the window, and only web and mail addresses are handed to the
// user's browser.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace hallmere {
class App;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::links {

// Builds every window of the window table, in order; the first error ends the loop. Main thread.
std::expected<void, std::string> build_windows(App& app);

// Whether an address is one of the program's own pages: blob:, data: and about: addresses, the
// program's page scheme, and the development server's origin when one is given.
bool is_app_page(std::string_view address, std::optional<std::string_view> dev_address);

// Whether an address may be handed to the system: http, https and mailto, and the two AI tools'
// install links by their fixed start (Cursor's and VS Code's "mcp/install"), so a file:, data:
// or other custom-scheme link in service content never starts a local program.
bool may_open_in_browser(std::string_view address);

enum class Navigation { allow, refuse };

// The guard, called before each navigation of a window's top frame: the program's pages load,
// every other address is refused (and handed to the browser when it may be). Main thread.
Navigation guard(App& app, std::string_view address);

enum class NewWindow { popup, browser };

// Whether an address is a page of the app-connection service at `connect`: of its origin, and
// https, unless the service itself is plain http on this computer (the loopback service a
// `make run` build is made for), whose own pages are then taken too.
bool is_connect_page(std::string_view address, std::string_view connect);

// Whether an address opens as a popup window: a page of the build's app-connection service
// (`is_connect_page`), or any page on `popup_origin`.
bool opens_as_popup(std::string_view address, std::optional<std::string_view> popup_origin);

// A page asked for a new window (a link with a new-window target, window.open). A page of the
// app-connection service (or of `popup_origin`, the loopback service a test runs) opens
// as a popup window of the program, without the bridge, so its sign-in can report back to the
// page that opened it; anything else opens no window, and the address is handed to the browser
// when it may be. Main thread.
NewWindow new_window(App& app, std::string_view address, std::optional<std::string_view> popup_origin = std::nullopt);

// The module's descriptor. The windows "main" and "pip" with their navigation guard.
run::Module module();

}  // namespace hallmere::links
