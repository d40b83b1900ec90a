// HTTPS downloads of the updater, over libcurl: https only (redirects too, at most five), the
// server's certificate checked, a cap on what is taken, and a way to give up at once when the
// program ends. Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace hallmere::updates {

struct Fetch {
  std::string_view url;
  std::uint64_t cap = 0;                   // more bytes than this end the download as a failure
  std::chrono::seconds time_limit{60};     // for the whole exchange
  std::string_view roots;                  // trusted roots (PEM); empty: the system's store
  const std::atomic<bool>* stop = nullptr;  // when it turns true the download ends as a failure
};

struct Fetched {
  long status = 0;
  std::string body;
};

// The error is libcurl's description of what failed, or that the answer was too large.
std::expected<Fetched, std::string> fetch(const Fetch& request);

}  // namespace hallmere::updates
