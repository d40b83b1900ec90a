// The server address check. The helper sends the tool key as a bearer token to the address that
// helper.json names; so that a changed or forged file cannot send the key anywhere else, only an
// https address on the AI tool server's fixed host is accepted. The fixed host is a constant of
// the build (config/service.json), the same in the helper and in the main program.
//
// Pure functions of their text: no name lookup, no percent-decoding. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace address {

// The AI tool server's host this build trusts: one lower-case DNS name.
std::string_view fixed_host();

// The host of an address, in ASCII lower case, without user information or port; nothing when
// the text has no "://" or an empty host.
std::optional<std::string> host_of(std::string_view text);

// True only for an "https" address whose host is `host`, with no user information.
bool is_ours_for(std::string_view host, std::string_view text);

// is_ours_for(fixed_host(), text).
bool is_ours(std::string_view text);

}  // namespace address
