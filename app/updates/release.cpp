/*
 * Turns a release description into an offer for this build, and fills an endpoint pattern with the
 * build's target and architecture. read_release compares versions first and looks at the
 * platform's package only for a newer release, so an offer has passed the address, size and base64
 * checks. Whether the signature matches is left to the check on the downloaded bytes.
 */
#include "app/updates/release.hpp"

#include <fmt/format.h>

#include "common/crypto.hpp"

namespace hallmere::updates {

namespace {

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::string endpoint_for(std::string_view pattern) {
  return replaced(replaced(std::string(pattern), "{{target}}", kTarget), "{{arch}}", kArch);
}

std::expected<std::optional<Offer>, std::string> read_release(std::string_view text, const Version& running) {
  auto release = json::read<Release>(text);
  if (!release) return std::unexpected(fmt::format("the release description cannot be read: {}", release.error()));
  auto version = parse_version(release->version);
  if (!version) return std::unexpected(fmt::format("the release description names no version: {}", release->version));
  // This comes before the platform lookup, so an old description without a package for this
  // computer means no offer instead of an error.
  if (*version <= running) return std::optional<Offer>{};

  auto platform = fmt::format("{}-{}", kTarget, kArch);
  auto found = release->platforms.find(platform);
  if (found == release->platforms.end())
    return std::unexpected(fmt::format("the release {} has no package for {}", version->text, platform));
  const Package& package = found->second;
  if (!package.url.starts_with("https://"))
    return std::unexpected(fmt::format("the release {} is not offered over https", version->text));
  if (package.size == 0 || package.size > kMaxPackageBytes)
    return std::unexpected(fmt::format("the release {} says its package weighs {} bytes", version->text, package.size));
  auto signature = common::crypto::from_base64(package.signature);
  if (!signature) return std::unexpected(fmt::format("the release {} has no readable signature", version->text));
  return Offer{.version = std::move(*version), .notes = release->notes, .url = package.url, .size = package.size,
               .signature = std::move(*signature)};
}

}  // namespace hallmere::updates
