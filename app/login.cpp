/*
 * Switches opening at login on and off by writing or deleting one desktop entry in the user's
 * autostart folder. That file is the only state: set writes the text made by entry_text, and is_on
 * reads it back and judges it with entry_on, so an edit made by another program counts too. Both
 * find the file through entry_path. While audio::mock_forced holds, set reports success without
 * touching the file and is_on says off.
 */
#include "app/login.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "app/audio/capture.hpp"
#include "common/durable.hpp"
#include "app/updates/install.hpp"
#include "common/files.hpp"
#include "common/folders.hpp"
#include "common/text.hpp"

namespace hallmere::login {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAutostartFolder = "autostart";
constexpr std::string_view kDefaultFolderShown = "~/.config/autostart";
constexpr std::string_view kCouldNotAdd =
    "Quillon couldn’t add itself to the programs that open at login. Check that it can write to {}.";
constexpr std::string_view kCouldNotRemove =
    "Quillon couldn’t remove itself from the programs that open at login. You can delete {} yourself.";
constexpr std::string_view kNoHome = "Quillon could not find your home folder: {}";
constexpr std::string_view kUnwritablePath = "the program's path {} cannot be written in an autostart entry";

// Everything but Exec is fixed; the name and icon match the program's own desktop entry.
constexpr std::string_view kEntry =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Quillon\n"
    "Comment=Desktop companion of your Quillon cortel\n"
    "Exec={}\n"
    "Icon=com.quillonhq.desktop\n"
    "Terminal=false\n"
    "X-GNOME-Autostart-enabled=true\n";

// One argument of an Exec line: always quoted, so spaces and the shell's characters in the path
// stay part of it. Inside the quotes ", `, $ and \ are escaped; % is doubled (field codes); the
// file's own string escaping then doubles every backslash once more.
std::string exec_argument(std::string_view path) {
  std::string quoted = "\"";
  for (char c : path) {
    // Two layers of escaping in one pass: $ is written as \\$, which the file's string rule reads
    // as \$ and the Exec quoting then as $.
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    // Three backslashes added to the character itself make four, which the two layers halve to two
    // and then to one.
    if (c == '\\') quoted += "\\\\\\";
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

std::string folder_shown() {
  auto path = entry_path();
  return path ? common::text::shown(path->parent_path()) : std::string(kDefaultFolderShown);
}

}  // namespace

std::expected<fs::path, std::string> entry_path() {
  const char* chosen = std::getenv("XDG_CONFIG_HOME");
  // A relative value is to be ignored, as the desktop's own session does.
  if (chosen && fs::path(chosen).is_absolute()) return fs::path(chosen) / kAutostartFolder / kEntryName;
  auto home = common::folders::home();
  if (!home) return std::unexpected(fmt::format(kNoHome, home.error()));
  return *home / ".config" / kAutostartFolder / kEntryName;
}

fs::path program(const fs::path& running) { return updates::current_program(running).value_or(running); }

fs::path program() { return program(updates::running_program()); }

std::expected<std::string, std::string> entry_text(const fs::path& program) {
  const auto& path = program.native();
  // A line break would end the Exec line early and begin a new line of the entry, and desktop
  // entries are UTF-8 text.
  if (!common::text::is_utf8(path) || path.find_first_of("\n\r") != std::string::npos)
    return std::unexpected(fmt::format(kUnwritablePath, common::text::shown(program)));
  return fmt::format(kEntry, exec_argument(path));
}

// Text without a [Desktop Entry] group counts as off. Keys can only turn the entry off:
// Hidden=true followed by Hidden=false still gives off.
bool entry_on(std::string_view text) {
  bool in_entry = false, seen_entry = false, on = true;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = common::text::trim_ascii(text.substr(0, end));
    // The last line may lack its newline; text is then emptied, which ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header ends the entry's group, so the same keys under, say, a desktop
      // action are not read.
      in_entry = line == "[Desktop Entry]";
      seen_entry = seen_entry || in_entry;
      continue;
    }
    auto equals = line.find('=');
    if (!in_entry || equals == std::string_view::npos) continue;
    auto key = common::text::trim_ascii(line.substr(0, equals));
    auto value = common::text::trim_ascii(line.substr(equals + 1));
    if (key == "Hidden" && (value == "true" || value == "1")) on = false;
    if (key == "X-GNOME-Autostart-enabled" && (value == "false" || value == "0")) on = false;
  }
  return seen_entry && on;
}

std::expected<void, std::string> set(bool on) {
  if (audio::mock_forced()) return {};
  auto path = entry_path();
  if (on) {
    auto text = entry_text(program());
    if (!path || !text || !common::durable::write_atomic(*path, *text))
      return std::unexpected(fmt::format(kCouldNotAdd, folder_shown()));
    return {};
  }
  std::error_code error;
  // fs::remove reports a missing file as false without an error, so turning off twice succeeds;
  // the comma makes error the test, not that result.
  if (!path || (fs::remove(*path, error), error))
    return std::unexpected(fmt::format(kCouldNotRemove, path ? common::text::shown(*path) : std::string(kDefaultFolderShown)));
  return {};
}

bool is_on() {
  if (audio::mock_forced()) return false;
  auto path = entry_path();
  if (!path) return false;
  auto text = common::files::read_if_exists(*path);
  // A failed read, a missing file and an entry that is turned off all give false.
  return text && *text && entry_on(**text);
}

}  // namespace hallmere::login
