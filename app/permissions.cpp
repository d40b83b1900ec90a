#include "app/permissions.hpp"

#include <exception>

#include "app/audio/capture.hpp"
#include "app/bridge/bridge.hpp"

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

}  // namespace

std::expected<Permissions, std::string> current(Prompter& prompter) {
  auto microphone = or_denied([&] { return prompter.status(Device::microphone); });
  if (!microphone) return std::unexpected(microphone.error());
  auto system_audio = or_denied([&] { return prompter.status(Device::system_audio); });
  if (!system_audio) return std::unexpected(system_audio.error());
  return Permissions{.microphone = *microphone, .system_audio = *system_audio};
}

// A denied microphone opens nothing: Linux has no privacy pane where it could be granted.
Answer allow_microphone(Prompter& prompter) {
  return or_denied([&] {
    auto status = prompter.status(Device::microphone);
    if (status && *status == Status::not_determined) status = prompter.request(Device::microphone);
    return status;
  });
}

void register_commands(bridge::Dispatcher& commands) {
  commands.pool("permission_status", {}, [](const bridge::Call&) { return current(*audio::prompter()); });
  commands.pool("microphone_allow", {}, [](const bridge::Call&) { return allow_microphone(*audio::prompter()); });
}

}  // namespace hallmere::permissions
