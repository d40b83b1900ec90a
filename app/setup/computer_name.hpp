// This computer's name as people know it, which a set-up passes to the service so the user can
// tell their computers apart: the pretty host name when one is set, else the host name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/process/run.hpp"

namespace hallmere::setup {

inline const std::filesystem::path kHostnamectl = "/usr/bin/hostnamectl";

// The name, cleaned; nothing when it cannot be read or is empty. The pretty name is asked of
// `hostnamectl` through `runner`; where that cannot answer (no systemd-hostnamed, as in
// containers) or has none, the host name is taken silently, and only when that fails too is
// the reason said on standard error. Blocks up to 10 seconds: never on the main thread.
std::optional<std::string> computer_name(process::Runner& runner, const std::filesystem::path& hostnamectl = kHostnamectl);

// The same through the system's own programs.
std::optional<std::string> computer_name();

// A name as shown: control and format characters removed (the service refuses names holding
// them), the first 80 characters kept, white space trimmed at both ends; nothing when empty.
std::optional<std::string> cleaned_name(std::string_view text);

}  // namespace hallmere::setup
