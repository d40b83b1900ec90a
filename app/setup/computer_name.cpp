/*
 * Finds a name for this computer by asking hostnamectl first and the system's host name second.
 * Both answers go through cleaned_name, so a pretty name with nothing left after cleaning counts
 * as none and leads to the fallback.
 */
#include "app/setup/computer_name.hpp"

#include <unicode/uchar.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "common/text.hpp"

namespace hallmere::setup {

namespace {

constexpr std::string_view kNoName = "Quillon couldn’t read this computer’s name: {}\n";
constexpr auto kLimit = std::chrono::seconds(10);
constexpr std::size_t kMostCharacters = 80;
constexpr std::size_t kHostNameBytes = 256;

// Covers the control ranges 0x00 to 0x1F and 0x7F to 0x9F, and format characters such as the
// zero-width space U+200B.
bool dropped(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR;
}

std::optional<std::string> pretty_name(process::Runner& runner, const std::filesystem::path& hostnamectl) {
  auto ran = runner.run(hostnamectl, {"--pretty", "hostname"}, {}, kLimit);
  // A failed start and a non-zero exit code are treated alike: no pretty name, and no message.
  if (!ran || ran->code != 0) return std::nullopt;
  return cleaned_name(ran->stdout);
}

}  // namespace

std::optional<std::string> cleaned_name(std::string_view text) {
  std::string valid = common::text::lossy_utf8(text);
  std::string kept;
  std::size_t characters = 0;
  // The limit counts kept code points, not bytes, so a character is never cut in half and dropped
  // ones use up nothing. "Desk\tTop\n" becomes "DeskTop".
  for (std::size_t at = 0; at < valid.size() && characters < kMostCharacters;) {
    std::size_t length = 0;
    char32_t c = common::text::code_point_at(valid, at, length);
    if (!dropped(c)) {
      kept.append(valid, at, length);
      ++characters;
    }
    at += length;
  }
  // Trimming comes last, because removing characters or cutting at the limit can leave white space
  // at an end.
  auto trimmed = common::text::trim(kept);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> computer_name(process::Runner& runner, const std::filesystem::path& hostnamectl) {
  if (auto pretty = pretty_name(runner, hostnamectl)) return pretty;
  // One byte more than gethostname is told of, and zeroed, so the text ends in a zero even if a
  // long name is cut without one.
  char name[kHostNameBytes + 1] = {};
  if (::gethostname(name, kHostNameBytes) != 0) {
    fmt::print(stderr, fmt::runtime(kNoName), std::strerror(errno));
    return std::nullopt;
  }
  return cleaned_name(name);
}

std::optional<std::string> computer_name() {
  process::RealRunner runner;
  return computer_name(runner);
}

}  // namespace hallmere::setup
