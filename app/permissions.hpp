// Capture permissions: the words one device's permission is written with, and the prompter that
// reads or asks for it.
#pragma once

#include <array>
#include <string_view>
#include <utility>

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

// Reads (status) or asks for (request) one device's permission. Both block the calling thread
// until they have an answer, so call them off the main thread.
class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual Status status(Device device) = 0;
  virtual Status request(Device device) = 0;
};

}  // namespace hallmere::permissions
