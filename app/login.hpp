// The open-at-login item: an autostart entry (com.quillonhq.desktop.desktop in the desktop's
// autostart folder) that the desktop session reads when the user logs in. When QV_FORCE_MOCK is
// exactly "1" no file is read or written.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace hallmere::login {

inline constexpr std::string_view kEntryName = "com.quillonhq.desktop.desktop";

// Where the desktop looks for the entry: $XDG_CONFIG_HOME/autostart when that is an absolute
// path, else <home>/.config/autostart. Any thread.
std::expected<std::filesystem::path, std::string> entry_path();

// The program the entry starts: the installed `current/hallmere` link when the running program
// is an installed version (<prefix>/versions/<version>/hallmere) and that link exists, so the
// entry still starts the newest version after an update; else the running program itself.
// Any thread.
std::filesystem::path program(const std::filesystem::path& running);
std::filesystem::path program();  // for this program

// The entry's text for a program. Fails (with no sentence of its own) when the path cannot be
// written in an entry: it is not UTF-8 text or holds a line break.
std::expected<std::string, std::string> entry_text(const std::filesystem::path& program);

// Whether an entry's text starts the program at login: its [Desktop Entry] group neither says
// Hidden=true nor X-GNOME-Autostart-enabled=false.
bool entry_on(std::string_view text);

// Writes (on) or removes (off) the entry. The error is one sentence for the user; the system's
// own details are not passed on. Any thread.
std::expected<void, std::string> set(bool on);

// Whether the entry exists and starts the program. False with QV_FORCE_MOCK "1". Any thread.
bool is_on();

}  // namespace hallmere::login
