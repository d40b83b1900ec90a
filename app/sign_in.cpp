/*
 * Carries browser sign-in both ways: sign_in_open sends the user out to the hand-off page, and
 * listen takes the returning links to the "main" window. Each direction has its own strict check,
 * is_hand_off or is_sign_in_link, made before anything is opened or shown. module ties both to the
 * program, as a command and a start-up step.
 */
#include "app/sign_in.hpp"

#include "app/app.hpp"
#include "app/bridge/bridge.hpp"
#include "app/context.hpp"
#include "app/module.hpp"
#include "app/shortcut/shortcut.hpp"
#include "app/url.hpp"

namespace hallmere::sign_in {

namespace {
constexpr std::string_view kNotSignIn = "That isn't a sign-in address";
constexpr std::string_view kHandOffPath = "/v1/auth/desktop-handoff";
}  // namespace

bool is_sign_in_link(std::string_view link) {
  auto parsed = url::parse(link);
  // A link that names a port is refused, even with the right host and path.
  return parsed && parsed->scheme == context::kLinkScheme && parsed->has_authority && parsed->host == "auth" &&
         !parsed->port && parsed->path == "/callback";
}

void listen(App& app) {
  app.on_links([&app](const std::vector<std::string>& links) {
    for (const auto& link : links) {
      // Skips just this link, so a sign-in link later in the same batch is still delivered.
      if (!is_sign_in_link(link)) continue;
      shortcut::show_main(app);
      // A link that starts the program comes before the page listens: it waits for the page.
      app.emit_when_heard("main", "sign-in-link", link);
    }
  });
}

bool is_hand_off(std::string_view address) {
  auto parsed = url::parse(address);
  if (!parsed || !parsed->has_authority) return false;
  bool secure = parsed->scheme == "https";
  bool loopback = parsed->scheme == "http" && (parsed->host == "localhost" || parsed->host == "127.0.0.1");
  // Plain http passes for the two loopback hosts alone, and the path must match in full under
  // either scheme.
  return (secure || loopback) && parsed->path == kHandOffPath;
}

Context context_of(App& app) { return {.opener = app.opener()}; }

std::expected<void, std::string> sign_in_open(const Context& context, std::string_view address) {
  if (!is_hand_off(address)) return std::unexpected(std::string(kNotSignIn));
  return context.opener.open(address);
}

void register_commands(bridge::Dispatcher& commands) {
  commands.main("sign_in_open", {"url"},
                [](const bridge::Call& call, std::string url) { return sign_in_open(context_of(call.app), url); });
}

run::Module module() {
  return {.name = "sign_in", .commands = register_commands, .start_up = run::reporting("sign-in links", listen)};
}

}  // namespace hallmere::sign_in
