// What every job of the helper reads: the settings folder, helper.json with the helper's own
// checks, and where the tool key is kept. The helper keeps no state between runs and never
// writes either the file or the keyring.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/helper_file.hpp"

namespace helper {

using common::setup::HelperFile;

// The main program's configuration folder (<home>/.config/com.quillonhq.desktop, <home> from
// HOME or else the password database). Neither created nor checked here. Any thread.
std::expected<std::filesystem::path, std::string> settings_folder();

// The keyring service the tool keys are stored under.
std::string_view key_service();

// True when a helper-file text member may be part of a keyring account: not empty, no ':' (the
// account's separator) and no control character.
bool is_usable(std::string_view text);

// Reads <folder>/helper.json: nothing when it does not exist (signed out), the file when it is
// valid, version 1, with usable account, cortel and install id and an address the key may be
// sent to; otherwise one sentence that names the file. Read afresh on every call. Any thread.
std::expected<std::optional<HelperFile>, std::string> read_helper_file(const std::filesystem::path& folder);

}  // namespace helper
