// Semantic versions (major.minor.patch, an optional pre-release after "-", optional build data
// after "+"), as releases are numbered. A version read here is also safe as a folder name: its
// text holds only letters, digits, ".", "-" and "+".
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hallmere::updates {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; empty for a release
  std::string text;              // as written, build data included

  // Precedence: build data plays no part, a pre-release comes before its release.
  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

// Nothing when the text is not a semantic version (a leading "v", a leading zero, an empty
// identifier) or is longer than a release number can reasonably be.
std::optional<Version> parse_version(std::string_view text);

}  // namespace hallmere::updates
