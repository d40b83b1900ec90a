// Browser sign-in: the sign-in links that come back to the program, and opening the service's
// hand-off page in the user's browser.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace hallmere {
class App;
}
namespace hallmere::bridge {
class Dispatcher;
}
namespace hallmere::desktop {
class Opener;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::sign_in {

// Whether a link is the sign-in link: scheme "quillon", host "auth", path "/callback" exactly.
bool is_sign_in_link(std::string_view link);

// Listens for links of the program's scheme: each sign-in link brings "main" forward and is sent
// to it as "sign-in-link" with the link's full text, held until the page of "main" has said it
// listens for that event (a link that starts the program comes before the page); other links
// are ignored. Main thread.
void listen(App& app);

// Whether an address is the service's sign-in hand-off page: https on any host, or http on
// localhost or 127.0.0.1, with the path "/v1/auth/desktop-handoff".
bool is_hand_off(std::string_view address);

// What opening the hand-off page uses: the desktop's opener of addresses. The running program
// uses `context_of`; a test may hand in its own.
struct Context {
  desktop::Opener& opener;
};

Context context_of(App& app);

// Opens the hand-off page in the default browser. Main thread.
std::expected<void, std::string> sign_in_open(const Context& context, std::string_view address);

void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. Browser sign-in and its links.
run::Module module();

}  // namespace hallmere::sign_in
