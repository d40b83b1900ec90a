// Reading secrets from the desktop's Secret Service over a private D-Bus connection of our own,
// with blocking calls made on the calling thread: a lookup costs its messages and nothing else
// (no worker thread to hand them to and back, no main context). The secrets travel encrypted
// in a session of the connection's own (Diffie-Hellman, then AES), as libsecret's do.
//
// One caller at a time per connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/secret_store.hpp"

namespace common::secret_bus {

struct Connection;

struct ConnectionClose {
  void operator()(Connection* connection) const;
};
using ConnectionPtr = std::unique_ptr<Connection, ConnectionClose>;

// The first unlocked item's D-Bus path among those that matched, and how many matched.
struct Paths {
  std::optional<std::string> unlocked;
  std::size_t count = 0;
};

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The time one lookup has, spent by all of its steps together: a step waits only for what is
// left of it.
struct Deadline {
  std::chrono::milliseconds budget{};          // the whole time, for the time-out sentence
  std::chrono::steady_clock::time_point end;
};

Deadline deadline_in(std::chrono::milliseconds budget);

// What is left of the time; zero once it has passed.
std::chrono::milliseconds left(const Deadline& deadline);

// Connects to the session bus (found as libdbus finds it) and opens an encrypted session with
// the Secret Service. Failures are `opening` ones.
std::expected<ConnectionPtr, secret_store::Failure> open(const Deadline& deadline);

// The items whose attributes include all of these (one SearchItems message).
std::expected<Paths, secret_store::Failure> search(Connection& connection, const Attributes& attributes,
                                                   const Deadline& deadline);

// The secret of the item at a path (one GetSecrets message); nothing when the Secret Service
// gives none (the item was removed, or is locked).
std::expected<std::optional<std::string>, secret_store::Failure> secret_at(Connection& connection,
                                                                         const std::string& path,
                                                                         const Deadline& deadline);

// "the keyring did not answer within {} seconds".
std::string no_answer(std::chrono::milliseconds limit);

// The failure of a step whose time ran out: no_answer for the whole time.
secret_store::Failure timed_out(bool opening, const Deadline& deadline);

}  // namespace common::secret_bus
