// Password items in the desktop's Secret Service (gnome-keyring, KWallet), addressed by the
// two attributes `service` and `account`, so that `secret-tool lookup service … account …`
// reads what we store and we read what it stores.
//
// Every call has a time limit: a locked keyring can sit on an unlock prompt for ever, and a
// session bus can take a connection and never answer it. The limit holds for the whole call:
// reaching the bus, waiting for a call under way in another thread, every message. A locked
// item is an error, never "no item". Errors carry the system's own text and whether reaching
// the Secret Service failed or the step after it; callers wrap them in their sentences.
// Any thread; each call runs its own private main context.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace common::secret_store {

inline constexpr std::chrono::milliseconds kTimeLimit{10'000};

struct Failure {
  bool opening = false;  // the Secret Service itself could not be reached
  std::string reason;    // the system's text, or the time-out or lock sentence
};

// Stores the secret, replacing our own item for the pair; afterwards removes any other item
// with the same pair (for example one stored by `secret-tool`), so a lookup finds ours. Nothing
// old is removed unless the new item was stored.
std::expected<void, Failure> store(std::string_view service, std::string_view account, std::string_view label,
                                       std::string_view secret, std::chrono::milliseconds limit = kTimeLimit);

// The secret of the pair, or nothing when no item exists.
std::expected<std::optional<std::string>, Failure> lookup(std::string_view service, std::string_view account,
                                                              std::chrono::milliseconds limit = kTimeLimit);

// Opens the Secret Service ahead of the first call, so that a program can do it while it waits
// for other work. A failure is left for that call to meet and report.
void prepare(std::chrono::milliseconds limit = kTimeLimit);

// Removes every item of the pair; no item is success.
std::expected<void, Failure> clear(std::string_view service, std::string_view account,
                                       std::chrono::milliseconds limit = kTimeLimit);

}  // namespace common::secret_store
