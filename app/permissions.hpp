// Capture permissions: the words one device's permission is written with, the prompter that
// reads or asks for it, and the page's two permission commands.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/json.hpp"

namespace hallmere::bridge {
class Dispatcher;
}

namespace hallmere::run {
struct Module;
}

namespace hallmere::permissions {

enum class Status { granted, denied, not_determined };

constexpr auto enum_words(Status) {
  return std::array{std::pair{Status::granted, std::string_view{"granted"}},
                    std::pair{Status::denied, std::string_view{"denied"}},
                    std::pair{Status::not_determined, std::string_view{"not_determined"}}};
}

enum class Device { microphone, system_audio };

constexpr auto enum_words(Device) {
  return std::array{std::pair{Device::microphone, std::string_view{"microphone"}},
                    std::pair{Device::system_audio, std::string_view{"system_audio"}}};
}

// A device's permission, or why nobody can answer for it (the program that would is not in
// this install), as a sentence for the user.
using Answer = std::expected<Status, std::string>;

// Reads (status) or asks for (request) one device's permission. Both block the calling thread
// until they have an answer, so call them off the main thread.
class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual Answer status(Device device) = 0;
  virtual Answer request(Device device) = 0;
};

// The reply of "permission_status".
struct Permissions {
  Status microphone = Status::not_determined;
  Status system_audio = Status::not_determined;
  bool sound_settings = false;  // the desktop's sound settings can be opened (see "microphone_allow")

  static constexpr std::string_view json_name = "Permissions";
  static constexpr auto fields() {
    namespace json = common::json;
    return std::tuple{json::field("microphone", &Permissions::microphone),
                      json::field("systemAudio", &Permissions::system_audio),
                      json::field("soundSettings", &Permissions::sound_settings)};
  }
  bool operator==(const Permissions&) const = default;
};

// Both devices' states, microphone first; nobody is asked. Blocks until the prompter answers.
// Fails only when nobody can answer.
std::expected<Permissions, std::string> current(Prompter& prompter);

// The microphone's state, asking the user only while it is not decided yet. Blocks until the
// prompter answers. Fails only when nobody can answer.
Answer allow_microphone(Prompter& prompter);

// "permission_status" and "microphone_allow". Both run on the blocking-work pool: the prompter
// runs a helper program, and a window must never wait for one. A microphone that "microphone_allow"
// finds refused is chosen or turned on in the desktop's sound settings, which it opens where
// this computer has them (audio::sound_settings).
void register_commands(bridge::Dispatcher& commands);

// The module's descriptor. Capture permissions.
run::Module module();

}  // namespace hallmere::permissions
