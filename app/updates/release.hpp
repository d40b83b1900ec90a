// The release description the download server publishes for each target, and the package it
// points at. The format is ours (docs/desktop-shell.md shows it to whoever publishes releases):
//
//   {
//     "version": "1.5.0",
//     "notes": "## What's new\n- ...",              (optional; null or missing: none)
//     "pubDate": "2025-03-01T12:00:00Z",            (optional)
//     "platforms": {
//       "linux-x86_64": {
//         "url": "https://download.quillonhq.com/desktop/stable/linux/x86_64/quillon-1.5.0.tar.gz",
//         "signature": "<base64 of the package's .minisig file>",
//         "size": 48213377
//       }
//     }
//   }
//
// Keys it does not know are skipped, so later descriptions can add some.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "app/updates/version.hpp"
#include "common/json.hpp"

namespace hallmere::updates {

namespace json = common::json;

// The target and architecture names of this build, as the endpoint and the description's
// platform key use them.
inline constexpr std::string_view kTarget = "linux";
#if defined(__x86_64__)
inline constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kArch = "aarch64";
#else
#error "no update architecture name for this processor"
#endif

// The largest package an update may be: a few times what a release weighs, so that a server
// cannot fill the memory or the disk.
inline constexpr std::uint64_t kMaxPackageBytes = 256ull << 20;

struct Package {
  std::string url;
  std::string signature;  // base64 of a minisign signature file
  std::uint64_t size = 0;

  static constexpr std::string_view json_name = "Package";
  static constexpr auto fields() {
    return std::tuple{json::field("url", &Package::url), json::field("signature", &Package::signature),
                      json::field("size", &Package::size)};
  }
};

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<common::time::Time> pub_date;
  std::map<std::string, Package> platforms;

  static constexpr std::string_view json_name = "Release";
  static constexpr auto fields() {
    return std::tuple{json::field("version", &Release::version), json::field("notes", &Release::notes),
                      json::field("pubDate", &Release::pub_date), json::field("platforms", &Release::platforms)};
  }
};

// A newer release for this computer, ready to download.
struct Offer {
  Version version;
  std::optional<std::string> notes;
  std::string url;
  std::uint64_t size = 0;
  std::string signature;  // the signature file's text
};

// Reads a release description and compares it with the running version: an offer when it
// describes a newer version; nothing when it describes this one or an older one (a release is
// never installed over a newer one, so an old description served again does nothing); an error
// when it cannot be read, has no package for this computer, or names one that is not on https,
// has no size or is too large.
std::expected<std::optional<Offer>, std::string> read_release(std::string_view text, const Version& running);

// "https://host/desktop/stable/{{target}}/{{arch}}/latest.json" with this build's names.
std::string endpoint_for(std::string_view pattern);

}  // namespace hallmere::updates
