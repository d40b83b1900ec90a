#include "app/permissions.hpp"

#include <exception>
#include <functional>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/audio/capture.hpp"
#include "app/audio/sound_settings.hpp"
#include "app/bridge/bridge.hpp"
#include "app/module.hpp"

namespace hallmere::permissions {

namespace {

// A question that ended without an answer (the prompter threw) counts as a refusal: the page
// gets a state. Only a prompter that cannot ask at all gives its sentence instead.
template <class Ask>
Answer or_denied(Ask&& ask) {
  try {
    return ask();
  } catch (const std::exception&) {
    return Status::denied;
  }
}

constexpr std::string_view kNotOpened = "Quillon could not open the sound settings: {}\n";

// What opening the sound settings uses: the main loop, which the opener needs, and the opener.
struct Context {
  std::function<void(std::function<void()>)> post;
  desktop::Opener& opener;
};

Context context_of(App& app) {
  return {.post = [&app](std::function<void()> task) { app.post(std::move(task)); }, .opener = app.opener()};
}

// Linux has no switch that lets one program use the microphone: a refusal means no input is
// chosen or on, which the desktop's sound settings change. None there: nothing opens, and the
// page says where to look.
void open_sound_settings(const Context& context) {
  auto found = audio::sound_settings(audio::places_now());
  if (!found) return;
  context.post([&opener = context.opener, program = std::move(*found)] {
    if (auto started = opener.launch(program); !started) fmt::print(stderr, fmt::runtime(kNotOpened), started.error());
  });
}

}  // namespace

std::expected<Permissions, std::string> current(Prompter& prompter) {
  auto microphone = or_denied([&] { return prompter.status(Device::microphone); });
  if (!microphone) return std::unexpected(microphone.error());
  auto system_audio = or_denied([&] { return prompter.status(Device::system_audio); });
  if (!system_audio) return std::unexpected(system_audio.error());
  return Permissions{.microphone = *microphone, .system_audio = *system_audio, .sound_settings = false};
}

Answer allow_microphone(Prompter& prompter) {
  return or_denied([&] {
    auto status = prompter.status(Device::microphone);
    if (status && *status == Status::not_determined) status = prompter.request(Device::microphone);
    return status;
  });
}

void register_commands(bridge::Dispatcher& commands) {
  commands.pool("permission_status", {}, [](const bridge::Call&) {
    auto answer = current(*audio::prompter());
    if (answer) answer->sound_settings = audio::sound_settings(audio::places_now()).has_value();
    return answer;
  });
  commands.pool("microphone_allow", {}, [](const bridge::Call& call) {
    auto answer = allow_microphone(*audio::prompter());
    if (answer && *answer == Status::denied) open_sound_settings(context_of(call.app));
    return answer;
  });
}

run::Module module() { return {.name = "permissions", .commands = register_commands}; }

}  // namespace hallmere::permissions
